#pragma once

// The pieces every tab of the reports screen is made of. A tab is a list of plain items (headings,
// notes, stat tiles, rows, ledger rows, bars and groups that open onto the rows after them); the
// screen paints them in one scrolling view and the print turns the same items into report blocks.
// Also the period bounds, the change figure, the stat tiles' layout, the money text and the lenient
// readers of the report object, which the server sends loosely typed: a member of the wrong kind
// reads as absent, never as a failure.

#include "office_periods.h"
#include "report_export.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QString>

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovu {

struct L;
struct ReportsL;

// The period chips, in their order.
enum class ReportPeriod { today, yesterday, week, month, custom, all };
inline constexpr ReportPeriod ReportPeriods[] = {ReportPeriod::today,
                                                 ReportPeriod::yesterday,
                                                 ReportPeriod::week,
                                                 ReportPeriod::month,
                                                 ReportPeriod::custom,
                                                 ReportPeriod::all};

// A period's bounds; the end is exclusive.
struct PeriodBounds
{
    QDateTime start;
    QDateTime end;
    bool operator==(const PeriodBounds &) const = default;
};

// The bounds of a period at the moment `now`, counted from the device's local midnight in whole
// days of 24 hours; none for all time. A custom period without a range is today.
std::optional<PeriodBounds> reportRange(ReportPeriod period,
                                        const std::optional<DateRange> &custom,
                                        const QDateTime &now);

// The parts of a sub line are joined by a middle dot; report values use the real minus sign.
inline const QString ReportDot = QStringLiteral(" · ");
inline const QString ReportMinus = QStringLiteral("\u2212");

inline constexpr QRgb ReportRed = 0xFFD70015;
inline constexpr QRgb ReportOrange = 0xFFB25000;
inline constexpr QRgb ReportGreen = 0xFF248A3D;
inline constexpr QRgb ReportGrey = 0xFFAEAEB2;

// A change figure as shown under a stat tile.
struct ReportDelta
{
    QString text;
    QRgb color = ReportGrey;
    bool operator==(const ReportDelta &) const = default;
};

// The change of `current` against `previous` in whole per cent (halves away from zero); none
// when either is absent, or when both are 0.
std::optional<ReportDelta> reportDelta(std::optional<double> current,
                                       std::optional<double> previous,
                                       const ReportsL &texts);

// How stat tiles share a line `width` pixels wide.
struct StatsLayout
{
    int perLine = 1;
    int tileWidth = 0;
};
inline constexpr int StatsGap = 8;
StatsLayout statsLayout(int width, int count);

struct ReportStat
{
    QString label;
    QString value;
    std::optional<ReportDelta> delta;
    std::optional<QRgb> color; // the value's; none: the normal text colour
};

struct ReportLazyRow;

// One item of a tab.
struct ReportItem
{
    // Bar: a row with its label in a narrow column, a bar of `fraction` with the sub line under
    // it, and the value. Group: a row that opens and closes the rows after it marked `inGroup`
    // (its subtitle in `sub`, tinted by `subColor`, its value bold).
    enum class Kind { Section, Note, Stats, Row, LedgerRow, Bar, Group };
    Kind kind = Kind::Row;
    QString label; // heading, note text, row label
    QString sub;   // a row's sub line; empty: none
    QString value;
    QString value2;               // a ledger row's second value
    std::optional<QRgb> color;    // a row's value
    std::optional<QRgb> subColor; // a ledger row's sub line
    bool strong = false;
    QMargins inset{4, 8, 4, 4}; // a note's
    QList<ReportStat> stats;
    double fraction = 0;         // a bar's, from 0 to 1
    bool inGroup = false;        // a row shown only while the group above it is open
    std::function<void()> onTap; // rows only
    // A row of a long list whose texts and colours are made when first read (see made()); its
    // kind, strength and which lines it has are known up front, so it is laid out unread.
    std::shared_ptr<ReportLazyRow> lazy;
    bool lazySub = false; // the lines a lazy row will have
    bool lazyValue2 = false;

    bool isPanelRow() const
    {
        return kind == Kind::Row || kind == Kind::LedgerRow || kind == Kind::Bar
               || kind == Kind::Group;
    }
    // The item with its texts: itself, or its row as made on the first call.
    const ReportItem &made() const;
    // Whether it shows a sub line and a second value, without making a lazy row.
    bool hasSub() const;
    bool hasValue2() const;

    static ReportItem section(QString title);
    static ReportItem note(QString text, QMargins inset = {4, 8, 4, 4});
    static ReportItem statsRow(QList<ReportStat> stats);
    static ReportItem row(QString label,
                          QString value,
                          QString sub = {},
                          std::optional<QRgb> color = std::nullopt,
                          std::function<void()> onTap = {});
    static ReportItem ledgerRow(QString label,
                                QString sub,
                                QString value,
                                QString value2,
                                bool strong = false,
                                std::optional<QRgb> subColor = std::nullopt);
    // `value` of `largest`, held between 0 and 1; 0 unless `largest` is above 0.
    static ReportItem bar(QString label, double value, double largest, QString amount, QString sub);
    static ReportItem group(QString title,
                            QString subtitle,
                            QString value,
                            std::optional<QRgb> subColor = std::nullopt);
};

// What a tab shows: its items, or the note that the server is too old for it.
struct ReportTab
{
    bool needsUpdate = false;
    QList<ReportItem> items;
};

// The print blocks of the items, in order: a bar prints as its line alone, a group as a strong
// line with its rows beneath it one level in, open or not.
ReportBlocks reportBlocks(const QList<ReportItem> &items);

// Lenient readers of the report object.
namespace reportJson {
// The member when it is an object; null otherwise.
const boost::json::object *child(const boost::json::object *o, std::string_view key);
// The objects of the member when it is a list (other elements skipped); empty otherwise.
std::vector<const boost::json::object *> list(const boost::json::object *o, std::string_view key);
// A finite number; none for anything else.
std::optional<double> number(const boost::json::object *o, std::string_view key);
// A text as it is, a number in its plain decimal form, true/false; empty for anything else.
QString text(const boost::json::object *o, std::string_view key);
// A text only when the member is one; empty otherwise.
QString string(const boost::json::object *o, std::string_view key);
bool has(const boost::json::object *o, std::string_view key); // present and not null
// The plain decimal text of a number: 3, 2.5, 15.
QString numberText(double value);
// An ISO 8601 instant as the device's wall clock shows it (its date and time fields read in the
// local zone); invalid when absent or not readable.
QDateTime instant(const boost::json::object *o, std::string_view key);
// The instant as fmtDateTime shows it; empty when absent or not readable.
QString dateTimeText(const boost::json::object *o, std::string_view key);
// Only a true member is true.
bool isTrue(const boost::json::object *o, std::string_view key);
// Drops what instant() remembers of the local zone (before a tab is built).
void forgetLocalOffsets();
} // namespace reportJson

// A text of one placeholder, filled as fmt fills it but prepared once: for the same template
// filled for thousands of rows.
class ReportFill
{
public:
    ReportFill(const QString &text, const QString &key);
    QString operator()(const QString &value) const;

private:
    QString m_text;
    QString m_key;
    QString m_head;
    QString m_tail;
    bool m_split = false;
};

// What the tab builders read besides the report.
struct ReportContext
{
    const boost::json::object &report;
    const ReportsL &t;
    const L &general;
    QString currency;
    QDateTime now; // the moment the tab is built
    // The reports' money text: the amount rounded half away from zero, formatMoney, a blank and
    // the currency (the blank stays without one). Absent counts as 0.
    QString m(std::optional<double> minorUnits) const;
    QString channelLabel(const QString &key) const;
    const boost::json::object *extended() const;
    // Given by the screen: the row actions of the Shifts tab (none: inert rows).
    std::function<std::function<void()>(const boost::json::object &shift)> shiftAction;
    // The owner of `report` when it is shared (the screen's): the rows of long lists then make
    // their texts when first read, and keep it alive until then. None: every row is made at once.
    std::shared_ptr<const boost::json::object> keep;
    // Given by the screen: the row action of a stock item on the Stock tab (none: inert rows).
    std::function<std::function<void()>(const QString &id, const QString &name)> stockAction;
    // What the rows made later share besides the report (a tab's lookup tables): their makers
    // then hold a plain pointer, small enough to need no allocation of its own per row.
    std::shared_ptr<const void> shared;

    // A copy for rows made later, holding `withShared`; none unless `keep` holds `report`.
    std::shared_ptr<const ReportContext> forLater(std::shared_ptr<const void> withShared
                                                  = {}) const;
    // A row of a long list: made now, or, with `later`, shaped as `kind` (with the lines it will
    // have) and made by `make` when first read.
    ReportItem rowLater(const std::shared_ptr<const ReportContext> &later,
                        ReportItem::Kind kind,
                        bool hasSub,
                        bool hasValue2,
                        std::function<ReportItem(const ReportContext &)> make) const;
};

// What a lazy row needs to be made, and the row once made (apart: a list of thousands of rows
// waiting costs a few words each, not a whole item each).
struct ReportLazyRow
{
    std::shared_ptr<const ReportContext> context;
    std::function<ReportItem(const ReportContext &)> make;
    std::unique_ptr<ReportItem> made;
};

// The builders of the tabs, in tab order; an empty slot has not landed and shows no data.
using ReportTabBuilder = ReportTab (*)(const ReportContext &);
ReportTab buildSalesTab(const ReportContext &c);
ReportTab buildProductsTab(const ReportContext &c);
ReportTab buildAbcTab(const ReportContext &c);
ReportTab buildTrendsTab(const ReportContext &c);
ReportTab buildCategoriesTab(const ReportContext &c);
ReportTab buildDiscountsTab(const ReportContext &c);
ReportTab buildLossesTab(const ReportContext &c);
ReportTab buildStockTab(const ReportContext &c);
ReportTab buildKitchenTab(const ReportContext &c);
ReportTab buildDeliveryTab(const ReportContext &c);
ReportTab buildPnlTab(const ReportContext &c);
ReportTab buildShiftsTab(const ReportContext &c);
ReportTab buildCashTab(const ReportContext &c);
ReportTab buildCashBookTab(const ReportContext &c);
ReportTab buildTimesheetTab(const ReportContext &c);

// A product's sold quantity: "3 pcs", or by weight "1,250 kg".
QString reportSoldQty(const ReportContext &c, const boost::json::object *product);

// The largest `revenue` of the buckets, from 0: never below 0.
double maxOf(const std::vector<const boost::json::object *> &buckets);

// What a shift offers on the Shifts tab.
struct ShiftChoices
{
    QString businessDay; // the day key of the opening; empty without a readable opening
    bool closed = false; // it has a readable closing time
    bool accept = false;
    bool closeDay = false;
};
// The business day comes from the opening instant at UTC+5; the closed days from the report.
ShiftChoices shiftChoices(const boost::json::object &shift, const boost::json::object &report);

// ---- The painted list ----

// One scrolling view over a tab's items: consecutive rows stand in one rounded panel, everything
// else between panels. Rows have fixed heights (one line each for the label, the sub line and
// the second value), so laying out thousands costs a pass of additions, and only what is in sight
// is painted.
class ReportsListView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ReportsListView(QList<ReportItem> items, QWidget *parent = nullptr);

    const QList<ReportItem> &items() const { return m_items; }
    // The item's box in content coordinates (unscrolled) at the current width.
    QRect itemRect(int index) const;
    int contentHeight() const;
    // The item at a viewport point, or -1.
    int itemAt(const QPoint &viewportPos) const;
    // Items drawn by the last paint.
    int paintedItems() const { return m_painted; }
    // The page column: at most 1200 px, centred.
    int columnWidth() const;
    int columnLeft() const;
    // Paints what is in sight of a viewport of the widget's size into `p` (benchmarks).
    void paintContent(QPainter &p, const QRect &clip);
    // A group's rows are shown while it is open; every group starts closed. A tap on the group
    // opens or closes it.
    bool isOpen(int index) const;
    void setOpen(int index, bool open);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutItems() const;
    int heightOf(const ReportItem &item, int width) const;
    void updateScrollBar();
    void paintItem(QPainter &p, int index, const QRect &box) const;
    void paintBar(QPainter &p,
                  const ReportItem &item,
                  const QRect &inner,
                  const std::function<QRect(const QRect &)> &visual) const;
    double scale() const;

    QList<ReportItem> m_items;
    mutable std::vector<int> m_tops;    // per item at m_layoutWidth, and the total at the end
    mutable std::vector<int> m_heights; // per item; 0 for a row of a closed group
    // Per item: 1 when it shares its panel with the row shown above it, 2 with the one below.
    mutable std::vector<quint8> m_joins;
    mutable int m_layoutWidth = -1;
    mutable double m_layoutScale = 0; // the text scale and the font of the layout
    mutable QFont m_layoutFont;
    std::vector<bool> m_open; // per item: an open group
    int m_pressed = -1;
    int m_painted = 0;
};

} // namespace tovu
