/*
 * Lets staff edit how a location's pickup board looks and sounds, with a live preview, a link for
 * the TV and its QR code. BoardSettingsState holds the settings JSON, the three texts and the
 * flags, and runs the requests; PickupBoardSettingsScreen turns that state into widgets. An edit
 * goes from a widget into the state, which emits changed for a full rebuild or textChanged for the
 * preview and footer alone. Edits stay local until save(); load() and save() end in rebase(),
 * which moves the baseline that unsaved edits are measured from. Requests are coroutines, so after
 * an await they check that the state and its screen still exist before touching members.
 */
#include "pickup_board_settings.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "form_parts.h"
#include "form_text_field.h"
#include "i18n/pickup_board_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "link_row.h"
#include "navigator.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "pickup_board.h"
#include "pickup_screen.h"
#include "platform_plugins.h"
#include "qr_view.h"
#include "remote_images.h"
#include "theme.h"
#include "tool_icons.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBoardSettings, "tovu.board_settings")

namespace tovu {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// The position in this list is the index into m_texts, and the Text enum is cast to that same
// index. The order here must therefore match Brand, Cooking, Ready; swapping two entries would
// load and save one text under another's key.
constexpr std::string_view TextKeys[3] = {"brandText", "cookingTitle", "readyTitle"};

// A missing key and a value that is not a string both give a null QString, so callers test
// isEmpty() and need not tell the two cases apart.
QString textAt(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().get_string())
                                                    : QString();
}

// The BoardTimer used unless setTimers() puts another in its place. It fires once per start(), and
// a new start() replaces a pending one.
class QtBoardTimer final : public BoardTimer
{
public:
    QtBoardTimer() { m_timer.setSingleShot(true); }
    void start(int ms, std::function<void()> done) override
    {
        // The old connection has to go before the new one is made: the QTimer is reused, so
        // without disconnect() a second start() would run the earlier callback as well as the new
        // one.
        m_timer.stop();
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, std::move(done));
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

// The defaults give real timers and a sync that runs OfflineStore::syncNow(). The location being
// edited is left unset here, which stands for the location the API object itself works for.
BoardSettingsState::BoardSettingsState(TovuApi api,
                                       RosterUser user,
                                       std::shared_ptr<BoardSettingsPrompts> prompts,
                                       QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_prompts(std::move(prompts))
    , m_sync([]() -> QCoro::Task<> { co_await OfflineStore::instance().syncNow(); })
    , m_savedTimer(std::make_unique<QtBoardTimer>())
    , m_flashTimer(std::make_unique<QtBoardTimer>())
{}

// Stops both timers so that neither callback is still pending while the members go away. The
// callbacks also hold a QPointer and return when the state is gone.
BoardSettingsState::~BoardSettingsState()
{
    m_savedTimer->stop();
    m_flashTimer->stop();
}

// Takes ownership and destroys the timers held so far, along with anything pending on them. Both
// arguments must be non-null, because the timers are used without a check, the destructor
// included.
void BoardSettingsState::setTimers(std::unique_ptr<BoardTimer> saved,
                                   std::unique_ptr<BoardTimer> flash)
{
    m_savedTimer = std::move(saved);
    m_flashTimer = std::move(flash);
}

bool BoardSettingsState::mayManage() const
{
    // The owner's role gives no exemption here: the server checks the permission itself.
    return m_user.has(u"settings.manage");
}

QString BoardSettingsState::text(Text which) const
{
    return m_texts[int(which)];
}

// m_edited is empty while the API's own location is edited, so the id falls back to that one.
// switchLocation() keeps to this rule by storing no value for the own location.
QString BoardSettingsState::shownLocationId() const
{
    return m_edited.value_or(m_api.locationId());
}

// Rethrows the stored exception to sort it by type. A rejection by the server carries its own
// text, which is shown as it is; other standard exceptions are logged and the user sees the
// fallback. The pointer must hold an exception, as rethrowing an empty one is undefined.
QString BoardSettingsState::failureText(const std::exception_ptr &error,
                                        const QString &fallback) const
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiRejected &e) {
        return e.text();
    } catch (const std::exception &e) {
        qCInfo(lcBoardSettings) << "board request failed:" << e.what();
    } catch (...) {
    }
    return fallback;
}

// Takes over a server answer for load() and save(). The three texts are copied out of the settings
// into m_texts, which from then on is the place they are edited; the copies left inside m_settings
// go stale and merged() overwrites them.
void BoardSettingsState::apply(const object &answer)
{
    if (const auto it = answer.find("settings"); it != answer.end()) {
        m_settings = json::asObject(it->value(), "settings");
        for (int i = 0; i < 3; ++i)
            m_texts[i] = textAt(*m_settings, TextKeys[i]);
    } else if (!m_settings) {
        m_settings = object();
    }
    // An answer without settings keeps the form as it stands rather than emptying it.
    m_token = textAt(answer, "token");
    // Unlike the settings, the token, the name and the logo are replaced on every call: an answer
    // without them leaves the first two empty and the logo unset.
    m_orgName = textAt(answer, "orgName");
    if (const auto it = answer.find("orgLogo"); it != answer.end() && it->value().is_string())
        m_orgLogo = json::qstr(it->value().get_string());
    else
        m_orgLogo.reset();
}

// Lays the edited texts over a copy of the settings. Keys this form knows nothing about stay in
// the copy and so go back to the server with a save instead of being dropped.
object BoardSettingsState::merged() const
{
    object out = m_settings.value_or(object());
    for (int i = 0; i < 3; ++i)
        out[TextKeys[i]] = json::jstr(m_texts[i]);
    return out;
}

// Typed view of the settings with unsaved edits included. The preview, the sound playback and the
// form's current choices read from it, so they agree on how a missing or odd value is taken.
BoardSettings BoardSettingsState::normalised() const
{
    const object m = merged();
    return BoardSettings::fromJson(&m);
}

// Reads the uploaded sounds leniently. An entry that is no object or has no string url is skipped,
// as it could not be played. A missing or null name gives an empty one, and a name of another
// type, such as the number 7, is turned into text.
QList<BoardSound> BoardSettingsState::library() const
{
    QList<BoardSound> out;
    if (!m_settings)
        return out;
    const auto it = m_settings->find("soundLibrary");
    if (it == m_settings->end() || !it->value().is_array())
        return out;
    for (const value &v : it->value().get_array()) {
        if (!v.is_object())
            continue;
        const object &o = v.get_object();
        const auto url = o.find("url");
        if (url == o.end() || !url->value().is_string())
            continue;
        const auto name = o.find("name");
        QString shownName;
        if (name != o.end() && name->value().is_string())
            shownName = json::qstr(name->value().get_string());
        else if (name != o.end() && !name->value().is_null())
            shownName = json::toText(name->value());
        out.append({shownName, json::qstr(url->value().get_string())});
    }
    return out;
}

