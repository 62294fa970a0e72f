/*
 * Builds the page that creates or edits a staff member and sends the result to the server.
 * StaffFormState holds the texts, position and locations, seeded from the record, and turns them
 * into the request body. StaffFormBody draws fields from that state and writes edits back; the
 * state's changed signal then returns to the body, which updates the error line and the Save
 * button and schedules a rebuild if the need for a password differs. makeStaffForm() ties both to
 * the page, whose save callback awaits the state's save() and closes the route only on success.
 */
#include "staff_form.h"

#include "api_base.h"
#include "api_json.h"
#include "api_office.h"
#include "flow_layout.h"
#include "format.h"
#include "i18n/staff_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_form.h"
#include "office_list_page.h"
#include "staff_records.h"
#include "theme.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tovu {

Q_LOGGING_CATEGORY(lcStaffForm, "tovu.office.staff")

namespace {

// These keys load the texts in the constructor, while the rest of the code reads and writes them
// through literals such as text("pin"), so both spellings must change together.
const QString NameKey = QStringLiteral("name");
const QString PhoneKey = QStringLiteral("phone");
const QString PinKey = QStringLiteral("pin");
const QString PercentKey = QStringLiteral("salesPercent");
const QString RateKey = QStringLiteral("hourlyRate");
const QString PasswordKey = QStringLiteral("password");

// Gives a pointer into the object, or null when the key is absent, so it is valid only while the
// object lives and is not changed.
const boost::json::value *member(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

bool isFourDigits(const QString &pin)
{
    // Anchored at both ends, so "123" and "12345" fail, and limited to the digits 0 to 9. Static,
    // so the pattern is built once.
    static const QRegularExpression four(QStringLiteral("^[0-9]{4}$"));
    return four.match(pin).hasMatch();
}

boost::json::value numberOrNull(std::optional<double> n)
{
    // JSON has no notation for infinity or NaN, so those go out as null, like a missing number.
    if (!n || !std::isfinite(*n))
        return nullptr;
    return *n;
}

} // namespace

QString staffRateText(const boost::json::value *rate)
{
    const std::optional<double> n = json::finiteNumber(rate);
    // Zero opens as an empty field, the same as no rate; 1500.5 opens as "1 500.5".
    if (!n || *n == 0)
        return QString();
    return formatGroupedDecimal(*n, u" ");
}

QString staffPercentText(const boost::json::value *percent)
{
    const std::optional<double> n = json::finiteNumber(percent);
    // Only a missing or unusable number gives an empty field. Unlike the rate, 0 stays visible, so
    // a commission of zero can be told from none and is sent back as 0.
    if (!n)
        return QString();
    return json::toText(boost::json::value(*n));
}

// ---- state --------------------------------------------------------------------------------------

StaffFormState::StaffFormState(StaffFormArgs args, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_texts(new OfficeFormState(this))
{
    QVariantMap values;
    // Read from m_args because args has already been moved from. A new member gets an empty
    // object, so the same lookups serve both cases; the local copy keeps the pointers from
    // member() valid until the constructor ends.
    const boost::json::object record = m_args.member.value_or(boost::json::object());
    values.insert(NameKey, staff_records::text(record, "name"));
    values.insert(PhoneKey, staff_records::text(record, "phone"));
    // The stored PIN stays in the record: the field starts empty.
    values.insert(PinKey, QString());
    values.insert(PercentKey, staffPercentText(member(record, "salesPercent")));
    values.insert(RateKey, staffRateText(member(record, "hourlyRate")));
    values.insert(PasswordKey, QString());
    m_texts->load(values);
    // Anything but a string leaves the position unset, which is sent as null.
    if (const boost::json::value *id = member(record, "positionId"); id && id->is_string())
        m_positionId = json::qstr(id->as_string());
    // Keeps the record's order but drops entries that are not strings and repeated ids: "a", "b",
    // "a" becomes "a", "b".
    if (const boost::json::value *ids = member(record, "locationIds"); ids && ids->is_array())
        for (const boost::json::value &id : ids->as_array())
            if (id.is_string() && !m_locationIds.contains(json::qstr(id.as_string())))
                m_locationIds << json::qstr(id.as_string());
    // Connected after the load, so that filling in the first values is not passed on as a change.
    connect(m_texts, &OfficeFormState::changed, this, &StaffFormState::changed);
}

QString StaffFormState::text(const char *key) const
{
    return m_texts->text(QString::fromLatin1(key));
}

void StaffFormState::setText(const char *key, const QString &text)
{
    m_texts->setValue(QString::fromLatin1(key), text);
}

void StaffFormState::setPositionId(std::optional<QString> id)
{
    // Choosing the same position again emits nothing, so listeners hear only of real changes.
    if (id == m_positionId)
        return;
    m_positionId = std::move(id);
    emit changed();
}

void StaffFormState::setLocation(const QString &id, bool on)
{
    // A chip reporting the state already held is ignored; this also keeps an id from being added
    // twice.
    if (on == m_locationIds.contains(id))
        return;
    if (on)
        m_locationIds << id;
    else
        m_locationIds.removeAll(id);
    emit changed();
}

bool StaffFormState::positionListed() const
{
    if (!m_positionId)
        return false;
    // An id that is missing from the positions stays in m_positionId and is still sent; only the
    // drop-down falls back to its first entry.
    for (const boost::json::value &p : m_args.positions)
        if (p.is_object() && staff_records::text(p.as_object(), "id") == *m_positionId)
            return true;
    return false;
}

bool StaffFormState::needsPassword() const
{
    if (!m_positionId)
        return false;
    // The first entry with the chosen id decides by its baseRole. An unset position, or one not in
    // the list, needs no password.
    for (const boost::json::value &p : m_args.positions) {
        if (!p.is_object() || staff_records::text(p.as_object(), "id") != *m_positionId)
            continue;
        const QString base = staff_records::text(p.as_object(), "baseRole");
        return base == u"owner" || base == u"admin";
    }
    return false;
}

QString StaffFormState::pinToSend() const
{
    const QString typed = text("pin").trimmed();
    // A new member has no record to fall back on, so an empty entry is returned as it is and
    // valid() rejects it. This test also guards the dereference of the member below. With "1234"
    // stored, an empty field gives "1234", while a typed " 56 " gives "56", which is not valid.
    if (!typed.isEmpty() || isNew())
        return typed;
    return staff_records::text(*m_args.member, "pinCode").trimmed();
}

bool StaffFormState::valid() const
{
    // Checks the PIN to be sent, not the field, so an existing member with a four-digit stored PIN
    // can be saved with the field empty.
    return !text("name").trimmed().isEmpty() && !text("phone").trimmed().isEmpty()
           && isFourDigits(pinToSend());
}

boost::json::object StaffFormState::buildFields() const
{
    boost::json::object f;
    f["name"] = json::jstr(text("name").trimmed());
    f["phone"] = json::jstr(text("phone").trimmed());
    f["pinCode"] = json::jstr(pinToSend());
    f["positionId"] = m_positionId ? boost::json::value(json::jstr(*m_positionId))
                                   : boost::json::value(nullptr);
    const QString percent = text("salesPercent").trimmed();
    bool ok = false;
    // Read in the C locale, so the point is the decimal sign on every device: "7.5" is sent as
    // 7.5. Empty text, or text that is not a number, is sent as null.
    const double p = QLocale::c().toDouble(percent, &ok);
    f["salesPercent"] = ok ? numberOrNull(p) : boost::json::value(nullptr);
    f["hourlyRate"] = numberOrNull(parseQtyInput(text("hourlyRate")));
    // Sent whether or not the field is shown now: it was typed for this member.
    if (const QString password = text("password"); !password.isEmpty())
        f["password"] = json::jstr(password);
    boost::json::array ids;
    for (const QString &id : m_locationIds)
        ids.push_back(json::jstr(id));
    f["locationIds"] = std::move(ids);
    return f;
}

QCoro::Task<bool> StaffFormState::save(QString noConnection)
{
    // A second call while one is running, or with invalid values, returns false without sending
    // anything or touching the error.
    if (m_saving || !valid())
        co_return false;
    // The page may close and destroy this object during the request, so the pointer is tested
    // before any member is used again.
    QPointer<StaffFormState> self(this);
    m_saving = true;
    m_error.clear();
    emit changed();
    // Copied into the coroutine, so the request does not depend on m_args outliving the wait.
    const TovuApi api = m_args.api;
    const QString userId = m_args.userId;
    boost::json::object fields;
    // The id goes in first because the JSON object keeps insertion order; a new member is sent
    // without one.
    if (m_args.member)
        fields["id"] = json::jstr(staff_records::text(*m_args.member, "id"));
    for (const auto &kv : buildFields())
        fields[kv.key()] = kv.value();
    const bool created = isNew();
    // The exception is kept rather than handled in the catch block, so that one check of self
    // covers both success and failure before members are touched.
    std::exception_ptr failure;
    try {
        if (created)
            co_await api.createStaff(std::move(fields), userId);
        else
            co_await api.updateStaff(std::move(fields), userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reports false even if the server took the member: with the form gone there is no page left
    // to close.
    if (!self)
        co_return false;
    if (!failure)
        co_return true; // the page closes; saving stays set
    // Cleared before changed() is emitted, so that listeners asking canSave find the form ready
    // for another try with its values intact.
    m_saving = false;
    m_error = officeErrorText(failure, noConnection);
    qCInfo(lcStaffForm) << "staff member not saved";
    emit changed();
    co_return false;
}

// ---- page ---------------------------------------------------------------------------------------

namespace {

QLineEdit *textField(StaffFormState *s, const char *key, const QString &hint, const char *name)
{
    // The text is set before the signal is connected, so building a field does not write to the
    // state. The key is captured as a bare pointer and must outlive the field, as a string literal
    // does.
    auto *field = new QLineEdit(s->text(key));
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    QPointer<StaffFormState> state(s);
    QObject::connect(field, &QLineEdit::textChanged, field, [state, key](const QString &text) {
        if (state)
            state->setText(key, text);
    });
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

KitText *caption(const QString &text, const char *name)
{
    auto *c = new KitText(text, 12, rgba(palette::OfficeSecondary));
    c->setObjectName(QString::fromLatin1(name));
    c->setWrap(true);
    c->setMaxLines(0);
    return c;
}

// The page's body, built again from the state when what it shows changes (the position, the
// language); what was typed lives in the state.
class StaffFormBody final : public OfficeFormBody
{
public:
    // The page slot is still empty when rebuild() runs here, so follow() skips the Save button;
    // makeStaffForm() refreshes it once the page exists.
    StaffFormBody(StaffFormState *state, std::shared_ptr<QPointer<OfficeFormPage>> page)
        : m_state(state)
        , m_page(std::move(page))
    {
        setObjectName(QStringLiteral("staffFormBody"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(12);
        m_error = new KitText(QString(), 14, rgba(palette::Red));
        m_error->setObjectName(QStringLiteral("staffFormError"));
        m_error->setWrap(true);
        m_error->setMaxLines(0);
        m_error->hide();
        l->addWidget(m_error);
        connect(state, &StaffFormState::changed, this, [this] { follow(); });
        rebuild();
    }

private:
    // Typing only follows Save and the error line; a change of what is shown builds again.
    void follow()
    {
        m_error->setText(m_state->error());
        m_error->setVisible(!m_state->error().isEmpty());
        // Compares with what the last rebuild showed. Typing a name leaves both sides equal, so
        // the field being typed in is not replaced.
        if (m_state->needsPassword() != m_shownPassword)
            scheduleRebuild();
        if (*m_page)
            (*m_page)->refreshSave();
    }

    QWidget *positionField()
    {
        const StaffL &t = staffL(this);
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("staffPosition"));
        // Carries an invalid QVariant as its id, which the handler below turns into no position.
        combo->addItem(t.noPosition, QVariant());
        for (const boost::json::value &p : m_state->args().positions)
            if (p.is_object())
                combo->addItem(staff_records::text(p.as_object(), "name"),
                               staff_records::text(p.as_object(), "id"));
        int shown = 0;
        if (m_state->positionListed())
            shown = combo->findData(*m_state->positionId());
        // findData() gives -1 when nothing matches; that becomes 0, the "no position" entry.
        combo->setCurrentIndex(std::max(shown, 0));
        QPointer<StaffFormState> state(m_state);
        // activated fires only when the user picks an entry, so setting the index during a rebuild
        // leaves the stored position alone.
        connect(combo, &QComboBox::activated, combo, [state, combo](int index) {
            if (!state)
                return;
            const QVariant id = combo->itemData(index);
            state->setPositionId(id.isValid() ? std::optional<QString>(id.toString())
                                              : std::nullopt);
        });
        return new OfficeField(t.position, combo);
    }

    QWidget *locationsField()
    {
        const StaffL &t = staffL(this);
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        v->addWidget(caption(t.worksAtEveryLocation, "staffLocationsCaption"));
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(8, chips);
        QPointer<StaffFormState> state(m_state);
        for (const boost::json::value &loc : m_state->args().locations) {
            if (!loc.is_object())
                continue;
            const QString id = staff_records::text(loc.as_object(), "id");
            auto *chip = new OfficeFilterChip(staff_records::text(loc.as_object(), "name"),
                                              m_state->locationIds().contains(id));
            chip->setObjectName(QStringLiteral("staffLocation"));
            // Captures the id by value and the state through a guarded pointer, so the chip relies
            // on neither the loop's variables nor the state's lifetime.
            connect(chip, &OfficeFilterChip::selectionChanged, chip, [state, id](bool on) {
                if (state)
                    state->setLocation(id, on);
            });
            flow->addWidget(chip);
        }
        v->addWidget(chips);
        return new OfficeField(t.locations, box);
    }

    QWidget *passwordField()
    {
        const StaffL &t = staffL(this);
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        QString hint = t.leaveBlankToKeep;
        // A new member's hint names the host of the API address in place of {domain}; an existing
        // member's says that a blank field keeps the password.
        if (m_state->isNew())
            hint = QString(t.passwordHint)
                       .replace(QStringLiteral("{domain}"), QUrl(apiBase()).host());
        v->addWidget(caption(hint, "staffPasswordCaption"));
        QLineEdit *field = textField(m_state, "password", QString(), "staffPassword");
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
                                   | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        v->addWidget(field);
        return new OfficeField(t.password, box);
    }

    void rebuild() override
    {
        const StaffL &t = staffL(this);
        StaffFormState *s = m_state;
        QList<QWidget *> left;
        QLineEdit *name = textField(s, "name", QString(), "staffName");
        left << new OfficeField(t.name, name);
        QLineEdit *phone = textField(s, "phone", QString(), "staffPhone");
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        left << new OfficeField(t.phone, phone);
        // An existing member's PIN is not shown: an empty field keeps it.
        QLineEdit *pin
            = textField(s, "pin", s->isNew() ? t.fourDigits : t.leaveBlankToKeep, "staffPin");
        pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
        pin->setEchoMode(QLineEdit::Password); // a PIN is a secret, also while typed
        left << new OfficeField(t.pin, pin);
        left << positionField();

        QList<QWidget *> right;
        // With one location or none there is nothing to choose, so the chips are left out; the ids
        // held in the state are still sent.
        if (s->args().locations.size() > 1)
            right << locationsField();
        QLineEdit *percent = textField(s, "salesPercent", t.optional, "staffCommission");
        percent->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        right << new OfficeField(t.commissionPercent, percent);
        QLineEdit *rate = textField(s, "hourlyRate", t.hourlyRateOptional, "staffRate");
        rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        rate->setValidator(new GroupedDecimalInputFormatter(2, rate));
        right << new OfficeField(t.hourlyRate, rate);
        // Recorded before the follow() at the end, which would otherwise see a difference and
        // schedule another rebuild.
        m_shownPassword = s->needsPassword();
        if (m_shownPassword)
            right << passwordField();

        replaceContent(new OfficeFormColumns(left, right));
        // Focus goes to the name once, for a new member only, so later rebuilds do not pull it
        // from another field. The timer waits for the event loop, and with the field as its
        // context it is dropped if the field is destroyed first.
        if (s->isNew() && !m_focused) {
            m_focused = true;
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
        }
        relabelPage(*m_page, t.save, QString(), t.cancel);
        follow();
    }

    StaffFormState *m_state;
    std::shared_ptr<QPointer<OfficeFormPage>> m_page;
    KitText *m_error = nullptr;
    bool m_shownPassword = false;
    bool m_focused = false;
};

} // namespace

OfficeFormPage *makeStaffForm(StaffFormArgs args)
{
    // The page is made after its body: the body reaches it through this slot.
    auto slot = std::make_shared<QPointer<OfficeFormPage>>();
    auto *state = new StaffFormState(std::move(args));
    auto *body = new StaffFormBody(state, slot);
    // The body needs the state in its constructor, so ownership is handed over afterwards. The
    // state then dies with the body, and staffFormState() can find it among the page's
    // descendants.
    state->setParent(body);
    const StaffL &t = staffL(body);
    QPointer<StaffFormState> guarded(state);
    OfficeFormPageOptions o;
    o.title = state->args().title;
    o.body = body;
    // The snapshot is the body a save would send, so edits that do not alter it, such as a
    // trailing space in the name or retyping the stored PIN, do not count as changes.
    o.snapshot = [guarded] {
        return guarded ? officeSnapshotOf(guarded->buildFields()) : QVariant();
    };
    o.saveLabel = t.save;
    o.canSave = [guarded] {
        return guarded && guarded->valid() && !guarded->saving();
    };
    o.onSave = [guarded, slot]() -> QCoro::Task<void> {
        // Copied to a local because a coroutine lambda's captures live in the lambda object, not
        // in the coroutine. After the wait only locals are used, and page is null if the page has
        // been destroyed.
        QPointer<OfficeFormPage> page = *slot;
        if (!guarded || !page)
            co_return;
        const QString noConnection = staffL(page).noConnection;
        const bool saved = co_await guarded->save(noConnection);
        if (saved && page)
            if (Navigator *nav = Navigator::of(page))
                nav->closeRoute(page, std::any(true));
    };
    o.backLabel = t.cancel;
    o.maxWidth = 1000;
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(QStringLiteral("staffForm"));
    *slot = page;
    page->refreshSave();
    return page;
}

StaffFormState *staffFormState(OfficeFormPage *page)
{
    // Finds the state through the ownership set in makeStaffForm(); null for a null page.
    return page ? page->findChild<StaffFormState *>() : nullptr;
}

} // namespace tovu
