#pragma once

// The office list of the business's price lists (product prices that replace the normal ones on
// chosen weekdays within a time of day, here or everywhere, the higher priority winning) and the
// full-page editor of one. Saves go to the server at once; the till takes them with the menu feed
// of the store's next periodic sync, and nothing is queued.

#include "api.h"
#include "api_records.h"
#include "menu_editor.h"
#include "menu_pricing_list.h"
#include "office_list_page.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QLineEdit;

namespace tovu {

struct PriceListsL;
class OfficeFormPage;
class PricingProducts;

// The seven short weekday labels, Monday (day 1) first.
QStringList dayLabels(const PriceListsL &texts);
// A minute of the day as "HH:MM" (hours taken modulo 24, never negative): 570 gives "09:30".
QString fmtMinutes(qint64 minutes);
// The list row's second line: the days in stored order or "every day", the window or "all day",
// and where the list applies, joined by " · ".
QString priceListSubline(const boost::json::object &row, const PriceListsL &texts);
// The entries of the row's `items`, complete or not (0 when it holds no list).
qsizetype priceListProductCount(const boost::json::object &row);

// One price row as edited: the product and the price as received until the price is typed, then
// the typed whole units in minor units (none once the field is cleared).
struct PriceRow
{
    std::optional<QString> productId;
    std::optional<boost::json::value> price;
    QString priceText;

    // A product and a price above 0.
    bool complete() const;
};

class PriceListEditorState final : public QObject
{
    Q_OBJECT
public:
    // None: a new list. `locationId` is the location a "this location only" list names.
    PriceListEditorState(std::optional<boost::json::object> row,
                         QString locationId,
                         QObject *parent = nullptr);

    bool isNew() const { return m_new; }
    QString name;
    bool allLocations = true;
    bool active = true;
    QString priority = QStringLiteral("0");

    const std::set<int> &days() const { return m_days; }
    void setDay(int day, bool on);
    // The window's ends as minutes of the day; either may be set alone.
    const std::optional<int> &start() const { return m_start; }
    const std::optional<int> &end() const { return m_end; }
    void setStart(std::optional<int> minute);
    void setEnd(std::optional<int> minute);
    void clearWindow();

    const QList<PriceRow> &rows() const { return m_rows; }
    void addRow();
    void removeRow(int index);
    void setProduct(int index, const QString &productId);
    void setPriceText(int index, const QString &text);
    // The clear button: the field empty and no price.
    void clearPrice(int index);

    bool anyComplete() const;
    // A name and at least one complete row.
    bool valid() const;
    // What Save hands back, and the guard's snapshot: the complete rows only.
    boost::json::object fields() const;

signals:
    // The window changed (the page shows it again).
    void changed();
    // Rows were added, removed or edited.
    void rowsChanged();

private:
    bool m_new;
    QString m_locationId;
    std::set<int> m_days;
    std::optional<int> m_start;
    std::optional<int> m_end;
    QList<PriceRow> m_rows;
};

// The price rows: a painted list (hundreds of rows cost what a screenful costs) of a product
// picker, a price field and a remove cross per row. A tap on the product opens the picker over
// the products; a tap on the price puts the one price field over it.
class PriceRowsView final : public QWidget
{
    Q_OBJECT
public:
    PriceRowsView(PriceListEditorState *state,
                  std::shared_ptr<const PricingProducts> products,
                  QWidget *parent = nullptr);

    // The label a row's picker shows; the hint when its product is not among the products.
    QString productText(int row) const;
    bool productShown(int row) const;
    // Opens the product picker of a row.
    QCoro::Task<void> pickProduct(int row);
    // Puts the price field over a row's price and focuses it.
    QLineEdit *editPrice(int row);
    QLineEdit *priceEditor() const { return m_editor; }
    void removeRow(int row);
    QRect productRect(int row) const;
    QRect priceRect(int row) const;
    QRect removeRect(int row) const;
    int paintedRows() const { return m_painted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void closeEditor();
    QRect mirrored(const QRect &r) const;

    PriceListEditorState *m_state;
    std::shared_ptr<const PricingProducts> m_products;
    QLineEdit *m_editor = nullptr;
    int m_editorRow = -1;
    int m_painted = 0;
};

// The full-page editor; it closes with a MenuEditorResult (the fields, or a delete request).
// Without products given it offers those of the cached menu feed.
OfficeFormPage *makePriceListEditor(std::optional<boost::json::object> row,
                                    QString title,
                                    QString locationId,
                                    std::shared_ptr<const PricingProducts> products = {});
PriceListEditorState *priceListEditorState(OfficeFormPage *page);

// The list of price lists (`pricing.manage`).
class MenuPriceListsState final : public MenuPricingListState
{
    Q_OBJECT
public:
    MenuPriceListsState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);
};

class MenuPriceListsScreen final : public MenuPricingListScreen
{
    Q_OBJECT
public:
    MenuPriceListsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    MenuPriceListsState *state() const;
};

} // namespace tovu