// The state as compared for unsaved edits: the settings with the three text keys set to null, then
// the texts themselves. Nulling hides the stale copies in m_settings and also makes a key that was
// missing equal to one that was there. With "A" loaded as brandText and "B" typed, the list holds
// null in the object and "B" after it.
array BoardSettingsState::snapshotList() const
{
    object settings = m_settings.value_or(object());
    for (std::string_view key : TextKeys)
        settings[key] = nullptr;
    array list{settings};
    for (const QString &t : m_texts)
        list.push_back(json::jstr(t));
    return list;
}

// The same list as snapshotText(), in the form the screen's UnsavedGuard asks for. Both come from
// snapshotList(), so the guard and dirty() judge the same content.
QVariant BoardSettingsState::snapshot() const
{
    return officeSnapshotOf(snapshotList());
}

QString BoardSettingsState::snapshotText() const
{
    return QString::fromStdString(boost::json::serialize(snapshotList()));
}

// Compares serialized text, so an edit that is undone no longer counts: numberDigits going from 0
// to 4 and back to 0 gives the baseline text again, provided the key was there before.
bool BoardSettingsState::dirty() const
{
    return snapshotText() != m_baseline;
}

// Makes the present state the new baseline for dirty() and tells the screen, which rebases its
// guard in turn. The two baselines are kept apart, so changing m_baseline without this signal
// would let them disagree.
void BoardSettingsState::rebase()
{
    m_baseline = snapshotText();
    emit rebased();
}

// The token is the part that rotate() replaces. The link row and the QR code are both built from
// this value during a rebuild, so a new token needs a changed signal to be seen.
QString BoardSettingsState::link() const
{
    return apiBase() + QStringLiteral("/board/") + m_token;
}

// The board's own logo wins over the organisation's, and an empty string counts as no logo in both
// places. Clearing logoUrl therefore brings the organisation's logo back where there is one.
std::optional<QString> BoardSettingsState::effectiveLogo() const
{
    const QString own = m_settings ? textAt(*m_settings, "logoUrl") : QString();
    if (!own.isEmpty())
        return own;
    if (m_orgLogo && !m_orgLogo->isEmpty())
        return m_orgLogo;
    return std::nullopt;
}

// A text of blanks alone falls back to the organisation's name. Trimming applies to the preview;
// merged() sends the text as typed.
QString BoardSettingsState::previewBrand() const
{
    const QString brand = m_texts[int(Text::Brand)].trimmed();
    return brand.isEmpty() ? m_orgName : brand;
}

// Fetches the settings of the edited location and, where still needed, the list of locations.
// Without the permission it sets the error and sends no request. The form's content is replaced
// once both answers are in, so a failed request leaves settings and baseline untouched and sets
// the error, which the screen shows in place of the form.
QCoro::Task<> BoardSettingsState::load()
{
    const PickupBoardL &t = pickupBoardL(this);
    if (!mayManage()) {
        m_error = t.noSettingsAccess;
        emit changed();
        co_return;
    }
    // The coroutine can outlive this object, so after an await self is tested before shown() or a
    // member is used. The order in those conditions matters: shown() is itself called on the
    // object.
    QPointer<BoardSettingsState> self(this);
    m_busy = true;
    m_error.reset();
    emit changed();
    std::exception_ptr failure;
    try {
        const object answer = co_await m_api.boardSettings(m_edited, m_user.id);
        QList<BoardLocation> locations;
        // The list is asked for while none is held yet, and with its own permission. After the
        // first non-empty list, later loads, such as after a location switch, skip the request.
        if (self && m_locations.isEmpty() && m_user.has(u"locations.manage")) {
            // Without the list the location choice stays away; the board itself still loads.
            try {
                const array list = co_await m_api.locationsList(m_user.id);
                for (const value &v : list)
                    if (v.is_object())
                        locations.append(
                            {textAt(v.get_object(), "id"), textAt(v.get_object(), "name")});
            } catch (...) {
                locations.clear();
            }
        }
        // Nothing is cleaned up on this path: either the object is gone or its screen is, so there
        // is nobody left to read the busy flag.
        if (!self || !shown())
            co_return;
        apply(answer);
        if (!locations.isEmpty())
            m_locations = std::move(locations);
        emit changed();
        rebase();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown())
        co_return;
    if (failure)
        m_error = failureText(failure, t.noConnection);
    m_busy = false;
    emit changed();
}

// Returns at once without settings or while a request is under way, so a second press sends
// nothing twice. On failure the edits and the baseline stay, so the form still counts as unsaved
// and the user can try again after the toast.
QCoro::Task<> BoardSettingsState::save()
{
    if (!m_settings || m_busy)
        co_return;
    QPointer<BoardSettingsState> self(this);
    m_busy = true;
    m_savedShown = false;
    emit changed();
    std::exception_ptr failure;
    try {
        // merged() is evaluated before the coroutine suspends, so the request carries the texts
        // and settings as they were when saving began.
        const object answer = co_await m_api.saveBoardSettings(m_edited, m_user.id, merged());
        if (!self || !shown())
            co_return;
        apply(answer);
        m_savedShown = true;
        emit changed();
        rebase();
        // Shows the saved mark for SavedMs and then clears it. Starting the timer again on a later
        // save restarts the full time, because start() drops the pending callback.
        m_savedTimer->start(SavedMs, [self] {
            if (!self)
                return;
            self->m_savedShown = false;
            emit self->changed();
        });
        // This device's feed, and with it its own pickup board, takes the new look.
        if (!m_edited && m_sync)
            m_sync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown())
        co_return;
    if (failure && m_prompts)
        m_prompts->toast(failureText(failure, pickupBoardL(this).noConnection), true);
    m_busy = false;
    emit changed();
}

// Asks first, then has the server issue a new token. No settings are sent along, and from the
// answer just the token is read rather than passing it to apply(), so unsaved edits in the form
// survive. The token is not part of the snapshot, hence no rebase.
QCoro::Task<> BoardSettingsState::rotate()
{
    QPointer<BoardSettingsState> self(this);
    if (!m_prompts)
        co_return;
    const bool confirmed = co_await m_prompts->confirmNewLink();
    if (!confirmed || !self || !shown())
        co_return;
    try {
        const object answer
            = co_await m_api.saveBoardSettings(m_edited, m_user.id, std::nullopt, true);
        if (!self || !shown())
            co_return;
        if (const auto it = answer.find("token"); it != answer.end() && it->value().is_string())
            m_token = json::qstr(it->value().get_string());
        emit changed();
        m_prompts->toast(pickupBoardL(this).newLinkReady, false);
    } catch (...) {
        if (self && shown())
            m_prompts->toast(failureText(std::current_exception(), pickupBoardL(this).noConnection),
                             true);
    }
}

