/*
 * Puts the till together as one widget: an app bar, a body with the product board and, on wide
 * screens, the order panel, and a bottom bar. The parts share the TillScreenState made in the
 * constructor, whose signals refresh the app bar and bring up toasts, while the offline store's
 * `changed` runs layoutBody(). layoutBody() decides from the menu and the width which parts exist,
 * and arrange() then gives them their places. No board, panel or bottom bar is built before the
 * first resize event. The parts refer to the state, so the destructor deletes them while it is
 * still alive. Key presses come in through an event filter on the whole application.
 */
#include "till_screen.h"

#include "background_task.h"
#include "i18n/attendance_l10n.h"
#include "i18n/floor_l10n.h"
#include "i18n/general_l10n.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "language_switcher.h"
#include "locale_scope.h"
#include "navigator.h"
#include "offline_store.h"
#include "support.h"
#include "sync_views.h"
#include "text_direction.h"
#include "theme.h"
#include "till_product_board.h"
#include "tovu_toast.h"
#include "workplace_prefs.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>

namespace tovu {

Q_LOGGING_CATEGORY(lcTillView, "tovu.till.view")

namespace {

constexpr int AppBarHeight = 56;

QString str(const char *text)
{
    // Reads the text as Latin-1, which suits the ASCII object names and style sheets used here but
    // not UTF-8 text.
    return QString::fromLatin1(text);
}

// A plain stand-in until the real part is plugged in.
QWidget *placeholder(QWidget *parent, const char *name, int minimumHeight = 0)
{
    auto *w = new QWidget(parent);
    w->setObjectName(str(name));
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, rgba(palette::TillSurface));
    w->setPalette(p);
    if (minimumHeight > 0)
        w->setFixedHeight(minimumHeight);
    return w;
}

QPalette filled(QPalette p, QRgb color)
{
    p.setColor(QPalette::Window, rgba(color));
    return p;
}

// The yellow chip shown while the cashier's personal shift is not open.
class PersonalShiftChip final : public PressInk
{
public:
    explicit PersonalShiftChip(QWidget *parent)
        : PressInk(parent)
    {
        setBorderRadius(16);
        setFill(rgba(palette::Yellow));
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The chip's width follows its text, so the layout has to ask for the size hint again.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // The text is painted from 34 in to 12 before the end, 46 in all, so 50 leaves it 4 to
        // spare. A text 100.3 wide gives 101 + 50 = 151, of which 105 is left for the text.
        return {int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(m_text))) + 50, 32};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::Yellow));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        paintTint(p);
        const QColor ink = rgba(palette::DarkText);
        // visualRect() mirrors the place within the chip: the icon stands 10 from the left edge,
        // or 10 from the right one in a right-to-left layout.
        const QRect icon = QStyle::visualRect(layoutDirection(), rect(), QRect(10, 7, 18, 18));
        icons::person().paint(p, icon, 18, ink);
        p.setFont(chipFont());
        p.setPen(ink);
        const QRect text = rect().adjusted(34, 0, -12, 0);
        p.drawText(QStyle::visualRect(layoutDirection(), rect(), text),
                   Qt::AlignVCenter | Qt::AlignLeading,
                   elideText(QFontMetricsF(chipFont()), m_text, text.width(), layoutDirection()));
    }

private:
    QFont chipFont() const
    {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QString m_text;
};

} // namespace

