#pragma once

// The till's check: the order panel (tools, sales channels, the order's facts, promotion chips,
// the lines grouped by guest, the totals) with its line rows and the bar of actions on the
// selected line. A view of TillScreenState: it reads the state, calls one state method per
// control and rebuilds on the state's `changed`. The lines are painted by one widget so a long
// order stays cheap: a tap re-measures only the rows whose content changed.

#include "kit_bar_button.h"
#include "kit_icons.h"
#include "order_model.h"
#include "till_paint_cache.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;
class QHBoxLayout;

namespace tovu {

class KitText;
class OrderLine;
class TillOrder;
class TillScreenState;

// The icons of the till's panel and bar, drawn on the kit's 24 × 24 grid.
namespace till_icons {
KitIcon personAdd();
KitIcon layers();
KitIcon table();
KitIcon giftCard();
KitIcon pieChart();
KitIcon bookmarkAdd();
KitIcon bookmarks();
KitIcon clock();
KitIcon badge();
KitIcon people();
KitIcon gift();
KitIcon delivery();
KitIcon tag();
KitIcon percent();
KitIcon plus();
KitIcon minus();
KitIcon split();
KitIcon dots();
KitIcon bin();
KitIcon scale();
KitIcon clearAll();
KitIcon list();
KitIcon bolt();
KitIcon pot();
KitIcon savings();
KitIcon celebration();
KitIcon receiptOutline();
KitIcon printer();
KitIcon wrench();
} // namespace till_icons

// The state colours of the panel.
namespace till_colors {
inline constexpr QRgb Blue = 0xFF0A84FF;
inline constexpr QRgb Amber = 0xFFFF9F0A;
inline constexpr QRgb Green = 0xFF30D158;
inline constexpr QRgb Red = 0xFFFF453A;
} // namespace till_colors

// What one line row shows, derived from the line alone.
struct LineRowModel
{
    QString id;
    bool weighed = false;
    QString qty; // a counted line's quantity; empty on a weighed line (the scale mark shows)
    QString title;
    QString weightText;   // "0,350 kg × 80 000 = 28 000" on a weighed line
    QString details;      // modifier labels and the «note», joined by ", "
    QString discountMark; // "−10%"
    QString priceRule;    // "Price: {name}"
    QString promo;        // "Gift · name" or "Promo · name"
    bool gift = false;
    QString course;    // "Course {n}"
    QString price;     // the amount to pay
    QString fullPrice; // struck through above it when reduced, else empty

    bool operator==(const LineRowModel &) const = default;
};
LineRowModel lineRowModel(const OrderLine &line, const QString &language);

// One row of the totals block.
struct TotalsRow
{
    enum class Kind { Plain, Promo, Discount, Deposit, Total };
    Kind kind = Kind::Plain;
    QString label;
    QString amount;

    bool operator==(const TotalsRow &) const = default;
};
QList<TotalsRow> totalsRows(const TillOrder &order,
                            const QString &currency,
                            const QString &language);

// The lines of the order, guest by guest, painted in one scrolling widget. Only rows whose
// content changed are measured again, and only the rows in view are painted; a row's picture is
// kept while its content is the same, so a frame copies the unchanged rows.
class OrderLinesView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Item
    {
        // A guest header (guest > 0 and no row) or a line row.
        int guest = 0;
        bool activeGuest = false;
        int guestLines = 0;
        bool removable = false;
        std::optional<LineRowModel> row;
        bool selected = false;

        bool operator==(const Item &) const = default;
    };

    explicit OrderLinesView(QWidget *parent = nullptr);

    void setItems(QList<Item> items);
    const QList<Item> &items() const { return m_items; }
    // The item's rectangle in the viewport at the current scroll position.
    QRect itemRect(int index) const;
    // The remove button of a guest header, in viewport coordinates (empty when it has none).
    QRect removeRect(int index) const;
    // Rows measured by the last setItems (the others kept their height).
    int lastMeasured() const { return m_lastMeasured; }
    // Rows painted afresh by the last paint (the others were copied from their kept pictures).
    int lastPainted() const { return m_lastPainted; }
    int contentHeight() const { return m_total; }
    void scrollToItem(int index);

    std::function<void(const QString &lineId)> onLine;
    std::function<void(int guest)> onGuest;
    std::function<void(int guest)> onRemoveGuest;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int measure(const Item &item) const;
    void remeasureAll();
    void relayout();
    int itemAt(int y) const;
    void paintHeader(QPainter &p, const QRect &r, const Item &item) const;
    void paintRow(QPainter &p, const QRect &r, const Item &item) const;
    const QPixmap &selectionFrame(const QSize &size) const;
    QRect mirrored(const QRect &inner, const QRect &outer) const;
    QRect removeRectIn(const QRect &r) const;
    QString paintContext() const;

    // The kept picture of a row or guest header, by line id (a header by its guest number).
    struct Picture
    {
        Item item;
        QPixmap pixmap;
        quint64 painted = 0; // the paint that last showed it
    };