// The id is taken by value because the coroutine suspends at the discard question, when the
// caller's argument may be gone.
QCoro::Task<> BoardSettingsState::switchLocation(QString id)
{
    // Turns the own location into "no value" so that it compares equal to the initial m_edited. If
    // the API works for "a" and "a" is picked while nothing is set, both sides are empty and the
    // call ends here.
    std::optional<QString> next;
    if (id != m_api.locationId())
        next = id;
    if (next == m_edited)
        co_return;
    QPointer<BoardSettingsState> self(this);
    // Unsaved edits belong to the location on show and would be lost by loading another. Without
    // prompts there is nobody to ask, so the switch is refused.
    if (dirty()) {
        bool discard = false;
        if (m_prompts)
            discard = co_await m_prompts->confirmDiscard();
        if (!self)
            co_return;
        if (!discard) {
            // The picker already shows the refused choice. The rebuild this causes sets it back to
            // shownLocationId().
            emit changed();
            co_return;
        }
    }
    // Dropping the settings makes the screen show its spinner until load() has an answer, so the
    // previous location's values cannot be edited under the new id.
    m_edited = next;
    m_settings.reset();
    emit changed();
    co_await load();
}

// Writes one setting and has the whole form rebuilt, which is how controls that depend on a switch
// come and go. Before the first load, and during a location switch, the call has no effect.
void BoardSettingsState::set(std::string_view key, value v)
{
    if (!m_settings)
        return;
    (*m_settings)[key] = std::move(v);
    emit changed();
}

// Emits textChanged rather than changed: a rebuild would replace the field being typed in, and
// with it the cursor and focus. An unchanged text emits nothing.
void BoardSettingsState::setText(Text which, const QString &text)
{
    if (m_texts[int(which)] == text)
        return;
    m_texts[int(which)] = text;
    emit textChanged();
}

// The key is taken by value, since the dialog suspends the coroutine. A colour that is not set
// starts the picker at black. The result goes through set(), which checks the settings again in
// case they were dropped while the dialog was open.
QCoro::Task<> BoardSettingsState::pickColor(QString key)
{
    if (!m_settings || !m_prompts)
        co_return;
    const std::string k = key.toStdString();
    const QString stored = textAt(*m_settings, k);
    QPointer<BoardSettingsState> self(this);
    const QColor start = boardColor(stored.isEmpty() ? QStringLiteral("#000000") : stored);
    const std::optional<QColor> color = co_await m_prompts->pickColor(start);
    if (!color || !self || !shown())
        co_return;
    set(k, json::jstr(boardHex(*color)));
}

// Shared by sound and logo: picks a file, uploads it and returns its url, or nothing when there is
// no picker, an upload is running, the user cancels or the request fails. fileName may be null;
// otherwise it must stay alive until the coroutine ends, which holds for uploadSound(), as it
// awaits the call.
QCoro::Task<std::optional<QString>> BoardSettingsState::upload(bool sound, QString *fileName)
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker || m_uploading)
        co_return std::nullopt;
    const PickupBoardL &t = pickupBoardL(this);
    QList<FileFilter> filters;
    if (sound)
        filters.append(FileFilter{t.uploadSound,
                                  {QStringLiteral("*.mp3"),
                                   QStringLiteral("*.wav"),
                                   QStringLiteral("*.ogg"),
                                   QStringLiteral("*.m4a"),
                                   QStringLiteral("*.aac")}});
    else
        filters.append(FileFilter{t.uploadLogo,
                                  {QStringLiteral("*.png"),
                                   QStringLiteral("*.jpg"),
                                   QStringLiteral("*.jpeg"),
                                   QStringLiteral("*.webp")}});
    QPointer<BoardSettingsState> self(this);
    std::optional<QString> path;
    try {
        path = co_await picker->openFile(sound ? t.uploadSound : t.uploadLogo, filters);
    } catch (...) {
    }
    // An exception from the picker leaves path unset and so ends the same way as a cancelled
    // dialog, without a message.
    if (!self || !path || path->isEmpty() || !m_settings)
        co_return std::nullopt;
    m_uploading = true;
    emit changed();
    std::optional<QString> url;
    try {
        QFile file(*path);
        // The throw leads into the handler below, so an unreadable file gets the same toast as a
        // failed upload and the reason goes to the log.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("file not readable");
        QByteArray bytes = file.readAll();
        const QString name = QFileInfo(*path).fileName();
        if (fileName)
            *fileName = name;
        // Each call awaited on its own line: no co_await inside a conditional expression.
        if (sound)
            url = co_await m_api.uploadBoardSound(std::move(bytes), name, m_user.id);
        else
            url = co_await m_api.uploadReceiptLogo(std::move(bytes), name, m_user.id);
    } catch (...) {
        if (self && shown() && m_prompts)
            m_prompts->toast(failureText(std::current_exception(), t.couldNotUploadFile), true);
        url.reset();
    }
    if (!self || !shown())
        co_return std::nullopt;
    m_uploading = false;
    // On success no signal is sent here: the caller first writes the url into the settings and
    // then emits changed, so one rebuild shows the new file and frees the upload buttons.
    if (!url)
        emit changed();
    co_return url;
}

// Adds the uploaded file to the library, selects it and plays it. All this changes the local
// settings, so the choice still has to be saved.
QCoro::Task<> BoardSettingsState::uploadSound()
{
    QPointer<BoardSettingsState> self(this);
    QString name;
    const std::optional<QString> url = co_await upload(true, &name);
    if (!self || !url || !m_settings)
        co_return;
    // The library is written anew from what library() accepts: an entry keeps its name and url,
    // and unusable entries fall away. The new sound goes last, with the file's name as its label.
    array list;
    for (const BoardSound &s : library())
        list.push_back(object{{"name", json::jstr(s.name)}, {"url", json::jstr(s.url)}});
    list.push_back(object{{"name", json::jstr(name)}, {"url", json::jstr(*url)}});
    (*m_settings)["sound"] = "custom";
    (*m_settings)["soundUrl"] = json::jstr(*url);
    (*m_settings)["soundLibrary"] = std::move(list);
    emit changed();
    play();
}

// The logo is written into the local settings and, like any other edit, waits for save().
QCoro::Task<> BoardSettingsState::uploadLogo()
{
    QPointer<BoardSettingsState> self(this);
    const std::optional<QString> url = co_await upload(false, nullptr);
    if (!self || !url || !m_settings)
        co_return;
    (*m_settings)["logoUrl"] = json::jstr(*url);
    emit changed();
}

// Stores the chosen sound and plays it. soundUrl is left alone when a built-in sound is chosen, so
// a later change back to "custom" finds the uploaded file again without another upload.
QCoro::Task<> BoardSettingsState::chooseSound(QString sound)
{
    if (!m_settings)
        co_return;
    if (sound == QLatin1String("custom") && textAt(*m_settings, "soundUrl").isEmpty()) {
        // Nothing to play yet: the sound turns "custom" only once an upload succeeds.
        co_await uploadSound();
        co_return;
    }
    (*m_settings)["sound"] = json::jstr(sound);
    emit changed();
    play();
}

// Both keys are written before the single signal, so no rebuild sees "custom" paired with the
// previous url.
void BoardSettingsState::pickLibrarySound(const QString &url)
{
    if (!m_settings)
        return;
    (*m_settings)["sound"] = "custom";
    (*m_settings)["soundUrl"] = json::jstr(url);
    emit changed();
    play();
}