TillScreen::TillScreen(TovuApi api,
                       RosterUser user,
                       TillScreenArgs args,
                       TillHooks hooks,
                       TillViewFactories views,
                       QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<TillScreenState>(
          std::move(api), std::move(user), std::move(args), std::move(hooks)))
    , m_views(std::move(views))
{
    setObjectName(str("tillScreen"));
    // The next cashier signing in over the till's lock switches its cashier.
    Navigator::setTakenOverOnSignIn(this);
    setAutoFillBackground(true);
    setPalette(filled(palette(), palette::TillPage));

    buildAppBar();
    m_body = new QWidget(this);
    m_body->setObjectName(str("tillBody"));
    m_spinner = new KitSpinner(36, 3, rgba(palette::AccentBlue), m_body);
    m_noMenu = new QLabel(m_body);
    m_noMenu->setObjectName(str("tillNoMenu"));
    m_noMenu->setAlignment(Qt::AlignCenter);
    m_noMenu->setWordWrap(true);
    m_noMenu->setStyleSheet(str("color: rgba(235,235,245,166); font-size: 17px;"));
    m_divider = new QWidget(m_body);
    m_divider->setAutoFillBackground(true);
    m_divider->setPalette(filled(m_divider->palette(), palette::TillBorder));

    TillScreenState *state = m_state.get();
    // Connected before start(), so that changes announced while the state starts are heard. The
    // store's signal may come before the screen has its size; layoutBody() then returns early.
    connect(state, &TillScreenState::changed, this, &TillScreen::refreshAppBar);
    connect(state, &TillScreenState::toastRequested, this, &TillScreen::showToast);
    connect(state, &TillScreenState::activeUserChanged, this, [](const QString &id) {
        WorkplacePrefs::instance()->setActiveUser(id);
    });
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &TillScreen::layoutBody);
    // The preferences shape the board and the promotions: the state re-runs its change.
    connect(WorkplacePrefs::instance(), &WorkplacePrefs::changed, state, &TillScreenState::refresh);

    m_state->start();
    // Installed on the application, not on this widget, so that eventFilter() also sees keys that
    // go to widgets outside the screen, such as a dialog's.
    qApp->installEventFilter(this);
    refreshAppBar(); // the body is laid out once the screen has its size
}

TillScreen::~TillScreen()
{
    qApp->removeEventFilter(this);
    m_state->setShown(false);
    if (m_toast && m_toast->isShown())
        m_toast->close();
    // The parts read the state while they go: remove them first, the check modal's too.
    if (m_checkPanel) {
        // The panel is deleted here as well as its modal closed, so that it is gone before m_state
        // however long the dialog takes to disappear.
        closeModal(m_checkPanel);
        delete m_checkPanel;
    }
    delete m_board;
    delete m_panel;
    delete m_bottomBar;
}

TillScreen *TillScreen::of(const QWidget *inside)
{
    // Starts with the widget itself and climbs its parents, so the nearest enclosing screen is
    // found; a widget outside any till screen gives null.
    for (const QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *screen = qobject_cast<const TillScreen *>(w))
            return const_cast<TillScreen *>(screen);
    }
    return nullptr;
}

void TillScreen::spawn(QCoro::Task<> task)
{
    // Nobody awaits the task, and it may still be suspended when the screen goes. Tasks that use
    // the screen therefore take a QPointer and test it.
    runInBackground(std::move(task), lcTillView(), "till action");
}