    QList<Item> m_items;
    QList<int> m_heights;
    QList<int> m_tops;
    int m_total = 0;
    int m_lastMeasured = 0;
    int m_measuredWidth = -1;
    int m_pressed = -1;
    QHash<QString, Picture> m_pictures;
    QString m_picturesContext; // what every picture depends on besides its item
    quint64 m_paints = 0;
    int m_lastPainted = 0;
    mutable QPixmap m_selectionFrame;
};

// A press area whose picture is kept while what it shows is unchanged (a frame of the check then
// copies it); while the press tint shows, it is painted as it is.
class CachedInk : public PressInk
{
    Q_OBJECT
public:
    using PressInk::PressInk;

protected:
    void paintEvent(QPaintEvent *event) final;
    void changeEvent(QEvent *event) override;
    // Everything that paintContent reads and that can change after the area is made.
    virtual QString contentKey() const = 0;
    // The background, paintTint, then the content.
    virtual void paintContent(QPainter &p) = 0;
    // What changes too often to keep, painted over the picture on every paint.
    virtual void paintOver(QPainter &) {}

private:
    TillPaintCache m_cache;
};

// A button of the bar under the totals: an icon or a short text.
class LineAction final : public CachedInk
{
    Q_OBJECT
public:
    LineAction(KitIcon icon, QString text, bool destructive, QWidget *parent = nullptr);
    void setAction(std::function<void()> action);
    bool hasAction() const { return hasOnTap(); }
    bool destructive() const { return m_destructive; }
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    QString contentKey() const override;
    void paintContent(QPainter &p) override;

private:
    KitIcon m_icon;
    QString m_text;
    bool m_destructive;
};

// A button of the tool row: icon above its label. The row shares its width by the labels' own
// widths; a label that still lacks room is set smaller, then on two lines, and only then cut.
class ToolButton final : public CachedInk
{
    Q_OBJECT
public:
    ToolButton(KitIcon icon, QString label, bool active, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    bool active() const { return m_active; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The label's width in its full size: the row's share of this button.
    int naturalWidth() const;
    // The label as painted at the present width: its lines and their pixel size.
    struct LabelLayout
    {
        QStringList lines;
        double pixelSize = 0;
    };
    LabelLayout labelLayout() const;

protected:
    QString contentKey() const override;
    void paintContent(QPainter &p) override;

private:
    KitIcon m_icon;
    QString m_label;
    bool m_active;
};

class TillOrderPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit TillOrderPanel(TillScreenState &state, QWidget *parent = nullptr);

    // Reads the state again; sections whose content is unchanged are kept as they are.
    void rebuild();

    // The parts, for the screen and for tests.
    QList<ToolButton *> toolButtons() const;
    // Captions of the channel chips, the selected one marked with a leading "*".
    QStringList channelChips() const;
    // The texts of the header box, in order.
    QStringList headerTexts() const;
    bool hasClearButton() const;
    QStringList promoChips() const; // "title | body | price"
    const QList<TotalsRow> &totals() const { return m_totalsModel; }
    OrderLinesView *linesView() const { return m_lines; }
    bool showsEmptyText() const;
    QList<LineAction *> lineActions() const { return m_actions; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildTools();
    void rebuildChannels();
    void rebuildHeader();
    void rebuildPromos();
    void rebuildLines();
    void rebuildTotals();
    void rebuildActions();

    // A line's row as last made, kept while the line is the same: a tap changes one line of a
    // long order, and formatting every row's money again cost more than the rest of the rebuild.
    struct KeptRow
    {
        OrderLine line;
        LineRowModel model;
    };

    QPointer<TillScreenState> m_state;
    QHash<QString, KeptRow> m_keptRows; // by line id
    QString m_keptRowsContext;          // the language and money format they were made in
    QWidget *m_tools = nullptr;
    QWidget *m_channels = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_promos = nullptr;
    QWidget *m_promoRow = nullptr;
    KitText *m_empty = nullptr;
    OrderLinesView *m_lines = nullptr;
    QWidget *m_totals = nullptr;
    QList<LineAction *> m_actions;

    QStringList m_toolsKey;
    QStringList m_channelsKey;
    QStringList m_headerKey;
    QStringList m_promosKey;
    QStringList m_promosShape;     // the chips without their bodies
    QList<QWidget *> m_promoChips; // in the order of m_promoTexts
    QList<TotalsRow> m_totalsModel;
    QList<std::function<void(const QString &)>> m_totalAmounts; // each row's amount, to set
    bool m_totalsBuilt = false;
    QList<ToolButton *> m_toolButtons;
    QStringList m_headerTexts;
    QStringList m_channelTexts;
    QStringList m_promoTexts;
    std::optional<QString> m_lastSelected;
    bool m_clear = false;
};

// The order panel of the till screen (the left column of a wide till, the check modal's content
// on a narrow one).
QWidget *makeTillOrderPanel(TillScreenState &state, QWidget *parent);

// Runs a task that nobody waits for; a failure is logged, never thrown into the event loop.
void runTillTask(QCoro::Task<> task);

} // namespace tovu
