/*
 * Keeps a second window, facing the guest, in step with the till. The till's calls change the
 * stored state, and push() then sends the snapshot chosen by snapshotToShow(); sendLook() does the
 * same for venue name, logos and promo pictures. Both skip a text equal to the last one sent. A
 * window that says "hello" gets both texts and its placement in the reply, so it can start at any
 * time. start() or update() must run before open() does anything, and the settings live as JSON
 * text in the preference store.
 */
#include "customer_display.h"

#include "test_seams.h"

#include "api_json.h"
#include "method_channel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcCustomerDisplay, "tovu.customer_display")

namespace tovu {
namespace {

std::unique_ptr<CustomerDisplay> &slot()
{
    static std::unique_ptr<CustomerDisplay> s;
    return s;
}

// An absent value is written as an explicit null, so the key is present either way.
boost::json::value optionalText(const std::optional<QString> &v)
{
    return v ? boost::json::value(json::jstr(*v)) : boost::json::value(nullptr);
}

boost::json::object placementOf(const DisplayBounds &display, bool fullScreen)
{
    return boost::json::object{{"x", display.bounds.x()},
                               {"y", display.bounds.y()},
                               {"width", display.bounds.width()},
                               {"height", display.bounds.height()},
                               {"fullScreen", fullScreen}};
}

} // namespace

// ---------------------------------------------------------------- settings

boost::json::object CustomerDisplaySettings::toJson() const
{
    boost::json::array promos;
    for (const auto &p : promoPaths)
        promos.push_back(json::jstr(p));
    boost::json::object qr;
    QStringList keys = qrPaths.keys();
    keys.sort(); // the same settings always give the same text
    for (const auto &k : keys)
        qr[json::jstr(k)] = json::jstr(qrPaths.value(k));
    return boost::json::object{{"enabled", enabled},
                               {"displayId", optionalText(displayId)},
                               {"language", optionalText(language)},
                               {"logoPath", optionalText(logoPath)},
                               {"promoPaths", std::move(promos)},
                               {"qrPaths", std::move(qr)}};
}

CustomerDisplaySettings CustomerDisplaySettings::fromJson(const boost::json::value &v)
{
    const auto &o = json::asObject(v, "settings");
    CustomerDisplaySettings s;
    s.enabled = json::boolOr(o, "enabled", false);
    s.displayId = json::optionalString(o, "displayId");
    s.language = json::optionalString(o, "language");
    s.logoPath = json::optionalString(o, "logoPath");
    s.promoPaths = json::stringsOrEmpty(o, "promoPaths");
    if (const auto *qr = json::optionalObject(o, "qrPaths")) {
        for (const auto &kv : *qr) {
            // One entry that is not a text rejects the whole object, so no half-read settings are
            // returned.
            if (!kv.value().is_string())
                throw JsonTypeError("qrPaths: expected texts");
            s.qrPaths.insert(QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())),
                             json::qstr(kv.value().get_string()));
        }
    }
    return s;
}

CustomerDisplaySettings CustomerDisplaySettings::load(PreferenceStore *store)
{
    // No store, no stored text and unreadable text all give default settings; unreadable text is
    // left in the store as it was.
    if (!store)
        return {};
    const auto text = store->getString(QString::fromLatin1(PreferenceKey));
    if (!text)
        return {};
    try {
        return fromJson(json::parse(text->toUtf8()));
    } catch (const std::exception &e) {
        qCWarning(lcCustomerDisplay) << "customer display: stored settings unreadable:" << e.what();
        return {};
    }
}

void CustomerDisplaySettings::save(PreferenceStore *store) const
{
    if (store)
        store->setString(QString::fromLatin1(PreferenceKey), json::toText(toJson()));
}

// ---------------------------------------------------------------- controller

CustomerDisplay &CustomerDisplay::instance()
{
    auto &s = slot();
    if (!s)
        s.reset(new CustomerDisplay);
    return *s;
}

// Puts a fresh object in the slot at once instead of leaving it empty. References obtained from
// instance() earlier are invalid afterwards.
void CustomerDisplay::resetInstance()
{
    slot().reset(new CustomerDisplay);
}

namespace {
const TestSeam customerDisplaySeam("customer display", [] { CustomerDisplay::resetInstance(); });
} // namespace

CustomerDisplay::CustomerDisplay()
{
    m_thanksTimer.setSingleShot(true);
    // When the time is up the thanks make way for whatever snapshotToShow() picks next, usually
    // the idle screen or a newer order.
    connect(&m_thanksTimer, &QTimer::timeout, this, [this] {
        clearThanks();
        push();
    });
}

MultiWindow *CustomerDisplay::multiWindow() const
{
    auto *plugins = PlatformPlugins::current();
    return plugins ? plugins->multiWindow() : nullptr;
}

