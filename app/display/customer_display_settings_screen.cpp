/*
 * Builds a settings page whose controls edit the shared customer display controller, together with
 * the state object between the two. A click starts a coroutine of the state, which copies the
 * controller's current settings, changes one field and awaits the controller's update. The
 * controller's changed signal, relayed by the state, makes the screen throw its body away and
 * build it again from the settings, so no widget is updated in place. Picked images are first
 * stored through the controller's class, then named in the settings, and a replaced file is
 * deleted last. Coroutines can outlive the page, so code that touches the state after an await
 * checks a QPointer first.
 */
#include "customer_display_settings_screen.h"

#include "chip.h"
#include "cover_image.h"
#include "flow_layout.h"
#include "form_parts.h"
#include "i18n.h"
#include "i18n/customer_display_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "printer_words.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcDisplaySettings, "tovu.customer_display.settings")

namespace tovu {

namespace {

// The state and the screen both reach the controller through here, so what the page shows and what
// a click changes come from the same object.
CustomerDisplay &display()
{
    return CustomerDisplay::instance();
}

// A stored image as a rounded square, cropped to cover it; a broken-image mark when it cannot be
// read.
class ImageThumb final : public QWidget
{
public:
    // The file is decoded once, here, and not on each paint. A rebuild of the page makes new
    // thumbs, so a changed file is picked up then. Loading does not throw: an unreadable file
    // leaves a null image, which paintEvent turns into the broken-image mark.
    ImageThumb(const QString &path, int size)
        : m_image(path)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 8, 8);
        // The clip must be set before the fill and the image, since it is what rounds their
        // corners.
        p.setClipPath(frame);
        p.fillRect(rect(), QColor(0x3A, 0x3A, 0x3C));
        if (!m_image.isNull()) {
            paintCoverImage(p, rect(), m_image);
            return;
        }
        // A picture frame with a crack through it.
        const QRectF box = QRectF(rect()).adjusted(
            width() * 0.28, height() * 0.3, -width() * 0.28, -height() * 0.3);
        p.setPen(QPen(QColor(0x8E, 0x8E, 0x93), 2));
        p.drawRoundedRect(box, 3, 3);
        // The crack runs from 55% of the frame's top edge down to 35% of its bottom edge, so it
        // leans instead of reading as a divider.
        p.drawLine(box.topLeft() + QPointF(box.width() * 0.55, 0),
                   box.bottomLeft() + QPointF(box.width() * 0.35, 0));
    }

private:
    QImage m_image;
};

// The grey stand-in of a missing QR image: the three finder squares.
class QrPlaceholder final : public QWidget
{
public:
    explicit QrPlaceholder(int size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x3A, 0x3A, 0x3C));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(QPen(QColor(0x8E, 0x8E, 0x93), 3));
        p.setBrush(Qt::NoBrush);
        // Square size and margin follow the widget's width. At 56 pixels a square is 12.32 wide
        // with a margin of 10.08, so the right one starts at 56 - 10.08 - 12.32 = 33.6.
        const double s = width() * 0.22;
        const double m = width() * 0.18;
        // Three corners get a square and the bottom right stays free, the way a QR code carries
        // its finder patterns.
        for (const QPointF at :
             {QPointF(m, m), QPointF(width() - m - s, m), QPointF(m, height() - m - s)})
            p.drawRect(QRectF(at, QSizeF(s, s)));
    }
};

// The label has no parent yet; the layout it is added to gives it one, and with that an owner.
// Wrapping is on by default, so the status line, which should stay on one line, turns it off
// again.
QLabel *label(const QString &text, const char *style = "color:white;")
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QString::fromLatin1(style));
    return l;
}

QLabel *heading(const QString &text)
{
    return label(text, "color:white;font-weight:700;font-size:16px;");
}