// Drops the entries with this url, so duplicates go together. The uploaded file itself is not
// touched; the change is to the list in the settings.
void BoardSettingsState::deleteLibrarySound(const QString &url)
{
    if (!m_settings)
        return;
    array list;
    for (const BoardSound &s : library())
        if (s.url != url)
            list.push_back(object{{"name", json::jstr(s.name)}, {"url", json::jstr(s.url)}});
    (*m_settings)["soundLibrary"] = std::move(list);
    // The selection must not go on naming a sound that has left the list, so the url is cleared
    // and the sound returns to the built-in chime.
    if (textAt(*m_settings, "soundUrl") == url) {
        (*m_settings)["soundUrl"] = nullptr;
        (*m_settings)["sound"] = "chime";
    }
    emit changed();
}

// Without an argument it plays the present choice, unsaved edits included. The library's play
// buttons pass a changed copy instead, to play a sound without selecting it.
void BoardSettingsState::play(std::optional<BoardSettings> settings)
{
    playBoardSound(settings ? *settings : normalised());
}

// Shows the sample number 35 in the preview as if that order had just become ready. The one copy
// of the settings gives the number's format, the sound and the duration; flashSeconds of 5 clears
// the number after 5000 ms.
void BoardSettingsState::showFlash()
{
    // Pressing again during a call must not let the earlier timer cut the new one short.
    m_flashTimer->stop();
    const BoardSettings s = normalised();
    m_flash = s.number(value(35));
    emit changed();
    play(s);
    QPointer<BoardSettingsState> self(this);
    m_flashTimer->start(s.flashSeconds * 1000, [self] {
        if (!self)
            return;
        self->m_flash.reset();
        emit self->changed();
    });
}

// ---- the screen

namespace {

// The colour picker of the office dialog: a saturation and value area, a hue slider under it and
// the hexadecimal field; painted, no alpha.
class BoardColorPicker final : public QWidget
{
public:
    // Lays out its parts by fixed sums. With a width of 280 the area is 196 high, the hue strip
    // runs from 208 to 228, the field starts at 240, and the whole is 280 high. hueRect() repeats
    // part of this sum, so the numbers have to change together.
    BoardColorPicker(QColor start, int width, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_color(start.toHsv())
    {
        m_areaWidth = std::clamp(width, 200, 300);
        m_hex = new QLineEdit(this);
        m_hex->setObjectName(QStringLiteral("boardColorHex"));
        m_hex->setMaxLength(7);
        m_hex->setText(boardHex(m_color));
        setFixedSize(m_areaWidth, areaHeight() + 12 + 20 + 12 + 40);
        m_hex->setGeometry(0, areaHeight() + 44, m_areaWidth, 40);
        // textEdited fires for typing but not for setText(), so the text that pick() writes does
        // not come back here. Half-typed input leaves the colour as it was; the "#" may be missing
        // and is added before parsing.
        connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
            static const QRegularExpression hex(QStringLiteral("^#?[0-9A-Fa-f]{6}$"));
            if (!hex.match(text).hasMatch())
                return;
            m_color = boardColor(text.startsWith(u'#') ? text : u'#' + text).toHsv();
            update();
        });
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect area(0, 0, m_areaWidth, areaHeight());
        // Two layers make the area: white to the full hue from left to right, then transparent to
        // black from top to bottom. That matches pick(), where x is the saturation and y the value
        // from top to bottom, falling.
        QLinearGradient sat(area.topLeft(), area.topRight());
        sat.setColorAt(0, Qt::white);
        // Qt reports a hue of -1 for greys, black and white. Taking it as 0 shows the area in red
        // for them.
        sat.setColorAt(1, QColor::fromHsv(std::max(0, m_color.hsvHue()), 255, 255));
        p.fillRect(area, sat);
        QLinearGradient val(area.topLeft(), area.bottomLeft());
        val.setColorAt(0, Qt::transparent);
        val.setColorAt(1, Qt::black);
        p.fillRect(area, val);
        const QRect hue = hueRect();
        QLinearGradient hues(hue.topLeft(), hue.topRight());
        // Seven stops at steps of 60 degrees. The last would be 360, which is outside Qt's range
        // of 0 to 359, so the remainder takes it back to 0 and the strip ends in the red it began
        // with.
        for (int i = 0; i <= 6; ++i)
            hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        p.fillRect(hue, hues);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(area.width() * m_color.hsvSaturationF(),
                              area.height() * (1 - m_color.valueF())),
                      7,
                      7);
        // The inverse of the hue formula in pick(): hue 359 puts the marker at the right end, hue
        // 0 at the left.
        const double hx = hue.width() * std::max(0, m_color.hsvHue()) / 359.0;
        p.drawRect(QRectF(hx - 3, hue.top() - 2, 6, hue.height() + 4));
    }
    void mousePressEvent(QMouseEvent *e) override { pick(e->position().toPoint(), true); }
    void mouseMoveEvent(QMouseEvent *e) override { pick(e->position().toPoint(), false); }

private:
    int areaHeight() const { return int(m_areaWidth * 0.7); }
    QRect hueRect() const { return {0, areaHeight() + 12, m_areaWidth, 20}; }
    // Turns a mouse position into a colour. At width 280 a point at x 140 gives 0.5, so hue 179 on
    // the strip or saturation 127 in the area. Points outside are clamped, so a drag past the edge
    // stays at the limit.
    void pick(QPoint at, bool press)
    {
        // The target is chosen at the press and kept for the whole drag; otherwise sliding off the
        // strip would start changing saturation and value. The strip accepts presses 6 pixels
        // above and below it. A press higher in the gap counts as the area's bottom edge, which is
        // black.
        if (press)
            m_onHue = hueRect().adjusted(0, -6, 0, 6).contains(at);
        const double x = std::clamp(at.x() / double(m_areaWidth), 0.0, 1.0);
        if (m_onHue) {
            m_color.setHsv(int(x * 359), m_color.hsvSaturation(), m_color.value());
        } else {
            const double y = std::clamp(at.y() / double(areaHeight()), 0.0, 1.0);
            m_color.setHsv(std::max(0, m_color.hsvHue()), int(x * 255), int((1 - y) * 255));
        }
        m_hex->setText(boardHex(m_color));
        update();
    }

    // Kept in HSV, because a pass through RGB would lose the hue as soon as the value reaches
    // black or the saturation reaches zero.
    QColor m_color;
    int m_areaWidth = 240;
    QLineEdit *m_hex = nullptr;
    bool m_onHue = false;
};