bool CustomerDisplay::hasWindow() const
{
    auto *mw = multiWindow();
    // A remembered id is not enough, the window must still be open. A true result also means
    // multiWindow() is not null, which close(), update() and invoke() rely on when they use it
    // without a check.
    return m_windowId && mw && mw->isWindowOpen(*m_windowId);
}

void CustomerDisplay::refreshWindow()
{
    auto *mw = multiWindow();
    if (!mw)
        return;
    // Only gaining or losing the window is signalled; a changed id alone is not.
    const bool had = m_windowId.has_value();
    std::optional<QString> kept;
    const QList<WindowEntry> all = mw->windows();
    for (const WindowEntry &w : all) {
        // Windows opened without this argument are not customer windows and are left alone.
        if (!w.arguments.contains(QString::fromLatin1(WindowArgument)))
            continue;
        if (!kept)
            kept = w.id;
        else
            mw->closeWindow(w.id); // a second customer window: only one faces the guest
    }
    m_windowId = kept;
    if (had != m_windowId.has_value())
        emit changed();
}

QCoro::Task<> CustomerDisplay::start()
{
    if (m_started)
        co_return;
    // Set before the first co_await, so a second start() returns at once. It is set even when the
    // display is switched off, since it records that the settings were loaded.
    m_started = true;
    auto *plugins = PlatformPlugins::current();
    m_settings = CustomerDisplaySettings::load(plugins ? plugins->preferences() : nullptr);
    if (m_settings.enabled && initPlugin()) {
        co_await open();
        emit changed();
    }
}

bool CustomerDisplay::initPlugin()
{
    // The handlers are installed once. A failed attempt leaves the flag false, so enabling the
    // display later tries again.
    if (m_pluginReady)
        return true;
    auto *mw = multiWindow();
    if (!mw) {
        qCWarning(lcCustomerDisplay) << "customer display: no multi-window facility";
        return false;
    }
    mw->channel(QString::fromLatin1(TillChannel))
        ->setHandler([this](const QString &method, const boost::json::value &args) {
            return onTillCall(method, args);
        });
    // The callback may outlive this object, which resetInstance() can replace; the QPointer is
    // null by then and the call does nothing.
    mw->onWindowsChanged([self = QPointer<CustomerDisplay>(this)] {
        if (self)
            self->refreshWindow();
    });
    // Adopts a customer window that is already open, so the open() that follows finds it and does
    // not create a second one.
    refreshWindow();
    m_pluginReady = true;
    return true;
}

QCoro::Task<> CustomerDisplay::open()
{
    // m_opening covers a nested call made while createWindow() is still running, when hasWindow()
    // may not yet be true.
    if (!m_started || hasWindow() || m_opening)
        co_return;
    m_opening = true;
    auto *mw = multiWindow();
    const QString id = QString::fromLatin1(WindowId);
    if (mw && mw->createWindow(id, {QString::fromLatin1(WindowArgument)})) {
        // refreshWindow() may have filled in the id already, if the window list changed during
        // creation; that id is kept.
        if (!m_windowId)
            m_windowId = id;
    } else {
        qCWarning(lcCustomerDisplay) << "customer display: the window could not be created";
    }
    m_opening = false;
    emit changed();
}

QCoro::Task<> CustomerDisplay::close()
{
    // Read before the id is dropped, because hasWindow() is false from then on. Forgetting the
    // last texts matters as well: a window opened later would otherwise miss a snapshot or look
    // equal to the one its predecessor got.
    const bool had = hasWindow();
    m_windowId.reset();
    m_lastSnapshotText.reset();
    m_lastLookText.reset();
    if (had) {
        auto *mw = multiWindow();
        try {
            co_await mw->channel(QString::fromLatin1(ScreenChannel))
                ->invoke(QStringLiteral("close"));
        } catch (const std::exception &) {
            // the window is already gone
        }
    }
    emit changed();
}

QCoro::Task<> CustomerDisplay::update(CustomerDisplaySettings settings)
{
    // Has to be compared before m_settings is overwritten on the next line.
    const bool monitorChanged = settings.displayId != m_settings.displayId;
    m_settings = std::move(settings);
    auto *plugins = PlatformPlugins::current();
    m_settings.save(plugins ? plugins->preferences() : nullptr);
    if (!m_settings.enabled) {
        co_await close();
    } else if (!hasWindow()) {
        if (!initPlugin())
            co_return;
        m_started = true; // enabling from the settings opens the window in this process too
        co_await open();
    } else {
        // An open window is moved only when the chosen monitor changed. A failed move is ignored,
        // and the new settings stay saved.
        if (monitorChanged) {
            if (const auto placement = currentPlacement()) {
                try {
                    co_await multiWindow()
                        ->channel(QString::fromLatin1(ScreenChannel))
                        ->invoke(QStringLiteral("place"), *placement);
                } catch (const std::exception &) {
                }
            }
        }
        // Each sends only if its text differs from the last one, so a change that touches neither
        // costs no call.
        sendLook();
        push();
    }
    emit changed();
}