// The office's dark button: a platform button would stand white on the dark page.
QString buttonStyle(const QString &extra = {})
{
    // The extra declarations land at the end of the first rule, so they win over the defaults
    // before them. The pressed rule sets only the background and leaves an extra text colour in
    // force.
    return QStringLiteral("QPushButton { background:#2C2C2E; color:#F2F2F7; border:none;"
                          " border-radius:10px; padding:0 14px; %1 }"
                          " QPushButton:pressed { background:#3A3A3C; }")
        .arg(extra);
}

// The object name need not be unique: the monitor buttons, for one, share a name and are told
// apart by a property.
QPushButton *button(const QString &text, const QString &objectName)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setMinimumHeight(40);
    b->setStyleSheet(buttonStyle());
    return b;
}

} // namespace

// ---- state

CustomerDisplaySettingsState::CustomerDisplaySettingsState(RosterUser user, QObject *parent)
    : QObject(parent)
    , m_user(std::move(user))
{
    // Changes made elsewhere, such as the window being opened or closed, reach the page by this
    // relay as far as the controller signals them. The state's own update() signals once more by
    // itself.
    connect(&display(), &CustomerDisplay::changed, this, &CustomerDisplaySettingsState::changed);
}

bool CustomerDisplaySettingsState::mayManage() const
{
    return officeCan(m_user, u"settings.manage");
}

// This is a reference to the controller's own record, not a copy. The setters below copy it before
// changing a field, and nothing here holds the reference across an await.
const CustomerDisplaySettings &CustomerDisplaySettingsState::settings() const
{
    return display().settings();
}

// Emits changed twice: once with the list cleared, which makes the page show its spinner, and once
// with the list in place. m_displays is filled last because displaysLoaded() and the helpers below
// take it as the sign that m_primary is up to date too.
void CustomerDisplaySettingsState::loadDisplays()
{
    m_displays.reset();
    emit changed();
    QList<DisplayBounds> list = display().displays();
    m_primary = display().primaryDisplayId();
    m_displays = std::move(list);
    emit changed();
}

// With monitors A (primary) and B, a stored B gives B. A stored id that is no longer listed also
// gives B, the first monitor that is not primary. With A alone the answer is A. The stored setting
// itself is not changed by this fallback.
std::optional<QString> CustomerDisplaySettingsState::chosenId() const
{
    if (!m_displays)
        return std::nullopt;
    const std::optional<QString> &stored = settings().displayId;
    for (const DisplayBounds &d : *m_displays)
        if (stored && d.id == *stored)
            return d.id;
    // When no primary id is known, the first listed monitor counts as another one and is taken.
    for (const DisplayBounds &d : *m_displays)
        if (!m_primary || d.id != *m_primary)
            return d.id;
    // Reached when the list is empty or holds nothing but the primary monitor; the result can
    // still be none if no primary is known.
    return m_primary;
}

// False while the list is not loaded, so the hint does not flash up beside the spinner. An empty
// list gives true, since no other monitor was found. With an unknown primary, one listed monitor
// is enough for false.
bool CustomerDisplaySettingsState::onlyMain() const
{
    if (!m_displays)
        return false;
    for (const DisplayBounds &d : *m_displays)
        if (!m_primary || d.id != *m_primary)
            return false;
    return true;
}

QList<MonitorRow> CustomerDisplaySettingsState::monitorRows(const QString &titleTemplate,
                                                            const QString &mainWord) const
{
    QList<MonitorRow> rows;
    if (!m_displays)
        return rows;
    const std::optional<QString> chosen = chosenId();
    // The number counts through the whole list, the primary monitor included. With a primary first
    // and a second of 1280 by 800, the latter is filled into the template as n = 2 and size =
    // 1280×800.
    int n = 0;
    for (const DisplayBounds &d : *m_displays) {
        ++n;
        const QString size = QStringLiteral("%1×%2").arg(d.bounds.width()).arg(d.bounds.height());
        QString title
            = fmt(titleTemplate,
                  {{QStringLiteral("n"), QString::number(n)}, {QStringLiteral("size"), size}});
        const bool primary = m_primary && d.id == *m_primary;
        if (primary)
            title += QStringLiteral(" · ") + mainWord;
        rows.append({d.id, title, primary, chosen && d.id == *chosen});
    }
    return rows;
}