// The prompts as real dialogs and toasts over the screen. The screen is held by a QPointer, and
// once it is gone the questions answer as if the user had declined and toasts are dropped.
class ScreenPrompts final : public BoardSettingsPrompts
{
public:
    explicit ScreenPrompts(QWidget *screen)
        : m_screen(screen)
    {}
    QCoro::Task<bool> confirmNewLink() override
    {
        if (!m_screen)
            co_return false;
        const PickupBoardL &t = pickupBoardL(m_screen);
        co_return co_await confirmAction(m_screen,
                                         t.newLink,
                                         t.issueNewLinkWarning,
                                         t.issueNewLinkTitle,
                                         {.cancelLabel = t.cancel, .danger = true});
    }
    QCoro::Task<bool> confirmDiscard() override
    {
        if (!m_screen)
            co_return false;
        co_return co_await confirmDiscardChanges(m_screen);
    }
    QCoro::Task<std::optional<QColor>> pickColor(QColor start) override
    {
        if (!m_screen)
            co_return std::nullopt;
        QPointer<QWidget> screen = m_screen;
        co_return co_await showOfficeDialog<QColor>(
            m_screen.data(),
            [start](QWidget *dialog) -> QWidget * {
                const PickupBoardL &t = pickupBoardL(dialog);
                auto *content = new QWidget;
                auto *layout = new QVBoxLayout(content);
                layout->setContentsMargins(20, 8, 20, 8);
                // 360 is the dialog's width given below; the resulting 280 lies within the
                // picker's own limits of 200 to 300.
                auto *picker = new BoardColorPicker(start, 360 - 40 - 40);
                picker->setObjectName(QStringLiteral("boardColorPicker"));
                layout->addWidget(picker, 0, Qt::AlignHCenter);
                QWidget *buttons = officeDialogButtons(
                    dialog,
                    t.cancel,
                    [picker] { closeModalWith(picker, picker->color()); },
                    t.pick);
                return new OfficeDialogBody(content, buttons);
            },
            ModalTitle([](const QWidget *c) { return pickupBoardL(c).colour; }),
            360);
    }
    void toast(const QString &text, bool error) override
    {
        if (m_screen)
            showTovuToast(m_screen, text, {.kind = error ? ToastKind::error : ToastKind::success});
    }

private:
    QPointer<QWidget> m_screen;
};

// A box that keeps its child at 16:9 of its width.
class WideFrame final : public QWidget
{
public:
    explicit WideFrame(QWidget *child)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto *l = new QVBoxLayout(this);
        // One pixel on each side keeps the child from covering the border drawn by the style
        // sheet.
        l->setContentsMargins(1, 1, 1, 1);
        child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        l->addWidget(child);
        setObjectName(QStringLiteral("boardPreviewFrame"));
        setStyleSheet(QStringLiteral(
            "QWidget#boardPreviewFrame{border:1px solid #3A3A3C;border-radius:12px;}"));
        // A plain QWidget subclass does not paint its style sheet's border unless this attribute
        // is set.
        setAttribute(Qt::WA_StyledBackground, true);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    // The column it stands in does not ask for the height of a width: the height follows here.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int h = heightForWidth(width());
        // Setting the height causes another resize event. The width is the same then, so the
        // height already matches and the recursion ends. A width of 480 gives 270.
        if (minimumHeight() != h)
            setFixedHeight(h);
    }
};

// The board logo's thumbnail: white, the image fitted inside; empty until it loads.
class LogoThumb final : public QWidget
{
public:
    // The handler compares with the member, not with the constructor's argument, so it matches the
    // address actually requested once m_url has been made absolute below. The connection is in
    // place before the image is asked for, so its arrival is not missed.
    explicit LogoThumb(QString url)
        : m_url(std::move(url))
    {
        setFixedSize(88, 44);
        connect(&RemoteImages::instance(), &RemoteImages::finished, this, [this](const QString &u) {
            if (u == m_url)
                update();
        });
        if (const auto abs = boardAbsUrl(m_url))
            m_url = *abs;
        RemoteImages::instance().image(m_url);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(frame, Qt::white);
        if (const auto image = RemoteImages::instance().cached(m_url)) {
            // Leaves 4 pixels of white around the logo. A 200 by 100 image is fitted into 80 by
            // 36, becomes 72 by 36 and is drawn at 8, 4.
            const QSize fitted = image->size().scaled(size() - QSize(8, 8), Qt::KeepAspectRatio);
            const QRect box(
                QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawImage(box, *image);
        }
    }

private:
    QString m_url;
};

QLabel *label(const QString &text, bool strong = false)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(strong ? QStringLiteral("color:white;font-weight:600;")
                            : QStringLiteral("color:white;"));
    return l;
}

QWidget *hint(const QString &text)
{
    return dimLine(text, 13);
}

QPushButton *button(const QString &text, const QString &objectName)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setMinimumHeight(40);
    return b;
}

// With stretch the children keep to the left; without it they share the full width, which the
// narrow layout uses to centre the QR code.
QWidget *row(const QList<QWidget *> &children, bool stretch = true)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    for (QWidget *c : children)
        l->addWidget(c);
    if (stretch)
        l->addStretch();
    return w;
}

// The object name matters beyond styling: rebuild() finds the old scroll area by it to carry the
// scroll position over.
QScrollArea *scroller(QWidget *content, const QString &objectName)
{
    auto *area = new QScrollArea;
    area->setObjectName(objectName);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

// Made-up orders for the preview, built on first use and then shared. The letter in the id keeps
// the two groups apart, such as p29 and r24.
const QList<BoardNumber> &sampleEntries()
{
    static const QList<BoardNumber> entries = [] {
        QList<BoardNumber> out;
        for (int n : {29, 33, 38, 41})
            out.append({QStringLiteral("p%1").arg(n), boost::json::value(n), false});
        for (int n : {24, 31, 35})
            out.append({QStringLiteral("r%1").arg(n), boost::json::value(n), true});
        return out;
    }();
    return entries;
}

} // namespace

PickupBoardSettingsScreen::PickupBoardSettingsScreen(TovuApi api,
                                                     RosterUser user,
                                                     std::shared_ptr<BoardSettingsPrompts> prompts,
                                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PickupBoardSettingsScreen"));
    // Callers may pass their own prompts; the dialogs tied to this screen are the default. The
    // state is a child of the screen and the prompts hold the screen weakly, so there is no
    // ownership cycle.
    if (!prompts)
        prompts = std::make_shared<ScreenPrompts>(this);
    m_state = new BoardSettingsState(std::move(api), std::move(user), std::move(prompts), this);
    QPointer<PickupBoardSettingsScreen> self(this);
    m_state->setShown([self] { return !self.isNull(); });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);

    auto *inner = new QWidget;
    auto *l = new QVBoxLayout(inner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_bar = new QWidget;
    m_body = new QWidget;
    m_footer = new QWidget;
    // The three slots stay for the screen's lifetime and have their content swapped. That lets the
    // footer be renewed alone while a text field in the body keeps its focus.
    for (QWidget *slot : {m_bar, m_body, m_footer}) {
        auto *sl = new QVBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
    }
    l->addWidget(m_bar);
    l->addWidget(m_body, 1);
    l->addWidget(m_footer);
    // The guard reads the state through callbacks when it needs to. It gets no save function while
    // there are no settings or a request is running, which are the cases in which save() would
    // return without doing anything.
    m_guard = new UnsavedGuard(
        UnsavedGuard::Scope::Page,
        [self] { return self ? self->m_state->snapshot() : QVariant(); },
        [self]() -> FormSave {
            if (!self || !self->m_state->settings() || self->m_state->busy())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_state->save();
            };
        },
        inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_guard);
    m_toasts = ToastHost::install(this);

    // The signals are connected before the first rebuild and before load(), whose first changed
    // signal comes at its start.
    connect(m_state, &BoardSettingsState::changed, this, &PickupBoardSettingsScreen::rebuild);
    connect(m_state, &BoardSettingsState::textChanged, this, [this] {
        refreshPreview();
        refreshFooter();
    });
    connect(m_state, &BoardSettingsState::rebased, this, [this] { m_guard->rebaseNow(); });
    rebuild();
    // Loading waits for the event loop, so the constructor has finished by then. Until an answer
    // arrives the rebuild above leaves the spinner on show.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state->load();
    });
}

