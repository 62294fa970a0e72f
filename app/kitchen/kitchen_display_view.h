#pragma once

// The kitchen display's screen: the top strip, the station chips, the painted board of order
// cards (or the Dishes view, or the empty state) and the bottom bar. The board is one painted
// widget with hit areas for its item lines, headers and close buttons; the clocks repaint every
// second without any widget being rebuilt.

#include "api.h"
#include "kit_bar_button.h"
#include "kitchen_display.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QStaticText>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace tovu {

class ToastHost;
class FloorOfflineMark;
class EdgeFadeScroll;

// One card's painted layout in board coordinates.
struct KdsCardBox
{
    int card = 0; // index into the state's cards
    QRectF rect;
    QRectF header;
    QRectF close;
    struct Line
    {
        QString itemId;
        QRectF main;   // the tappable main line
        double height; // the whole group
        bool twoLines = false;
    };
    QList<Line> lines;
};

// The order number of a card's header as painted: the number always whole, in a size that fits
// its room (smaller when it must), then the out-of-turn mark in what is left, cut with an ellipsis.
struct KdsHeaderNumber
{
    QFont font;
    QString number;
    QString mark; // empty when nothing of it fits
    QRectF numberBox;
    QRectF markBox;
};

class KdsBoard final : public QWidget
{
    Q_OBJECT
public:
    explicit KdsBoard(KdsState *state, QWidget *parent = nullptr);

    // Lays the cards out again for the current width (after the cards changed).
    void relayout();
    // Repaints what the clock changes: the cards' headers (their clocks and colours).
    void updateHeaders();
    const QList<KdsCardBox> &boxes() const { return m_boxes; }
    int columns() const { return m_columns; }

    std::function<void(QString orderId, QString itemId)> onTapItem;
    std::function<void(QString orderId, QString itemId)> onHoldItem;
    std::function<void(QString orderId)> onBump;
    std::function<void(QString orderId)> onCancel;

    // Paints the board's part `area` (tests and the benchmark paint into images).
    void paintArea(QPainter &p, const QRectF &area) const;
    // Where a laid-out rectangle is painted (mirrored on a right-to-left board).
    QRectF painted(const QRectF &laidOut) const;
    // The height the cards need at `width`.
    int heightFor(int width) const;
    // The number of the card of `box` as its header paints it (laid-out coordinates).
    KdsHeaderNumber headerNumber(const KdsCardBox &box) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Hit
    {
        enum Kind { none, item, header, close } kind = none;
        QString orderId;
        QString itemId;
    };
    Hit hitAt(const QPointF &point) const;
    QList<KdsCardBox> layoutFor(int width, int *height) const;
    // Paints a card and returns the part of the board its picture covered.
    QRect paintCard(QPainter &p, const KdsCard &card, const KdsCardBox &box) const;
    void paintHeader(QPainter &p,
                     const KdsCard &card,
                     const KdsCardBox &box,
                     double clockWidth) const;
    void paintBody(QPainter &p, const KdsCard &card, const KdsCardBox &box) const;
    void paintClock(QPainter &p, const KdsCard &card, const KdsCardBox &box) const;
    // The clock's figures: each character shaped once per font, digits in cells of one width.
    struct ClockGlyph
    {
        QStaticText text;
        double advance = 0;
        double inset = 0;
    };
    const ClockGlyph &clockGlyph(QChar ch) const;
    double clockWidth(const QString &clock) const;
    void dropPictures();

    KdsState *m_state;
    QList<KdsCardBox> m_boxes;
    // Each card as last painted but for its clock, by order id: redrawn when its header's colours
    // or its clock's width change, dropped whenever the board is laid out.
    struct CardPicture
    {
        QPixmap pixmap;
        QColor fill;
        QColor ink;
        double clockWidth = -1;
        quint64 paintedIn = 0; // the paint that last showed it
    };
    mutable QHash<QString, CardPicture> m_pictures;
    mutable quint64 m_paints = 0;
    mutable QHash<QChar, ClockGlyph> m_clockGlyphs;
    mutable QFont m_clockFont;
    mutable double m_clockCell = -1;
    mutable double m_clockAscent = 0;
    mutable double m_clockDescent = 0;
    int m_columns = 1;
    int m_height = 0;
    QTimer *m_hold = nullptr;
    Hit m_pressed;
    bool m_held = false;
};

// The Dishes view's rows: total, dish and order numbers.
class KdsDishModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TotalRole = Qt::UserRole + 1, NumbersRole };
    explicit KdsDishModel(QObject *parent = nullptr);
    void setDishes(QList<KdsDish> dishes);
    const QList<KdsDish> &dishes() const { return m_dishes; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<KdsDish> m_dishes;
};

class KdsBarTab final : public PressInk
{
    Q_OBJECT
public:
    KdsBarTab(KitIcon icon, QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setActive(bool active);
    QString label() const { return m_label; }
    bool active() const { return m_active; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitIcon m_icon;
    QString m_label;
    bool m_active = false;
};

class KdsScreen final : public QWidget, private KdsPrompts
{
    Q_OBJECT
public:
    // `landing`: the screen a kitchen user landed on after the PIN, with nothing of theirs below.
    explicit KdsScreen(TovuApi api, bool landing = false, QWidget *parent = nullptr);
    ~KdsScreen() override;

    KdsState *state() const { return m_state; }
    KdsBoard *board() const { return m_board; }
    ToastHost *toastHost() const { return m_toasts; }
    KdsDishModel *dishModel() const { return m_dishModel; }
    // What the body shows now.
    enum class Body { progress, board, dishes, empty };
    Body body() const;
    QString titleText() const;
    bool offlineMarkShown() const;
    bool chipsShown() const;
    QStringList chipLabels() const;
    bool barDetailsShown() const;
    QString wallClockText() const;
    QString emptyText() const;
    QList<KdsBarTab *> tabs() const;
    KdsBarTab *backTab() const { return m_backTab; }

    // The Back tab: the screen below, else (and always on a landing) the lock screen of the
    // location.
    void goBack();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<std::optional<QString>> pickReason(QString confirmLabel,
                                                   QString subtitle,
                                                   QString title) override;
    void toast(const QString &text, bool error) override;

    void build();
    void refreshTexts();
    void onChanged();
    void onTicked();
    void rebuildChips();
    void run(QCoro::Task<> task);

    KdsState *m_state;
    ToastHost *m_toasts = nullptr;
    QWidget *m_top = nullptr;
    QLabel *m_title = nullptr;
    FloorOfflineMark *m_offline = nullptr;
    QScrollArea *m_chipsArea = nullptr;
    QWidget *m_chipsRow = nullptr;
    QStringList m_chipStations; // what the chip row was built for
    std::optional<QString> m_chipFilter;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_boardArea = nullptr;
    KdsBoard *m_board = nullptr;
    QListView *m_dishes = nullptr;
    KdsDishModel *m_dishModel = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_bar = nullptr;
    KdsBarTab *m_backTab = nullptr;
    KdsBarTab *m_ordersTab = nullptr;
    KdsBarTab *m_dishesTab = nullptr;
    KdsBarTab *m_undoTab = nullptr;
    QWidget *m_wallClock = nullptr;
    QLabel *m_count = nullptr;
    EdgeFadeScroll *m_tabsScroll = nullptr;
    bool m_opened = false;
    bool m_landing = false;
};

} // namespace tovu