QStringList CustomerDisplaySettingsState::qrKeys()
{
    QStringList keys = activePaymentMethodKeys();
    keys.removeAll(QStringLiteral("cash"));
    keys.removeAll(QStringLiteral("waiter_cash"));
    return keys;
}

// The single way from this page to stored settings; the setters and image methods end here. The
// record is taken by value, so it lives in the coroutine's frame while the controller works.
QCoro::Task<> CustomerDisplaySettingsState::update(CustomerDisplaySettings settings)
{
    // The screen refuses without the permission; a stray call changes nothing either.
    if (!mayManage())
        co_return;
    // The page may be closed while the update runs, and this state goes with it as its child.
    // After the await only the guarded pointer may decide whether a signal is still sent.
    QPointer<CustomerDisplaySettingsState> self(this);
    co_await display().update(std::move(settings));
    // The controller stays quiet when its window facility cannot start; the screen still shows
    // what was stored.
    if (self)
        emit changed();
}

// The task starts at once and runs on if the returned object is dropped, which is how the click
// handlers use it. The other setters follow the same pattern of copy, change one field, hand over.
QCoro::Task<> CustomerDisplaySettingsState::setEnabled(bool on)
{
    CustomerDisplaySettings s = settings();
    s.enabled = on;
    co_await update(std::move(s));
}

QCoro::Task<> CustomerDisplaySettingsState::setDisplay(QString id)
{
    CustomerDisplaySettings s = settings();
    s.displayId = id;
    co_await update(std::move(s));
}

// No code means that the guest window follows the till's language.
QCoro::Task<> CustomerDisplaySettingsState::setLanguage(std::optional<QString> code)
{
    CustomerDisplaySettings s = settings();
    s.language = std::move(code);
    co_await update(std::move(s));
}

QList<FileFilter> CustomerDisplaySettingsState::imageFilters(const QString &label)
{
    return {FileFilter{label,
                       {QStringLiteral("*.png"),
                        QStringLiteral("*.jpg"),
                        QStringLiteral("*.jpeg"),
                        QStringLiteral("*.webp"),
                        QStringLiteral("*.bmp")}}};
}

// A cancelled dialog and a picker that throws both end quietly with none. A file that was picked
// but cannot be read or stored ends with none and the toast. The caller therefore needs no error
// handling, only a check for a path.
QCoro::Task<std::optional<QString>> CustomerDisplaySettingsState::pickOne()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker || !mayManage())
        co_return std::nullopt;
    const CustomerDisplayL &t = customerDisplayL(this);
    QPointer<CustomerDisplaySettingsState> self(this);
    std::optional<QString> path;
    try {
        path = co_await picker->openFile(t.pick, imageFilters(t.pick));
    } catch (...) {
    }
    // After the dialog the state may be gone, so self is tested before anything else is read.
    if (!self || !path || path->isEmpty())
        co_return std::nullopt;
    try {
        QFile file(*path);
        // Throwing here sends an unreadable file down the same path as a failed store: one log
        // line, one toast.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("image not readable");
        co_return CustomerDisplay::storeImage(file.readAll(), QFileInfo(*path).fileName());
    } catch (const std::exception &e) {
        qCInfo(lcDisplaySettings) << "image not stored:" << e.what();
    }
    // The texts are looked up again instead of using the reference from before the dialog, so the
    // message is in the language that holds now.
    if (self && m_toast)
        m_toast(customerDisplayL(this).couldNotSaveImage);
    co_return std::nullopt;
}

QCoro::Task<> CustomerDisplaySettingsState::pickLogo()
{
    QPointer<CustomerDisplaySettingsState> self(this);
    const std::optional<QString> path = co_await pickOne();
    if (!self || !path)
        co_return;
    // Copied after the dialog has closed, not before it, so a setting changed while it was open is
    // not overwritten with its older value.
    CustomerDisplaySettings s = settings();
    // Remembered for the clean-up below. The comparison with the new path matters if the store
    // hands back the same path: deleting the old file would then delete the new image.
    const std::optional<QString> old = s.logoPath;
    s.logoPath = path;
    co_await update(std::move(s));
    // The old file goes only once the new settings are stored.
    if (old != path)
        CustomerDisplay::deleteImage(old);
}