PickupBoardSettingsScreen::~PickupBoardSettingsScreen() = default;

void PickupBoardSettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        rebuild(); // the window's language is known now
    }
}

void PickupBoardSettingsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Before the first show a language change needs no work, as showEvent() rebuilds in any case.
    if (event->type() == QEvent::LanguageChange && m_started)
        rebuild();
}

void PickupBoardSettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= WideFrom;
    // Rebuilding on each resize would be costly and disturb typing, so it happens when the width
    // crosses WideFrom. With the spinner or an error on show nothing depends on the width; the
    // next rebuild that makes the form measures it afresh.
    if (wide != m_wide && m_state->settings() && !m_state->error())
        rebuild();
}

// Builds the footer anew from the state's flags. There is a save button while the form is on show;
// during a request it has an empty handler. m_save is cleared first, as the button it points to
// goes with the old content.
void PickupBoardSettingsScreen::refreshFooter()
{
    const PickupBoardL &t = pickupBoardL(this);
    QPointer<PickupBoardSettingsScreen> self(this);
    FooterBarOptions options;
    m_save = nullptr;
    if (m_state->settings() && !m_state->error()) {
        const bool busy = m_state->busy();
        m_save = new BarButton(m_state->saved() ? icons::checkCircleOutlined() : icons::check(),
                               busy               ? t.saving
                               : m_state->saved() ? t.saved
                                                  : t.save,
                               {.onPressed = busy ? std::function<void()>() : [self] {
                                   if (self)
                                       self->m_state->save();
                               }});
        m_save->setObjectName(QStringLiteral("boardSave"));
        options.trailing << m_save;
    }
    replaceSlotContent(m_footer,
                       officeFooterBar(
                           [self] {
                               // Through the guard: unsaved edits are asked about first.
                               if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                                   nav->maybeCloseRoute(nav->routeOf(self));
                           },
                           options));
}

// Feeds the present edits into the existing preview. There is none while an error or the spinner
// fills the body, hence the check.
void PickupBoardSettingsScreen::refreshPreview()
{
    if (!m_preview)
        return;
    m_preview->setBoard(m_state->normalised(),
                        m_state->effectiveLogo(),
                        m_state->previewBrand(),
                        sampleEntries(),
                        m_state->flashNumber());
}

// Renders the whole screen from the state. The body is one of three things, tested in this order:
// the error, the spinner while there are no settings, or form and preview. An error hides settings
// that are still held.
void PickupBoardSettingsScreen::rebuild()
{
    const PickupBoardL &t = pickupBoardL(this);
    QPointer<PickupBoardSettingsScreen> self(this);
    replaceSlotContent(m_bar, officeAppBar(t.guestBoard, {officeLockAction(this)}));
    refreshFooter();
    // These point into the body that is about to be replaced, so they are cleared before any of
    // the paths below can return.
    m_preview = nullptr;
    m_fields = {};
    // The scroll places survive the form's rebuild.
    int formScroll = 0;
    int previewScroll = 0;
    // Has to be read while the old body still exists. On a first build, or after an error, nothing
    // is found and the position stays 0.
    if (auto *a = m_body->findChild<QScrollArea *>(QStringLiteral("boardForm")))
        formScroll = a->verticalScrollBar()->value();
    if (auto *a = m_body->findChild<QScrollArea *>(QStringLiteral("boardPreview")))
        previewScroll = a->verticalScrollBar()->value();

    if (const auto &error = m_state->error()) {
        std::function<void()> retry;
        // Trying again cannot grant a permission, so that error comes without a retry button. It
        // is recognised by comparing with the text load() stored.
        if (*error != t.noSettingsAccess)
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        replaceSlotContent(m_body, new OfficeLoadError(*error, retry));
        return;
    }
    if (!m_state->settings()) {
        auto *holder = new QWidget;
        auto *hl = new QVBoxLayout(holder);
        hl->addWidget(new KitSpinner(32, 3, Qt::white), 0, Qt::AlignCenter);
        replaceSlotContent(m_body, holder);
        return;
    }
    // Set before buildForm(), which reads it to choose between its wide and narrow arrangements.
    m_wide = width() >= WideFrom;
    QWidget *form = buildForm();

    auto *previewBox = new QWidget;
    auto *pl = new QVBoxLayout(previewBox);
    pl->setContentsMargins(16, 16, 16, 16);
    pl->setSpacing(12);
    auto *call = button(QStringLiteral("▶ ") + t.showCall, QStringLiteral("boardShowCall"));
    connect(call, &QPushButton::clicked, this, [self] {
        if (self)
            self->m_state->showFlash();
    });
    pl->addWidget(row({label(t.preview, true), call}));
    m_preview = new PickupBoardView;
    m_preview->setObjectName(QStringLiteral("boardPreviewView"));
    auto *frame = new WideFrame(m_preview);
    // The first height from the width the column will have; later widths adjust it.
    const int previewWidth = (m_wide ? width() - (560 + 12) : width()) - 32;
    // In the wide layout at 1200 the preview gets 1200 - 572 - 32 = 596 and a height of 335. The
    // 32 are the box's side margins, and the floor of 160 keeps the height from collapsing in a
    // very narrow window.
    frame->setFixedHeight(frame->heightForWidth(std::max(previewWidth, 160)));
    pl->addWidget(frame);
    pl->addStretch();
    refreshPreview();

    QWidget *content = nullptr;
    // Side by side, form and preview scroll on their own. In a narrow window they share one area
    // with the preview on top; it takes the form's name, so the form's position is the one carried
    // over.
    if (m_wide) {
        content = new QWidget;
        auto *cl = new QHBoxLayout(content);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);
        form->setFixedWidth(560);
        auto *formArea = scroller(form, QStringLiteral("boardForm"));
        // 12 pixels more than the form, which leaves room for the vertical scroll bar beside it.
        formArea->setFixedWidth(560 + 12);
        cl->addWidget(formArea);
        auto *previewArea = scroller(previewBox, QStringLiteral("boardPreview"));
        cl->addWidget(previewArea, 1);
        formArea->verticalScrollBar()->setValue(formScroll);
        previewArea->verticalScrollBar()->setValue(previewScroll);
    } else {
        auto *column = new QWidget;
        auto *cl = new QVBoxLayout(column);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->addWidget(previewBox);
        cl->addWidget(form);
        auto *area = scroller(column, QStringLiteral("boardForm"));
        area->verticalScrollBar()->setValue(formScroll);
        content = area;
    }
    replaceSlotContent(m_body, content);
}