boost::json::value CustomerDisplay::onTillCall(const QString &method, const boost::json::value &)
{
    if (method == QLatin1String("hello")) {
        const QString snapshot = snapshotToShow().toText();
        const QString lookText = json::toText(look());
        // The reply counts as sent: a push() right after "hello" with the same content is skipped.
        m_lastSnapshotText = snapshot;
        m_lastLookText = lookText;
        const auto placement = currentPlacement();
        return boost::json::object{
            {"look", json::jstr(lookText)},
            {"snapshot", json::jstr(snapshot)},
            {"placement",
             placement ? boost::json::value(*placement) : boost::json::value(nullptr)}};
    }
    if (method == QLatin1String("shown")) {
        if (auto *plugins = PlatformPlugins::current(); plugins && plugins->windowControl())
            plugins->windowControl()->focus();
    }
    // "shown" and unknown methods are answered with null.
    return nullptr;
}

CustomerDisplaySnapshot CustomerDisplay::snapshotToShow() const
{
    // The order of these checks is the priority. A lock hides everything; thanks cover only an
    // idle till, so an order being entered wins over them; otherwise the current state is shown.
    if (m_lockDepth > 0)
        return CustomerDisplaySnapshot::idle();
    if (m_thanks && m_current.phase == CustomerDisplayPhase::idle)
        return *m_thanks;
    return m_current;
}

boost::json::object CustomerDisplay::look() const
{
    return buildLookJson(m_venueName, m_settings.logoPath, m_receiptLogo, m_settings.promoPaths);
}

void CustomerDisplay::setVenue(const QString &venueName,
                               const std::optional<LogoRaster> &receiptLogo)
{
    m_venueName = venueName;
    m_receiptLogo = receiptLogo;
    // Without a window nothing is sent, but the stored values reach the next window in the reply
    // to "hello".
    sendLook();
}

void CustomerDisplay::invoke(const QString &method, boost::json::value arg)
{
    if (!hasWindow())
        return;
    // Not awaited: a failed call is dropped; the window catches up with the next text or hello.
    [](QPointer<MethodChannel> ch, QString m, boost::json::value a) -> QCoro::Task<> {
        // All the coroutine needs comes in as parameters, which live in its frame. Captures would
        // belong to the temporary lambda, which is gone once this statement ends, while the call
        // may still be suspended.
        try {
            if (ch)
                co_await ch->invoke(m, std::move(a));
        } catch (...) {
        }
    }(multiWindow()->channel(QString::fromLatin1(ScreenChannel)), method, std::move(arg));
}

void CustomerDisplay::push()
{
    if (!hasWindow())
        return;
    const QString text = snapshotToShow().toText();
    // After close() there is no last text, so the first snapshot is not held back as a repeat.
    if (text == m_lastSnapshotText)
        return;
    m_lastSnapshotText = text;
    invoke(QStringLiteral("snapshot"), json::jstr(text));
}

void CustomerDisplay::sendLook()
{
    if (!hasWindow())
        return;
    const QString text = json::toText(look());
    if (text == m_lastLookText)
        return;
    m_lastLookText = text;
    invoke(QStringLiteral("look"), json::jstr(text));
}

void CustomerDisplay::clearThanks()
{
    m_thanksTimer.stop();
    m_thanks.reset();
}

void CustomerDisplay::showOrder(const DisplayOrder &order,
                                const QString &currency,
                                const std::optional<DisplayPaymentProgress> &payment,
                                const QString &tillLanguage,
                                bool roundTotals,
                                const DisplayWords &words)
{
    // While inactive the order is not kept either, so the display shows it only after another
    // showOrder().
    if (!active())
        return;
    auto snapshot = buildDisplaySnapshot(order,
                                         currency,
                                         m_settings.language.value_or(tillLanguage),
                                         payment,
                                         m_settings.qrPaths,
                                         roundTotals,
                                         words);
    // An order with something to show ends the thanks early. An idle one leaves them up until the
    // timer fires.
    if (snapshot.phase != CustomerDisplayPhase::idle)
        clearThanks();
    m_current = std::move(snapshot);
    push();
}