QCoro::Task<> CustomerDisplaySettingsState::removeLogo()
{
    CustomerDisplaySettings s = settings();
    // Taken out before the reset, because the settings hold the path of the stored file and it is
    // needed for the deletion.
    const std::optional<QString> old = s.logoPath;
    s.logoPath.reset();
    co_await update(std::move(s));
    CustomerDisplay::deleteImage(old);
}

// Stores several files and then updates the settings once for the batch. With three files picked
// and the second unreadable, the first and third are appended in that order, behind the images
// already there.
QCoro::Task<> CustomerDisplaySettingsState::addPromos()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker || !mayManage())
        co_return;
    const CustomerDisplayL &t = customerDisplayL(this);
    QPointer<CustomerDisplaySettingsState> self(this);
    QStringList picked;
    try {
        picked = co_await picker->openFiles(t.addImages, imageFilters(t.addImages));
    } catch (...) {
    }
    if (!self)
        co_return;
    QStringList stored;
    for (const QString &path : picked) {
        // A file that cannot be read or stored is skipped without a message.
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            stored << CustomerDisplay::storeImage(file.readAll(), QFileInfo(path).fileName());
        } catch (const std::exception &e) {
            qCInfo(lcDisplaySettings) << "promo image skipped:" << e.what();
        }
    }
    // A cancelled dialog, or a pick in which no file could be stored, causes no update and so no
    // rebuild.
    if (stored.isEmpty())
        co_return;
    CustomerDisplaySettings s = settings();
    s.promoPaths << stored;
    co_await update(std::move(s));
}

QCoro::Task<> CustomerDisplaySettingsState::removePromo(QString path)
{
    CustomerDisplaySettings s = settings();
    // Removes each entry equal to this path, so a path listed twice disappears from the list as a
    // whole.
    s.promoPaths.removeAll(path);
    co_await update(std::move(s));
    CustomerDisplay::deleteImage(path);
}

QCoro::Task<> CustomerDisplaySettingsState::pickQr(QString key)
{
    QPointer<CustomerDisplaySettingsState> self(this);
    const std::optional<QString> path = co_await pickOne();
    if (!self || !path)
        co_return;
    CustomerDisplaySettings s = settings();
    // Asked with contains() because value() on a missing key would give an empty text, which is
    // not the same as having no old image.
    std::optional<QString> old;
    if (s.qrPaths.contains(key))
        old = s.qrPaths.value(key);
    // Replaces the entry if the method already had one, which is why the old path is read before
    // this line.
    s.qrPaths.insert(key, *path);
    co_await update(std::move(s));
    if (old != path)
        CustomerDisplay::deleteImage(old);
}

QCoro::Task<> CustomerDisplaySettingsState::removeQr(QString key)
{
    CustomerDisplaySettings s = settings();
    std::optional<QString> old;
    if (s.qrPaths.contains(key))
        old = s.qrPaths.value(key);
    s.qrPaths.remove(key);
    co_await update(std::move(s));
    CustomerDisplay::deleteImage(old);
}

// ---- screen

