#pragma once

// The building blocks of the office's read-only screens: report scaffold, loading and load-error
// states, cards, KPI tiles with their change against the previous period, tile grid, split, share
// lists, bar chart and table rows; plus the office width classes and permission rule.

#include "api_records.h"
#include "kit_icons.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace tovu {

namespace officeIcons {
KitIcon refresh();
KitIcon deleteOutline();
// A plus: Add, and adding a line.
KitIcon add();
// A clock face: a time-of-day field.
KitIcon timeOfDay();
} // namespace officeIcons

class KitText;
class KitIconButton;
class KitSpinner;
class KitButton;

// round((now − previous) / previous × 100), halves away from zero; none without both figures or
// with a previous figure of 0.
std::optional<qint64> changePercent(std::optional<double> now, std::optional<double> previous);
enum class ChangeDirection { Good, Bad, Neutral };
ChangeDirection changeDirection(std::optional<qint64> percent, bool lowerIsBetter);
QColor changeColor(ChangeDirection direction);
// "▲ +25%", "▼ -12%", "0%"; empty for none.
QString changeText(std::optional<qint64> percent);
// The share of `number` in `total` as a whole percent (0 for a total of 0).
qint64 sharePercent(double number, double total);
// The fraction of the band a bar fills.
double barFraction(double value, double max);

enum class OfficeSize { Phone, Tablet, Desktop };
OfficeSize officeSizeOf(double width);
bool officeCan(const RosterUser &user, QStringView permission);

class OfficeReportScaffold final : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<void()> onRefresh;
        bool busy = false;
        QString refreshTooltip;
        QList<QWidget *> trailing;
    };
    OfficeReportScaffold(const QString &title,
                         QWidget *body,
                         Options options,
                         QWidget *parent = nullptr);
    void setBusy(bool busy);
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    KitIconButton *refreshButton() const { return m_refresh; }
    KitSpinner *refreshSpinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    QWidget *m_body = nullptr;
    KitIconButton *m_refresh = nullptr;
    KitSpinner *m_spinner = nullptr;
};

class OfficeLoadError final : public QWidget
{
    Q_OBJECT
public:
    OfficeLoadError(const QString &message,
                    std::function<void()> onRetry = {},
                    QWidget *parent = nullptr);
    KitText *message() const { return m_message; }
    KitButton *retryButton() const { return m_retry; }

protected:
    // The button's word is read once the view is in its page's language scope, and again at
    // every change of language: it is made before it has a parent.
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retext();
    KitText *m_message = nullptr;
    KitButton *m_retry = nullptr;
};

class OfficeEmpty final : public QWidget
{
    Q_OBJECT
public:
    explicit OfficeEmpty(const QString &text, QWidget *parent = nullptr);
};

// The spinner while there is no error, else the load-error view.
QWidget *officeStateBody(const std::optional<QString> &error, std::function<void()> onRetry = {});

class OfficeCard final : public QWidget
{
    Q_OBJECT
public:
    OfficeCard(const QString &title,
               QWidget *child,
               QWidget *action = nullptr,
               bool noPadding = false,
               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

struct KpiTileData
{
    QString label;
    QString valueText;
    std::optional<double> now;
    std::optional<double> previous;
    std::optional<QString> hint;
    bool lowerIsBetter = false;
    bool danger = false;
};

class OfficeKpiTile final : public QWidget
{
    Q_OBJECT
public:
    explicit OfficeKpiTile(KpiTileData data, QWidget *parent = nullptr);
    // The change line as shown ("▲ +25% vs last week"), empty without a hint.
    QString changeLine() const;
    std::optional<QString> changePart() const;
    QColor changePartColor() const;
    const KpiTileData &data() const { return m_data; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KpiTileData m_data;
};

class OfficeTileGrid final : public QWidget
{
    Q_OBJECT
public:
    OfficeTileGrid(int columns,
                   const QList<QWidget *> &tiles,
                   int gap = 10,
                   QWidget *parent = nullptr);
};

class OfficeSplit final : public QWidget
{
    Q_OBJECT
public:
    OfficeSplit(bool wide,
                QWidget *first,
                QWidget *second,
                int firstFlex = 1,
                int secondFlex = 1,
                QWidget *parent = nullptr);
};

// One line of `text` in `box`, cut with the kit's elision and laid out in the text's own
// direction, so that an amount in a right-to-left row keeps its digits in order; `align` is taken
// in the painter's direction. For rows painted by one widget.
void officePaintLine(QPainter &p,
                     const QRect &box,
                     const QString &text,
                     const QFont &font,
                     const QColor &color,
                     Qt::Alignment align = Qt::AlignLeft);

// Names with their amounts and shares of `total`, each over a bar of its share: painted by one
// widget, so a card of a dozen shares costs one widget, not five a share.
class OfficeShareList final : public QWidget
{
    Q_OBJECT
public:
    OfficeShareList(const QList<std::pair<QString, double>> &items,
                    double total,
                    std::function<QString(double)> formatValue,
                    QWidget *parent = nullptr);
    QStringList shareTexts() const;
    int rowCount() const { return int(m_rows.size()); }
    // Row `row`'s line of texts and its bar, in this widget's coordinates (mirrored right to
    // left); the bar's filled part starts at the leading side.
    QRect lineRect(int row) const;
    QRect barRect(int row) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row
    {
        QString name;
        QString value;
        QString share;
        double fraction = 0;
    };
    int lineHeight() const;
    QList<Row> m_rows;
};

class OfficeBarChart final : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QStringList tooltips;
        int labelStep = 1;
        std::optional<int> highlightIndex;
        std::function<void(int)> onBarTap;
        std::optional<QString> emptyText;
        int height = 160;
    };
    OfficeBarChart(QList<double> values,
                   QStringList labels,
                   Options options,
                   QWidget *parent = nullptr);

    double gap() const;
    // The slot of bar i and the bar itself in this widget's coordinates.
    QRectF slotRect(int index) const;
    QRectF barRect(int index) const;
    QColor barColor(int index) const;
    int barAt(const QPointF &pos) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<double> m_values;
    QStringList m_labels;
    Options m_options;
    double m_max = 0;
};

struct TableCell
{
    QString text;
    int flex = 1;
    Qt::Alignment alignment = Qt::AlignLeading;
};
struct TableRowOptions
{
    std::optional<QString> sub;
    bool strong = false;
    bool highlighted = false;
    QMap<int, QColor> colors;
    std::function<void()> onTap;
};
QWidget *officeTableRow(const QList<TableCell> &cells, TableRowOptions options = {});

} // namespace tovu
