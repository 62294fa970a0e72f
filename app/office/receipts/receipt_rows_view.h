#pragma once

// The rows of the receipt journal, painted: only the rows in sight are drawn, so a shift of
// thousands of receipts costs what a screenful costs. A tap on a row hands its record over.

#include "offline_store.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json.hpp>

#include <functional>
#include <optional>

class QScrollArea;

namespace tovu {

class ReceiptRowsView final : public QWidget
{
    Q_OBJECT
public:
    ReceiptRowsView(QString language, QString currency, QWidget *parent = nullptr);

    void setRows(JsonList rows);
    void setOnTap(std::function<void(const boost::json::object &row)> onTap);
    // This view in a scroll area that gives it its width.
    QScrollArea *inScrollArea();

    int rowCount() const { return int(m_rows.size()); }
    // The row's rectangle in this view.
    QRect rowRect(int row) const;
    // Every row's texts in order, as painted (tests and readers).
    QStringList texts() const;
    QStringList rowTexts(int row) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What a row shows, read from its record when the row is first painted or asked for: a
    // shift of thousands shows at once.
    struct Texts
    {
        QString number;
        QString time;
        std::optional<QString> fiscal;
        int fiscalState = 0;
        QString amount;
    };
    struct Row
    {
        boost::json::object record;
        bool fiscal = false; // the fiscal line under the number
        int top = 0;
        int height = 0;
        mutable std::optional<Texts> texts;
    };
    const Texts &textsOf(const Row &row) const;
    void layOutRows();
    int contentLeft() const;
    int contentWidth() const;

    QString m_language;
    QString m_currency;
    std::vector<Row> m_rows;
    std::function<void(const boost::json::object &)> m_onTap;
    int m_height = 0;
};

} // namespace tovu