void TillScreen::buildAppBar()
{
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(str("tillAppBar"));
    m_appBar->setAutoFillBackground(true);
    m_appBar->setPalette(filled(m_appBar->palette(), palette::TillSurface));
    auto *row = new QHBoxLayout(m_appBar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(0);

    m_title = new QLabel(m_appBar);
    m_title->setObjectName(str("tillTitle"));
    m_title->setStyleSheet(str("color: #FFFFFF; font-size: 20px; font-weight: 700;"));
    // The name gives way first when the bar is short of room.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With the stretch and the ignored size hint, the name gets just the room that the other
    // widgets leave.
    row->addWidget(m_title, 1);
    row->addSpacing(8);

    auto *chip = new PersonalShiftChip(m_appBar);
    chip->setObjectName(str("tillPersonalShift"));
    QPointer<TillScreen> self(this);
    chip->setOnTap([self] {
        // The coroutine lambda captures nothing and takes the pointer as a parameter. Parameters
        // are copied into the coroutine's frame, whereas captures would die with the temporary
        // lambda at the first suspension.
        if (self)
            spawn([](QPointer<TillScreen> s) -> QCoro::Task<> {
                if (s)
                    co_await s->m_state->ensurePersonalShift();
            }(self));
    });
    m_personalChip = chip;
    // Keeps the widget at its size hint and adds 8 after it. That space is an item of its own in
    // the row, so it stays when the chip before it is hidden.
    const auto fixed = [row](QWidget *w) {
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(w, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    };
    fixed(chip);
    fixed(new ShiftStatusChip(false, m_appBar));
    fixed(new OfflineBadge(false, m_appBar));

    const QColor iconColor = rgba(palette::TillSecondary);
    auto *refresh = new SyncRefreshButton(floorL(this).refresh, {}, m_appBar);
    refresh->setObjectName(str("tillRefresh"));
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    // Puts a gap before every widget except the first. The gaps are widgets rather than spacing so
    // that refreshAppBar() can hide them on narrow screens. With the messages button there are
    // five widgets and four gaps, 48 pixels in all; without it, three gaps and 36.
    const auto gapped = [this, row](QWidget *w) {
        if (!m_gapped.isEmpty()) {
            auto *gap = new QWidget(m_appBar);
            gap->setFixedWidth(12);
            row->addWidget(gap);
            m_gaps.append(gap);
        }
        row->addWidget(w, 0, Qt::AlignVCenter);
        m_gapped.append(w);
    };
    gapped(new LanguageSwitcher(m_appBar));
    // The factory may be unset or return null; either way both the button and its gap are left
    // out.
    if (m_views.messagesButton) {
        if (QWidget *envelope = m_views.messagesButton(*m_state, m_appBar))
            gapped(envelope);
    }
    const L &t = generalL(this);
    auto *settings = new KitIconButton(
        icons::settings(),
        24,
        iconColor,
        [self] {
            if (self && self->m_views.screenSettings)
                spawn(self->m_views.screenSettings(self));
        },
        m_appBar);
    settings->setObjectName(str("tillScreenSettings"));
    settings->setToolTip(t.screenSettings);
    // Stored as a pointer to the member of L, not as text, so that refreshAppBar() can read the
    // tooltip again in the language then in use.
    m_tooltips.append({settings, &L::screenSettings});
    auto *support = new KitIconButton(
        icons::infoOutlined(),
        24,
        iconColor,
        [self] {
            if (self)
                spawn(showSupportModal(self));
        },
        m_appBar);
    support->setObjectName(str("tillSupport"));
    support->setToolTip(t.support);
    m_tooltips.append({support, &L::support});
    auto *lock = new KitIconButton(
        icons::lockOutlined(),
        24,
        iconColor,
        [self] {
            if (self)
                spawn([](QPointer<TillScreen> s) -> QCoro::Task<> {
                    if (s)
                        co_await s->m_state->lock();
                }(self));
        },
        m_appBar);
    lock->setObjectName(str("tillLock"));
    lock->setToolTip(t.lock);
    m_tooltips.append({lock, &L::lock});
    m_lockButton = lock;
    gapped(settings);
    gapped(support);
    gapped(lock);
}

void TillScreen::refreshAppBar()
{
    m_title->setText(m_state->user().name);
    const L &t = generalL(this);
    for (const auto &[widget, text] : std::as_const(m_tooltips))
        widget->setToolTip(t.*text);
    const std::optional<bool> open = m_state->personalShiftOpen();
    // The cast holds because buildAppBar() is where m_personalChip is set, to a PersonalShiftChip.
    static_cast<PersonalShiftChip *>(m_personalChip)->setText(attendanceL(this).personalNotOpen);
    // The chip shows on a definite false only: an empty value hides it just as an open shift does.
    m_personalChip->setVisible(open.has_value() && !*open);
    // Between the language switcher, the envelope and the three buttons: 12 on wide screens.
    const bool roomy = width() >= 600;
    for (QWidget *gap : std::as_const(m_gaps))
        gap->setVisible(roomy);
}

QString TillScreen::noMenuText() const
{
    // isVisibleTo() tells whether the label would show if the screen did, so the answer is right
    // while the screen itself is hidden too.
    return m_noMenu->isVisibleTo(this) ? m_noMenu->text() : QString();
}

void TillScreen::layoutBody()
{
    // The choice between wide and narrow needs a real width, which the first resizeEvent() brings
    // before it sets this flag.
    if (!m_laidOut)
        return;
    const bool hasMenu = heldMenu() != nullptr;
    const bool wide = TillScreenState::wideTill(width()); // the body spans the screen
    const bool online = OfflineStore::instance().online();

    // Without a menu the screen shows the spinner while online and the text while offline; with a
    // menu it shows neither.
    m_spinner->setVisible(!hasMenu && online);
    m_noMenu->setVisible(!hasMenu && !online);
    m_noMenu->setText(generalL(this).noConnectionMenuNotLoaded);

    if (!hasMenu) {
        // These pointers are tested again after the delete, here and in arrange(), so they have to
        // be of a kind that clears itself, such as QPointer.
        delete m_board;
        delete m_panel;
        delete m_bottomBar;
        m_divider->hide();
        m_hadMenu = false;
        arrange();
        return;
    }
    // The board is kept when the layout switches between wide and narrow; the order panel and the
    // bottom bar are not.
    if (!m_board) {
        m_board = new TillProductBoard(*m_state, m_body);
        m_board->setObjectName(str("tillBoard"));
        m_board->show();
    }
    // Compared before m_wide is overwritten on the next line, or a switch would go unnoticed and
    // the old bar would stay.
    const bool switched = m_wide != wide;
    m_wide = wide; // read by the factories through TillScreen::of
    if (wide && !m_panel) {
        m_panel = m_views.orderPanel ? m_views.orderPanel(*m_state, m_body)
                                     : placeholder(m_body, "tillOrderPanel");
        // setParent() can hide the widget, and a child added to a visible parent stays hidden
        // until shown, so show() comes after it.
        m_panel->setParent(m_body);
        m_panel->show();
    } else if (!wide && m_panel) {
        delete m_panel;
    }
    // The bar's check button belongs to the narrow layout: a new bar for each layout.
    if (!m_bottomBar || switched || !m_hadMenu) {
        delete m_bottomBar;
        m_bottomBar = m_views.bottomBar ? m_views.bottomBar(*m_state, this)
                                        : placeholder(this, "tillBottomBar", 64);
        m_bottomBar->setParent(this);
        m_bottomBar->show();
    }
    m_divider->setVisible(wide);
    m_hadMenu = true;
    arrange();
}

void TillScreen::arrange()
{
    const int w = width();
    // The larger of the two heights covers both a real bar with a size hint and a bar that has
    // just a minimum height. Without a bar the body reaches down to the bottom.
    const int barHeight
        = m_bottomBar ? std::max(m_bottomBar->sizeHint().height(), m_bottomBar->minimumHeight())
                      : 0;
    m_appBar->setGeometry(0, 0, w, AppBarHeight);
    // In a screen 800 high with a bar of 64 the body gets 800 - 56 - 64 = 680, and the bar starts
    // at 736. The lower bound of 0 keeps the height from going negative in a very short window.
    const int bodyHeight = std::max(0, height() - AppBarHeight - barHeight);
    m_body->setGeometry(0, AppBarHeight, w, bodyHeight);
    if (m_bottomBar)
        m_bottomBar->setGeometry(0, AppBarHeight + bodyHeight, w, barHeight);

    const QRect body(0, 0, w, bodyHeight);
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(
        QRect(QPoint(0, 0), spin)
            .translated(body.center() - QPoint(spin.width() / 2, spin.height() / 2)));
    m_noMenu->setGeometry(body.adjusted(32, 0, -32, 0));
    // Skips parts that do not exist now, and mirrors the rectangle within the body, so that a
    // right-to-left layout has the order panel on the right.
    const auto place = [this, &body](QWidget *widget, QRect r) {
        if (widget)
            widget->setGeometry(QStyle::visualRect(layoutDirection(), body, r));
    };
    if (m_wide && m_panel) {
        // The divider takes one pixel between the two parts. If the panel is 400 wide on a screen
        // of 1200, the divider is at 400 and the board runs from 401 with a width of 799.
        const int panel = int(TillScreenState::orderPanelWidth(w));
        place(m_panel, QRect(0, 0, panel, bodyHeight));
        place(m_divider, QRect(panel, 0, 1, bodyHeight));
        place(m_board, QRect(panel + 1, 0, w - panel - 1, bodyHeight));
    } else {
        place(m_board, body);
    }
}

void TillScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // layoutBody() may create parts inside the body before arrange() sets its geometry, so the
    // body gets its new width first.
    m_body->resize(width(), m_body->height());
    // Parts are made or dropped on the first resize and when the width crosses the wide limit;
    // other resizes only move them. Without a menu m_wide is not kept up to date, but layoutBody()
    // reads the width afresh when a menu arrives.
    if (!m_laidOut || (m_hadMenu && TillScreenState::wideTill(width()) != m_wide)) {
        m_laidOut = true;
        layoutBody();
    } else
        arrange();
    // The gaps between the buttons depend on the width.
    refreshAppBar();
}

void TillScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_drawn) {
        m_drawn = true;
        QPointer<TillScreen> self(this);
        // Queued, so that firstShown() runs from the event loop after this show event has been
        // handled, and once only, however often the screen is hidden and shown again.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->m_state->firstShown();
            },
            Qt::QueuedConnection);
    }
}

void TillScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        refreshAppBar();
        m_noMenu->setText(generalL(this).noConnectionMenuNotLoaded);
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // The mirrored places are worked out in arrange() and not by a layout, so a change of
        // direction has to run it again.
        arrange();
    }
    QWidget::changeEvent(event);
}

bool TillScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The filter sees a key once for every widget it travels through: take it at its first
    // receiver, the focus widget (or the window when nothing has the focus).
    QWidget *focus = QApplication::focusWidget();
    auto *receiver = static_cast<QWidget *>(watched);
    // Returning false lets the key travel on untouched.
    if (focus ? receiver != focus : !receiver->isWindow())
        return false;
    // With no focus widget the casts give null, so `inText` is false.
    const bool inText = qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus)
                        || qobject_cast<QPlainTextEdit *>(focus)
                        || qobject_cast<QAbstractSpinBox *>(focus);
    // A true result stops the key here, and its receiver does not get it.
    return m_state->onHardwareKey(*key, isVisible(), inText);
}

void TillScreen::showToast(const TillToast &toast)
{
    // The toast stands in its host's area: the bar's distance from that area's bottom is what
    // the toast must keep clear of.
    double bar = 0;
    const ToastHost *host = ToastHost::of(this);
    // mapTo() needs the area to be an ancestor of the bar, which is checked first. With an area
    // 800 high and the bar's top at 736, `bar` is 64; it stays 0 when there is no host area, or
    // the bar is hidden or stands outside it.
    if (host && host->area() && m_bottomBar && m_bottomBar->isVisible()
        && host->area()->isAncestorOf(m_bottomBar))
        bar = host->area()->height() - m_bottomBar->mapTo(host->area(), QPoint(0, 0)).y();
    const QMarginsF m = TillScreenState::toastMargins(width(), bar);
    ToastOptions options;
    options.kind = toast.error ? ToastKind::error : ToastKind::success;
    if (toast.onAction) {
        options.actionLabel = toast.actionLabel;
        options.onAction = toast.onAction;
    }
    options.margin = m.toMargins();
    // Kept so that the destructor can close a toast that is still showing.
    m_toast = showTovuToast(this, toast.text, options);
}

QCoro::Task<> TillScreen::openCheck()
{
    QPointer<TillScreen> self(this);
    ModalOptions options;
    options.maxHeightFactor = 0.92;
    options.showClose = true;
    // Builds a second order panel on the same state, apart from m_panel. The screen or the menu
    // may be gone by the time this runs, and an empty widget is returned then.
    ModalBuilder builder = [self](QWidget *dialog) -> QWidget * {
        if (!self || !heldMenu())
            return new QWidget(dialog);
        QWidget *panel = self->m_views.orderPanel ? self->m_views.orderPanel(*self->m_state, dialog)
                                                  : placeholder(dialog, "tillOrderPanel");
        panel->setFixedHeight(640);
        // Remembered for the destructor, which has to delete this panel before the state it refers
        // to.
        self->m_checkPanel = panel;
        return panel;
    };
    co_await showCenteredModal<bool>(this, std::move(builder), 420, std::move(options));
}

} // namespace tovu