// Needs settings to be present, which rebuild() has checked. The reference taken below is good for
// this call alone: a later edit or load changes the object, so the handlers go through self to the
// state and keep copies of keys and urls.
QWidget *PickupBoardSettingsScreen::buildForm()
{
    const PickupBoardL &t = pickupBoardL(this);
    QPointer<PickupBoardSettingsScreen> self(this);
    BoardSettingsState *state = m_state;
    const boost::json::object &settings = *state->settings();
    const BoardSettings normal = state->normalised();

    // A switch is on unless the setting is a boolean false, so a missing key shows as on.
    const auto switchRow = [&](const QString &title, std::string_view key) {
        const auto it = settings.find(key);
        const bool on = it == settings.end() || !it->value().is_bool() || it->value().get_bool();
        auto *s = new OfficeSwitchRow(title, on);
        s->setObjectName(QStringLiteral("boardSwitch_") + QString::fromLatin1(key));
        const std::string k(key);
        connect(s, &OfficeSwitchRow::switched, this, [self, k](bool value) {
            if (self)
                self->m_state->set(k, value);
        });
        return s;
    };
    const auto dropdown = [&](const QString &title,
                              const QString &name,
                              const OfficeOptions &options,
                              const QVariant &current,
                              std::function<void(const QVariant &)> onChanged) -> QWidget * {
        // A value that is not among the options leaves the picker without a selection, for example
        // flashSeconds of 6 with a list of 2, 3, 4, 5, 7 and 10. The stored value stays until
        // something is picked.
        std::optional<QVariant> selected;
        for (const auto &[v, text] : options)
            if (v == current)
                selected = v;
        auto *picker = new OfficeSearchPicker(selected, options, std::move(onChanged), title);
        picker->setObjectName(name);
        return new OfficeField(title, picker);
    };
    // Stores the choice as a number in the JSON; current has to be an int as well, to compare
    // equal to the options.
    const auto intChoice =
        [&](const QString &title, std::string_view key, const OfficeOptions &options, int current) {
            const std::string k(key);
            return dropdown(title,
                            QStringLiteral("boardChoice_") + QString::fromLatin1(key),
                            options,
                            QVariant(current),
                            [self, k](const QVariant &v) {
                                if (self)
                                    self->m_state->set(k, v.toInt());
                            });
        };
    const auto textField = [&](const QString &title,
                               BoardSettingsState::Text which,
                               const QString &placeholder,
                               const QString &name) {
        auto *field = new FormTextField(placeholder, {.objectName = name});
        // The text is filled in before the handler is connected, so building the form does not
        // report an edit.
        field->setText(state->text(which));
        if (auto *edit = qobject_cast<QLineEdit *>(field->editor()))
            edit->setMaxLength(80);
        // The raw field pointer is usable here because the field is the sender: the connection
        // ends when the field is destroyed.
        connect(field, &FormTextField::textChanged, this, [self, field, which] {
            if (self)
                self->m_state->setText(which, field->text());
        });
        m_fields.append(field);
        return new OfficeField(title, field);
    };
    // The button shows the stored text beside a swatch of it. Black stands in for a missing
    // colour, the same start value that pickColor() uses.
    const auto colorField = [&](const QString &title, std::string_view key) {
        const auto it = settings.find(key);
        const QString stored = it != settings.end() && it->value().is_string()
                                   ? json::qstr(it->value().get_string())
                                   : QStringLiteral("#000000");
        QPixmap swatch(20, 20);
        swatch.fill(boardColor(stored));
        auto *b = button(stored, QStringLiteral("boardColor_") + QString::fromLatin1(key));
        b->setIcon(QIcon(swatch));
        const QString k = QString::fromLatin1(key);
        connect(b, &QPushButton::clicked, this, [self, k] {
            if (self)
                self->m_state->pickColor(k);
        });
        auto *box = new QWidget;
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(4);
        bl->addWidget(label(title));
        bl->addWidget(b);
        return box;
    };

    auto *form = new QWidget;
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(16, 16, 16, 16);
    fl->setSpacing(16);

    // Link for the TV
    QList<QWidget *> link;
    // With a single location, or when the list could not be loaded, there is nothing to choose and
    // the picker is left out.
    if (state->locations().size() > 1) {
        OfficeOptions options;
        for (const BoardLocation &loc : state->locations())
            options.append({loc.id, loc.name});
        link << dropdown(t.location,
                         QStringLiteral("boardLocation"),
                         options,
                         state->shownLocationId(),
                         [self](const QVariant &v) {
                             if (self)
                                 self->m_state->switchLocation(v.toString());
                         });
    }
    auto *linkRow = new LinkRow(icons::television(), std::nullopt, std::nullopt, state->link());
    linkRow->setObjectName(QStringLiteral("boardLinkRow"));
    auto *newLink = button(t.newLink, QStringLiteral("boardNewLink"));
    // Blocked during a request because the answer to a load or save also writes the token.
    newLink->setEnabled(!state->busy());
    connect(newLink, &QPushButton::clicked, this, [self] {
        if (self)
            self->m_state->rotate();
    });
    auto *qr = new QrView(state->link(), 132);
    qr->setObjectName(QStringLiteral("boardQr"));
    auto *linkBox = new QWidget;
    auto *ll = new QVBoxLayout(linkBox);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(linkRow);
    ll->addWidget(newLink, 0, Qt::AlignLeft);
    // The QR code stands beside the link from a width of 452, the 420 needed plus the card
    // column's margins of 16 on each side, and below it otherwise.
    if (m_wide || width() >= 420 + 32) {
        auto *qrRow = new QWidget;
        auto *ql = new QHBoxLayout(qrRow);
        ql->setContentsMargins(0, 0, 0, 0);
        ql->setSpacing(12);
        ql->addWidget(qr, 0, Qt::AlignTop);
        ql->addWidget(linkBox, 1);
        link << qrRow;
    } else {
        link << linkBox;
        link << row({qr}, false);
        link.last()->layout()->setAlignment(qr, Qt::AlignHCenter);
    }
    link << hint(t.linkForTvHelp);
    fl->addWidget(new OfficeFormCard(t.linkForTv, link));

    // Look
    QList<QWidget *> look;
    look << switchRow(t.showLogo, "showLogo");
    // Flipping the switch above causes a rebuild, and the logo controls appear or vanish with it.
    if (normal.showLogo) {
        look << label(t.boardLogo);
        QList<QWidget *> logoRow;
        if (const auto logo = state->effectiveLogo())
            logoRow << new LogoThumb(*logo);
        auto *upload = button(state->uploading() ? t.uploading : t.uploadLogo,
                              QStringLiteral("boardUploadLogo"));
        // One flag covers logo and sound uploads, so while either runs both buttons are disabled.
        upload->setEnabled(!state->uploading());
        connect(upload, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_state->uploadLogo();
        });
        logoRow << upload;
        // Tests the board's own logo, not the effective one: an organisation logo may be showing
        // in the thumbnail, but it cannot be removed from here.
        const auto own = settings.find("logoUrl");
        if (own != settings.end() && own->value().is_string()
            && !own->value().get_string().empty()) {
            auto *remove = button(t.removeLogo, QStringLiteral("boardRemoveLogo"));
            connect(remove, &QPushButton::clicked, this, [self] {
                if (self)
                    self->m_state->set("logoUrl", nullptr);
            });
            logoRow << remove;
        }
        look << row(logoRow) << hint(t.boardLogoEmpty);
    }
    // The placeholder names what the preview shows for an empty text, the organisation's name, or
    // a general word when that is empty too.
    look << textField(t.bottomBarText,
                      BoardSettingsState::Text::Brand,
                      state->orgName().isEmpty() ? t.venueName : state->orgName(),
                      QStringLiteral("boardBrandText"));
    look << textField(t.preparingTitle,
                      BoardSettingsState::Text::Cooking,
                      QString(),
                      QStringLiteral("boardCookingTitle"));
    look << textField(t.readyTitle,
                      BoardSettingsState::Text::Ready,
                      QString(),
                      QStringLiteral("boardReadyTitle"));
    look << switchRow(t.showPreparingColumn, "showCooking");
    {
        auto *colors = new QWidget;
        auto *grid = new QGridLayout(colors);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(12);
        // Four colours in one row from a width of 512, else two rows of two. With two per row the
        // fourth, index 3, lands in row 1, column 1.
        const int perRow = (m_wide || width() >= 480 + 32) ? 4 : 2;
        const std::pair<QString, std::string_view> keys[] = {{t.background, "background"},
                                                             {t.bottomBar, "brandColor"},
                                                             {t.preparing, "cookingColor"},
                                                             {t.ready, "readyColor"}};
        int i = 0;
        for (const auto &[title, key] : keys) {
            grid->addWidget(colorField(title, key), i / perRow, i % perRow);
            ++i;
        }
        look << colors;
    }
    look << intChoice(t.orderNumber,
                      "numberDigits",
                      {{0, t.numberAsIs}, {3, t.threeDigits}, {4, t.fourDigits}},
                      normal.numberDigits);
    fl->addWidget(new OfficeFormCard(t.look, look));

    // When an order is ready
    QList<QWidget *> ready;
    ready << switchRow(t.showNumberFullScreen, "flash");
    // The duration has no use while the full-screen number is off, so its picker is left out; the
    // stored value is kept.
    if (normal.flash) {
        OfficeOptions seconds;
        for (int s : {2, 3, 4, 5, 7, 10})
            seconds.append({s, QString::number(s)});
        ready << intChoice(t.holdForSeconds, "flashSeconds", seconds, normal.flashSeconds);
    }
    {
        // The first part of each pair is the value stored in the settings and the second its
        // label. "custom" and "none" are also compared by name elsewhere in the code, so they
        // cannot be renamed here alone.
        const OfficeOptions sounds = {{QStringLiteral("chime"), t.soundChime},
                                      {QStringLiteral("bell"), t.soundDingDong},
                                      {QStringLiteral("rising"), t.soundRisingChime},
                                      {QStringLiteral("fanfare"), t.soundFanfare},
                                      {QStringLiteral("notify"), t.soundNotification},
                                      {QStringLiteral("custom"), t.soundOwnFile},
                                      {QStringLiteral("none"), t.noSound}};
        // Goes to chooseSound() rather than set(), because "custom" may first need an upload and a
        // choice is played at once.
        QWidget *field = dropdown(t.sound,
                                  QStringLiteral("boardChoice_sound"),
                                  sounds,
                                  normal.sound,
                                  [self](const QVariant &v) {
                                      if (self)
                                          self->m_state->chooseSound(v.toString());
                                  });
        auto *play = button(QStringLiteral("▶ ") + t.play, QStringLiteral("boardPlay"));
        play->setEnabled(normal.sound != QLatin1String("none"));
        connect(play, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_state->play();
        });
        auto *soundRow = new QWidget;
        auto *sl = new QHBoxLayout(soundRow);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(12);
        sl->addWidget(field, 1);
        sl->addWidget(play, 0, Qt::AlignBottom);
        ready << soundRow;
    }
    auto *uploadSound
        = button(QStringLiteral("⬆ ") + (state->uploading() ? t.uploading : t.uploadSound),
                 QStringLiteral("boardUploadSound"));
    uploadSound->setEnabled(!state->uploading());
    connect(uploadSound, &QPushButton::clicked, this, [self] {
        if (self)
            self->m_state->uploadSound();
    });
    ready << row({uploadSound}) << hint(t.soundFileHint);
    const QList<BoardSound> library = state->library();
    if (!library.isEmpty()) {
        ready << label(t.mySounds, true);
        // A library entry counts as selected when the sound is "custom" and the url matches. After
        // a change to a built-in sound the url may still be stored, and the url alone would mark
        // the wrong row.
        const bool custom = normal.sound == QLatin1String("custom");
        const QString selected = normal.soundUrl.value_or(QString());
        for (const BoardSound &s : library) {
            const bool on = custom && selected == s.url;
            auto *pick = button((on ? QStringLiteral("● ") : QStringLiteral("○ ")) + s.name,
                                QStringLiteral("boardLibraryPick"));
            pick->setFlat(true);
            pick->setStyleSheet(QStringLiteral("text-align:left;color:white;"));
            // The handlers outlive the loop and the local list, so they capture their own copy of
            // the url.
            const QString url = s.url;
            connect(pick, &QPushButton::clicked, this, [self, url] {
                if (self)
                    self->m_state->pickLibrarySound(url);
            });
            auto *playOne = button(QStringLiteral("▶"), QStringLiteral("boardLibraryPlay"));
            playOne->setToolTip(t.play);
            connect(playOne, &QPushButton::clicked, this, [self, url] {
                if (!self)
                    return;
                // Works on a copy of the settings, so listening to an entry neither selects it nor
                // counts as an unsaved edit.
                BoardSettings one = self->m_state->normalised();
                one.sound = QStringLiteral("custom");
                one.soundUrl = url;
                self->m_state->play(one);
            });
            auto *remove = button(QStringLiteral("✕"), QStringLiteral("boardLibraryDelete"));
            remove->setToolTip(t.deleteSound);
            connect(remove, &QPushButton::clicked, this, [self, url] {
                if (self)
                    self->m_state->deleteLibrarySound(url);
            });
            auto *r = new QWidget;
            auto *rl = new QHBoxLayout(r);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->addWidget(pick, 1);
            rl->addWidget(playOne);
            rl->addWidget(remove);
            ready << r;
        }
    }
    {
        OfficeOptions minutes;
        for (int m : {3, 5, 10, 15, 30})
            minutes.append({m, QString::number(m) + u' ' + t.minutes});
        // 0 stands for no time limit: the number then stays until the order is handed out.
        minutes.append({0, t.onlyWhenHandedOut});
        ready << intChoice(
            t.removeReadyNumberAfter, "autoHideMinutes", minutes, normal.autoHideMinutes);
    }
    ready << hint(t.boardHelp);
    fl->addWidget(new OfficeFormCard(t.whenOrderReady, ready));
    fl->addStretch();
    return form;
}

QStringList PickupBoardSettingsScreen::shownTexts() const
{
    return shownOfficeTexts(this);
}

} // namespace tovu