void CustomerDisplay::showThanks(qint64 change,
                                 const QString &currency,
                                 const QString &tillLanguage)
{
    if (!active())
        return;
    m_thanksTimer.stop();
    CustomerDisplaySnapshot thanks;
    thanks.phase = CustomerDisplayPhase::thanks;
    thanks.locale = m_settings.language.value_or(tillLanguage);
    thanks.currency = currency;
    thanks.change = change;
    // m_current is left alone. If it still holds the paid order, the thanks stay hidden until
    // showIdle() or an idle showOrder() arrives, while the timer is already running.
    m_thanks = thanks;
    // A second payment within the interval starts it afresh with its own change.
    m_thanksTimer.start(m_thanksInterval);
    push();
}

void CustomerDisplay::showIdle()
{
    // Stored even while inactive, unlike in showOrder(), so an old order cannot turn up when the
    // display becomes active again.
    m_current = CustomerDisplaySnapshot::idle();
    if (active())
        push();
}

void CustomerDisplay::lockScreenShown()
{
    // Counted rather than flagged: after two lock screens are shown, both must be hidden before
    // orders reappear. Thanks are dropped for good, so they do not return after unlocking.
    ++m_lockDepth;
    clearThanks();
    if (active())
        push();
}

void CustomerDisplay::lockScreenHidden()
{
    // A surplus call is ignored. A negative depth would make the next lock screen fail to hide the
    // order.
    if (m_lockDepth > 0)
        --m_lockDepth;
    if (active())
        push();
}

QList<DisplayBounds> CustomerDisplay::displays() const
{
    auto *plugins = PlatformPlugins::current();
    auto *info = plugins ? plugins->displayInfo() : nullptr;
    // Without the display facility the list is empty, and currentPlacement() then gives no
    // placement.
    return info ? info->displays() : QList<DisplayBounds>{};
}

std::optional<QString> CustomerDisplay::primaryDisplayId() const
{
    for (const auto &d : displays())
        if (d.primary)
            return d.id;
    return std::nullopt;
}

std::optional<boost::json::object> CustomerDisplay::currentPlacement() const
{
    const auto all = displays();
    if (all.isEmpty())
        return std::nullopt;
    const auto primary = primaryDisplayId();
    const DisplayBounds *chosen = nullptr;
    // The saved id may name a monitor that is no longer connected; it then matches nothing and the
    // fallbacks below decide.
    for (const auto &d : all)
        if (m_settings.displayId && d.id == *m_settings.displayId) {
            chosen = &d;
            break;
        }
    // Next choice is the first display that is not the primary one. If none is marked primary, the
    // first in the list qualifies.
    if (!chosen)
        for (const auto &d : all)
            if (!primary || d.id != *primary) {
                chosen = &d;
                break;
            }
    if (!chosen)
        chosen = &all.first();
    // Full screen needs a second display and must not cover the primary one. With A primary and B
    // beside it, no saved id gives B in full screen, a saved A gives A without full screen, and a
    // single primary display is never covered.
    const bool fullScreen = all.size() >= 2 && (!primary || chosen->id != *primary);
    return placementOf(*chosen, fullScreen);
}

// ---------------------------------------------------------------- image files

QString CustomerDisplay::imageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/customer_display");
}

QString CustomerDisplay::storeImage(const QByteArray &bytes, const QString &fileName)
{
    const QString folder = imageFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("the image folder cannot be made");
    // The extension keeps the picture's type; only letters and digits, so a name cannot lead
    // the copy out of the folder.
    QString extension;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot >= 0) {
        // Takes what follows the last dot: "photo.JP_G" gives "jpg", and "a./x" gives "x". Without
        // a dot, or with nothing usable after it, the copy is named as png; the bytes are not
        // inspected.
        for (QChar c : fileName.mid(dot + 1).toLower())
            if (c.isLetterOrNumber() && c.unicode() < 128)
                extension += c;
    }
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString path = folder + u'/' + QString::number(micros) + u'.' + extension;
    // Tries "-1", "-2" and so on until a name is free, so an existing picture is not overwritten.
    for (int n = 1; QFileInfo::exists(path); ++n) // two copies within one microsecond
        path = folder + u'/' + QString::number(micros) + u'-' + QString::number(n) + u'.'
               + extension;
    // QSaveFile writes to a temporary file and moves it into place on commit(), so a failed or
    // short write leaves no partial picture under this path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the image cannot be written: "
                                 + file.errorString().toStdString());
    return path;
}

void CustomerDisplay::deleteImage(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return;
    // Canonical paths have links and ".." resolved, so the comparison is between real folders.
    // Only files directly in the image folder pass, not those in subfolders. A file or folder that
    // does not exist has an empty canonical path, and the deletion is skipped then too.
    const QFileInfo info(*path);
    const QString folder = QDir(imageFolder()).canonicalPath();
    if (folder.isEmpty() || info.canonicalPath() != folder) {
        qCInfo(lcCustomerDisplay) << "customer display: not deleting an image outside its folder";
        return;
    }
    QFile::remove(info.canonicalFilePath());
}

} // namespace tovu