CustomerDisplaySettingsScreen::CustomerDisplaySettingsScreen(RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new CustomerDisplaySettingsState(std::move(user), this))
{
    setObjectName(QStringLiteral("CustomerDisplaySettingsScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new QWidget;
    m_body = new QWidget;
    // The two slots stay for the life of the screen and only their content is exchanged. The
    // footer below them is added once and is not part of a rebuild.
    for (QWidget *slot : {m_bar, m_body}) {
        auto *sl = new QVBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
    }
    outer->addWidget(m_bar);
    outer->addWidget(m_body, 1);
    QPointer<CustomerDisplaySettingsScreen> self(this);
    // The handler holds a guarded pointer and looks the navigator up at the click, since the
    // screen's route is not known while it is being constructed.
    outer->addWidget(officeFooterBar([self] {
        if (Navigator *nav = self ? Navigator::of(self) : nullptr)
            nav->maybeCloseRoute(nav->routeOf(self));
    }));
    m_toasts = ToastHost::install(this);
    m_state->setToast([self](const QString &text) {
        if (self)
            showTovuToast(self, text, {.kind = ToastKind::error});
    });
    // Connected before the first loadDisplays(), whose signals already rebuild the page.
    connect(m_state,
            &CustomerDisplaySettingsState::changed,
            this,
            &CustomerDisplaySettingsScreen::rebuild);
    if (m_state->mayManage())
        m_state->loadDisplays();
    // Without the permission no monitors are loaded and no signal has come yet, so this call is
    // what puts the refusal on the page.
    rebuild();
}

// The first show rebuilds once more; m_started keeps later shows from doing so.
void CustomerDisplaySettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        rebuild(); // the window's language is known now
    }
}

void CustomerDisplaySettingsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Language changes before the first show are passed over, because showEvent rebuilds anyway.
    if (event->type() == QEvent::LanguageChange && m_started)
        rebuild();
}

void CustomerDisplaySettingsScreen::rebuild()
{
    const CustomerDisplayL &t = customerDisplayL(this);
    replaceSlotContent(m_bar, officeAppBar(t.settingsTitle, {officeLockAction(this)}));
    if (!m_state->mayManage()) {
        replaceSlotContent(m_body, new OfficeLoadError(t.noSettingsAccess));
        return;
    }
    // Read before the old area is replaced below, so that a click far down the page does not throw
    // the user back to the top. On the first build there is no area and the value stays 0.
    int scroll = 0;
    if (auto *a = m_body->findChild<QScrollArea *>())
        scroll = a->verticalScrollBar()->value();
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("customerDisplayScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    auto *hl = new QHBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addStretch();
    QWidget *column = buildBody();
    // The column takes the width up to 620 and the stretches share the rest. An area 1000 wide
    // leaves 190 on either side, so the column stays centred.
    column->setMaximumWidth(620);
    hl->addWidget(column, 1);
    hl->addStretch();
    area->setWidget(holder);
    replaceSlotContent(m_body, area);
    area->verticalScrollBar()->setValue(scroll);
}

// Reads the settings once and lays the sections out from top to bottom. The column is returned
// without a parent and rebuild() puts it into the scroll area. Handlers capture copies of an id,
// path or key and not the settings reference, since the record may have changed by the time of a
// click.
QWidget *CustomerDisplaySettingsScreen::buildBody()
{
    const CustomerDisplayL &t = customerDisplayL(this);
    QPointer<CustomerDisplaySettingsScreen> self(this);
    CustomerDisplaySettingsState *state = m_state;
    const CustomerDisplaySettings &s = state->settings();

    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);

    auto *toggle = new OfficeSwitchRow(t.showCustomerDisplay, s.enabled);
    toggle->setObjectName(QStringLiteral("customerDisplaySwitch"));
    connect(toggle, &OfficeSwitchRow::switched, this, [self](bool on) {
        if (self)
            self->m_state->setEnabled(on);
    });
    l->addWidget(toggle);
    l->addWidget(dimLine(t.customerDisplayHelp, 13));
    // While the window is switched off the page ends after the switch and its help text; the other
    // settings keep their stored values and come back when it is switched on.
    if (!s.enabled) {
        l->addStretch();
        return column;
    }

    // Status line
    {
        auto *status = new QWidget;
        auto *sl = new QHBoxLayout(status);
        sl->setContentsMargins(0, 0, 0, 0);
        if (display().hasWindow()) {
            QLabel *open = label(QStringLiteral("✔ ") + t.windowOpen, "color:#30D158;");
            open->setWordWrap(false);
            sl->addWidget(open);
        } else {
            QLabel *closed = label(QStringLiteral("● ") + t.windowClosed, "color:#FFD60A;");
            closed->setWordWrap(false);
            sl->addWidget(closed);
            auto *open = button(t.openWindow, QStringLiteral("customerDisplayOpen"));
            // Goes straight to the controller, because opening the window changes no setting.
            // Whatever the controller signals then refreshes this line through the state.
            connect(open, &QPushButton::clicked, this, [] { display().open(); });
            sl->addWidget(open);
        }
        sl->addStretch();
        l->addWidget(status);
    }

    // Monitor
    l->addWidget(heading(t.monitor));
    if (!state->displaysLoaded()) {
        l->addWidget(new KitSpinner(24, 3, Qt::white), 0, Qt::AlignLeft);
    } else {
        for (const MonitorRow &row : state->monitorRows(t.monitorNumberSize, t.mainMonitor)) {
            // Unchosen rows get blanks in place of the check mark, to keep the titles roughly in
            // line.
            auto *b
                = button((row.chosen ? QStringLiteral("✔ ") : QStringLiteral("    ")) + row.title,
                         QStringLiteral("customerDisplayMonitor"));
            b->setProperty("monitorId", row.id);
            b->setProperty("chosen", row.chosen);
            b->setStyleSheet(
                buttonStyle(QStringLiteral("text-align:left; padding-left:12px;")
                            + (row.chosen ? QStringLiteral(" color:#30D158;") : QString())));
            const QString id = row.id;
            connect(b, &QPushButton::clicked, this, [self, id] {
                if (self)
                    self->m_state->setDisplay(id);
            });
            l->addWidget(b);
        }
        if (state->onlyMain())
            l->addWidget(dimLine(t.onlyMainMonitorFound, 13));
        // Within this screen the list is otherwise read only in the constructor, so a monitor
        // plugged in later shows up after this button.
        auto *refresh = button(t.refresh, QStringLiteral("customerDisplayRefresh"));
        connect(refresh, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_state->loadDisplays();
        });
        l->addWidget(refresh, 0, Qt::AlignLeft);
    }

    // Guest language
    l->addWidget(heading(t.guestLanguage));
    {
        auto *chips = new QWidget;
        auto *cl = new QHBoxLayout(chips);
        cl->setContentsMargins(0, 0, 0, 0);
        // The language names are fixed, so guests' languages read the same whatever the till
        // speaks; the first entry alone is translated. Two empty optionals compare equal, which
        // marks that first chip when no language is stored.
        const std::pair<QString, std::optional<QString>> choices[]
            = {{t.sameAsTill, std::nullopt},
               {QStringLiteral("Русский"), QStringLiteral("ru")},
               {QStringLiteral("Oʻzbekcha"), QStringLiteral("uz")},
               {QStringLiteral("English"), QStringLiteral("en")}};
        for (const auto &[name, code] : choices) {
            const std::optional<QString> c = code;
            auto *chip = new Chip(name, std::nullopt, s.language == code, [self, c] {
                if (self)
                    self->m_state->setLanguage(c);
            });
            chip->setObjectName(QStringLiteral("customerDisplayLanguage"));
            cl->addWidget(chip);
        }
        cl->addStretch();
        l->addWidget(chips);
    }

    // Idle screen
    l->addWidget(heading(t.idleScreen));
    l->addWidget(label(t.logo, "color:white;font-weight:600;"));
    l->addWidget(dimLine(t.logoHint, 13));
    {
        auto *r = new QWidget;
        auto *rl = new QHBoxLayout(r);
        rl->setContentsMargins(0, 0, 0, 0);
        if (s.logoPath)
            rl->addWidget(new ImageThumb(*s.logoPath, 72));
        auto *pick = button(t.pick, QStringLiteral("customerDisplayPickLogo"));
        connect(pick, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_state->pickLogo();
        });
        rl->addWidget(pick);
        if (s.logoPath) {
            auto *remove = button(t.remove, QStringLiteral("customerDisplayRemoveLogo"));
            connect(remove, &QPushButton::clicked, this, [self] {
                if (self)
                    self->m_state->removeLogo();
            });
            rl->addWidget(remove);
        }
        rl->addStretch();
        l->addWidget(r);
    }
    l->addWidget(label(t.promoImages, "color:white;font-weight:600;"));
    l->addWidget(dimLine(t.promoImagesHint, 13));
    {
        auto *promos = new QWidget;
        auto *flow = new FlowLayout(8, promos);
        for (const QString &path : s.promoPaths) {
            // The close button is a child of the thumb, so it lies on the image and goes away
            // together with it.
            auto *thumb = new ImageThumb(path, 96);
            thumb->setObjectName(QStringLiteral("customerDisplayPromo"));
            auto *close = new QPushButton(QStringLiteral("✕"), thumb);
            close->setObjectName(QStringLiteral("customerDisplayRemovePromo"));
            close->setFixedSize(24, 24);
            close->setStyleSheet(QStringLiteral(
                "background:rgba(0,0,0,170);color:white;border-radius:12px;font-size:12px;"));
            // The button is 24 wide and starts at 96 - 28 = 68, which leaves 4 pixels to the right
            // edge, the same as above it.
            close->move(96 - 28, 4);
            connect(close, &QPushButton::clicked, this, [self, path] {
                if (self)
                    self->m_state->removePromo(path);
            });
            flow->addWidget(thumb);
        }
        auto *add = button(t.addImages, QStringLiteral("customerDisplayAddPromos"));
        connect(add, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_state->addPromos();
        });
        flow->addWidget(add);
        l->addWidget(promos);
    }

    // Payment QR
    l->addWidget(heading(t.paymentQr));
    l->addWidget(dimLine(t.paymentQrHint, 13));
    const PaymentWords words = screenPaymentWords(recordLanguage(t, &customerDisplayL));
    for (const QString &key : CustomerDisplaySettingsState::qrKeys()) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("customerDisplayQrCard"));
        card->setProperty("methodKey", key);
        card->setAttribute(Qt::WA_StyledBackground, true);
        // The id selector keeps the fill on the card itself; a bare QWidget rule would match the
        // plain widgets inside it as well.
        card->setStyleSheet(QStringLiteral(
            "QWidget#customerDisplayQrCard{background:#2C2C2E;border-radius:12px;}"));
        auto *cl = new QHBoxLayout(card);
        cl->setContentsMargins(12, 10, 12, 10);
        cl->setSpacing(12);
        // Tells whether an image is set, not whether it can be read. A set but unreadable file
        // shows the broken-image mark and keeps its remove button, while the placeholder stands
        // for no image.
        const bool has = s.qrPaths.contains(key);
        if (has)
            cl->addWidget(new ImageThumb(s.qrPaths.value(key), 56));
        else
            cl->addWidget(new QrPlaceholder(56));
        auto *texts = new QWidget;
        auto *tl = new QVBoxLayout(texts);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(2);
        tl->addWidget(label(paymentMethodLabel(words, key), "color:white;font-weight:600;"));
        if (!has)
            tl->addWidget(label(t.noQr, "color:#8E8E93;"));
        cl->addWidget(texts, 1);
        auto *pick = button(t.pick, QStringLiteral("customerDisplayPickQr"));
        connect(pick, &QPushButton::clicked, this, [self, key] {
            if (self)
                self->m_state->pickQr(key);
        });
        cl->addWidget(pick);
        if (has) {
            auto *remove
                = button(QStringLiteral("🗑"), QStringLiteral("customerDisplayRemoveQr"));
            remove->setToolTip(t.remove);
            connect(remove, &QPushButton::clicked, this, [self, key] {
                if (self)
                    self->m_state->removeQr(key);
            });
            cl->addWidget(remove);
        }
        l->addWidget(card);
    }
    l->addStretch();
    return column;
}

QStringList CustomerDisplaySettingsScreen::shownTexts() const
{
    return shownOfficeTexts(this);
}

} // namespace tovu
