/*
 * Shows the list of staff positions and the form that creates, edits or deletes one.
 * PositionsScreen hands the list a loader and an edit coroutine; the loader also puts the known
 * permission keys beside the rows, and the form draws its tick boxes from them. The form itself
 * sends nothing: it edits a PositionFormState and closes its route with a PositionResult, and the
 * edit coroutine turns that result into the create, update or delete call. Body and page need each
 * other, so they share a slot that is null until makePositionForm has built the page.
 */
#include "positions_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "flow_layout.h"
#include "i18n/positions_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "staff_records.h"
#include "theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcPositions, "tovu.office.positions")

namespace {

const QString NameKey = QStringLiteral("name");

using staff_records::text;
using staff_records::texts;

// Keeps the list's order; an empty list gives an empty array, so the field is still sent.
boost::json::array jsonTexts(const QStringList &texts)
{
    boost::json::array out;
    for (const QString &t : texts)
        out.push_back(json::jstr(t));
    return out;
}

// Turning on a key already there changes nothing, and turning one off removes every copy of it. A
// new key goes to the end: office turned off and on again in [office, till] gives [till, office].
void toggle(QStringList &list, const QString &key, bool on)
{
    if (on && !list.contains(key))
        list << key;
    else if (!on)
        list.removeAll(key);
}

} // namespace

// The order of the chips in the form. The keys go to the server as they stand; only accessLabel
// turns them into words, so a key added here needs its label there.
QStringList positionAccessTypes()
{
    return {QStringLiteral("office"),
            QStringLiteral("till"),
            QStringLiteral("kds"),
            QStringLiteral("waiter")};
}

// A key without a label shows itself, so a position with an unfamiliar access type still reads in
// the list.
QString accessLabel(const PositionsL &t, const QString &key)
{
    if (key == u"office")
        return t.office;
    if (key == u"till")
        return t.till;
    if (key == u"kds")
        return t.kds;
    if (key == u"waiter")
        return t.waiter;
    return key;
}

// The first pair with the key wins; a key without a label is shown raw, so the form can still
// offer it.
QString permissionLabel(const PositionsL &t, const QString &key)
{
    for (const auto &[k, label] : t.permissionLabels)
        if (k == key)
            return label;
    return key;
}

QString positionSubline(const PositionsL &t, const boost::json::object &position)
{
    QStringList labels;
    for (const QString &key : texts(position, "accessTypes"))
        labels << accessLabel(t, key);
    // The count is the size of the raw array; an absent field or one that isn't an array counts as
    // 0. With two access types and three permissions the line is both labels joined by a comma,
    // the dot, then the count text with 3 in it.
    const auto it = position.find("permissions");
    const qsizetype count = it != position.end() && it->value().is_array()
                                ? qsizetype(it->value().as_array().size())
                                : 0;
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" · ")
           + QString(t.permissionCount).replace(QStringLiteral("{count}"), QString::number(count));
}

// ---- form state -----------------------------------------------------------------------------

PositionFormState::PositionFormState(std::optional<boost::json::object> position,
                                     QStringList permissionKeys,
                                     QObject *parent)
    : QObject(parent)
    , m_position(std::move(position))
    , m_permissionKeys(std::move(permissionKeys))
    , m_texts(new OfficeFormState(this))
{
    // A new position reads from an empty record, so both cases take the same path below.
    const boost::json::object record = m_position.value_or(boost::json::object());
    m_texts->load({{NameKey, text(record, "name")}});
    // Keys the form has no chip or tick box for stay in these lists too, and fields() sends them
    // back unchanged on save.
    m_access = staff_records::texts(record, "accessTypes");
    m_permissions = staff_records::texts(record, "permissions");
    // Connected after the load, so filling in the first values isn't passed on as a change.
    connect(m_texts, &OfficeFormState::changed, this, &PositionFormState::changed);
}

QString PositionFormState::name() const
{
    return m_texts->text(NameKey);
}

// Emits nothing itself: a change of the name reaches changed() through the connection made in the
// constructor.
void PositionFormState::setName(const QString &name)
{
    m_texts->setValue(NameKey, name);
}

// Emits even when the key was already in the wanted state; listeners only refresh what they show.
void PositionFormState::setAccess(const QString &key, bool on)
{
    toggle(m_access, key, on);
    emit changed();
}

void PositionFormState::setPermission(const QString &key, bool on)
{
    toggle(m_permissions, key, on);
    emit changed();
}

// A name of spaces counts as empty. Permissions may be empty, but at least one access type is
// needed.
bool PositionFormState::canSave() const
{
    return !name().trimmed().isEmpty() && !m_access.isEmpty();
}

// Waits for a name, so a fresh form doesn't open with a red note: a blank name gives false, "Cook"
// without access gives true, and "Cook" with one access type gives false again.
bool PositionFormState::showsAccessNote() const
{
    return !name().trimmed().isEmpty() && m_access.isEmpty();
}

// Carries no id, since a new position has none; the edit coroutine adds it for an update.
boost::json::object PositionFormState::fields() const
{
    boost::json::object f;
    f["name"] = json::jstr(name().trimmed());
    f["accessTypes"] = jsonTexts(m_access);
    f["permissions"] = jsonTexts(m_permissions);
    return f;
}

// ---- form page ------------------------------------------------------------------------------

namespace {

// The page's body, built again on a language change; what was chosen lives in the state.
class PositionFormBody final : public OfficeFormBody
{
public:
    // The page takes this body in its options, so it can't exist yet: the slot is still null
    // during the rebuild() here and is read anew at each use.
    PositionFormBody(PositionFormState *state, std::shared_ptr<QPointer<OfficeFormPage>> page)
        : m_state(state)
        , m_page(std::move(page))
    {
        setObjectName(QStringLiteral("positionFormBody"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        connect(state, &PositionFormState::changed, this, [this] { follow(); });
        rebuild();
    }

private:
    // Brings the note and the Save button in line with the state. Runs on each change and at the
    // end of each rebuild; the first time there is no page yet, so only the note is set.
    void follow()
    {
        if (m_note)
            m_note->setVisible(m_state->showsAccessNote());
        if (*m_page)
            (*m_page)->refreshSave();
    }

    QWidget *accessField()
    {
        const PositionsL &t = positionsL(this);
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(8, chips);
        // The handlers hold a guarded pointer, so a signal that comes once the state is gone does
        // nothing.
        QPointer<PositionFormState> state(m_state);
        for (const QString &key : positionAccessTypes()) {
            // The selection comes from the state, which is how a choice survives a rebuild.
            auto *chip = new OfficeFilterChip(accessLabel(t, key), m_state->access().contains(key));
            chip->setObjectName(QStringLiteral("positionAccess-") + key);
            connect(chip, &OfficeFilterChip::selectionChanged, chip, [state, key](bool on) {
                if (state)
                    state->setAccess(key, on);
            });
            flow->addWidget(chip);
        }
        v->addWidget(chips);
        // Replaces the pointer to the previous build's note. Its visibility is set by follow(),
        // which rebuild() calls last.
        m_note = new KitText(t.chooseAccessType, 12, rgba(palette::Red));
        m_note->setObjectName(QStringLiteral("positionAccessNote"));
        m_note->setWrap(true);
        v->addWidget(m_note);
        return new OfficeField(t.screenAccess, box);
    }

    QWidget *permissionsField()
    {
        const PositionsL &t = positionsL(this);
        auto *frame = new QFrame;
        // The style sheet's selector uses this name to keep the border to this frame; the two must
        // change together.
        frame->setObjectName(QStringLiteral("positionPermissions"));
        // The office look leaves tick boxes in the system's colours: dark text on the dark card.
        // A ticked box is filled with the accent.
        frame->setStyleSheet(
            QStringLiteral(
                "QFrame#positionPermissions { border: 1px solid %1; border-radius: 10px; }"
                " QCheckBox { color: %2; spacing: 8px; }"
                " QCheckBox::indicator { width: 14px; height: 14px; border-radius: 4px;"
                " border: 1px solid %3; background: transparent; }"
                " QCheckBox::indicator:checked { background: %4; border-color: %4; }")
                .arg(rgba(palette::OfficeBorder).name(),
                     rgba(palette::OfficeText).name(),
                     rgba(palette::OfficeSecondary).name(),
                     rgba(palette::AccentBlue).name()));
        auto *v = new QVBoxLayout(frame);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(2);
        QPointer<PositionFormState> state(m_state);
        for (const QString &key : m_state->permissionKeys()) {
            auto *tick = new QCheckBox(permissionLabel(t, key));
            tick->setObjectName(QStringLiteral("permission-") + key);
            // Set before the connection below, so showing the stored choice isn't taken for a
            // change by the user.
            tick->setChecked(m_state->permissions().contains(key));
            connect(tick, &QCheckBox::toggled, tick, [state, key](bool on) {
                if (state)
                    state->setPermission(key, on);
            });
            v->addWidget(tick);
        }
        return new OfficeField(t.permissions, frame);
    }

    void rebuild() override
    {
        const PositionsL &t = positionsL(this);
        PositionFormState *s = m_state;
        auto *name = new QLineEdit(s->name());
        name->setObjectName(QStringLiteral("positionName"));
        QPointer<PositionFormState> state(s);
        connect(name, &QLineEdit::textChanged, name, [state](const QString &text) {
            if (state)
                state->setName(text);
        });
        // Clearing the field emits textChanged, so the state loses the name along with it.
        clearFieldSuffix(name, [name] { name->clear(); });
        QList<QWidget *> left{new OfficeField(t.positionName, name), accessField()};
        QList<QWidget *> right{permissionsField()};
        replaceContent(new OfficeFormColumns(left, right));
        // Only the first build of a new position's form takes the focus; a rebuild on a language
        // change leaves it alone. The zero timer waits for the event loop, as the page isn't built
        // around the body yet, and with the field as its context it is dropped if the field is
        // deleted first.
        if (s->isNew() && !m_focused) {
            m_focused = true;
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
        }
        // The button labels belong to the page, outside the content replaced above, so they are
        // passed on separately.
        relabelPage(*m_page, t.save, t.deleteButton, t.cancel);
        follow();
    }

    PositionFormState *m_state;
    std::shared_ptr<QPointer<OfficeFormPage>> m_page;
    KitText *m_note = nullptr;
    bool m_focused = false;
};

// Asks, then closes the form with a removal result; the delete call is made by whoever opened the
// form. The caller drops the task, so an exception would reach nobody and is logged here.
QCoro::Task<void> askDelete(QPointer<PositionFormState> state, QPointer<OfficeFormPage> page)
{
    try {
        if (!state || !page)
            co_return;
        const PositionsL &t = positionsL(page);
        // Names what the field holds now, including edits not yet saved.
        const QString title
            = QString(t.deleteQuestion).replace(QStringLiteral("{name}"), state->name());
        ConfirmOptions options;
        options.danger = true;
        options.light = true;
        options.cancelLabel = t.cancel;
        const QString confirm = t.deleteButton;
        const QString message = t.positionInUse;
        // The page may be closed while the question is open, so the guarded pointer is checked
        // again before use. The texts were copied into strings beforehand.
        const bool yes = co_await confirmAction(page, confirm, message, title, options);
        if (!yes || !page)
            co_return;
        if (Navigator *nav = Navigator::of(page))
            nav->closeRoute(page, std::any(PositionResult::removal()));
    } catch (...) {
        qCWarning(lcPositions) << "delete question failed";
    }
}

} // namespace

OfficeFormPage *makePositionForm(QString title,
                                 std::optional<boost::json::object> position,
                                 QStringList permissionKeys)
{
    // The order matters: the state first, then the body that shows it, then the page that holds
    // the body, and the slot last. The state is made without a parent and handed to the body, so
    // it lives as long as the body does.
    auto slot = std::make_shared<QPointer<OfficeFormPage>>();
    auto *state = new PositionFormState(std::move(position), std::move(permissionKeys));
    auto *body = new PositionFormBody(state, slot);
    state->setParent(body);
    const PositionsL &t = positionsL(body);
    QPointer<PositionFormState> guarded(state);
    OfficeFormPageOptions o;
    o.title = std::move(title);
    o.body = body;
    // The name is trimmed as in fields(), so spaces typed around it alone leave the snapshot the
    // same.
    o.snapshot = [guarded]() -> QVariant {
        if (!guarded)
            return QVariant();
        return QVariantList{guarded->name().trimmed(),
                            QVariant(guarded->access()),
                            QVariant(guarded->permissions())};
    };
    o.saveLabel = t.save;
    o.canSave = [guarded] {
        return guarded && guarded->canSave();
    };
    // Checks canSave() again rather than relying on the button. It never suspends; with a co_await
    // added, the captures would have to be copied to locals first, since they live in the lambda
    // and not in the coroutine.
    o.onSave = [guarded, slot]() -> QCoro::Task<void> {
        QPointer<OfficeFormPage> page = *slot;
        if (!guarded || !page || !guarded->canSave())
            co_return;
        if (Navigator *nav = Navigator::of(page))
            nav->closeRoute(page, std::any(PositionResult::save(guarded->fields())));
    };
    o.backLabel = t.cancel;
    o.maxWidth = 1000;
    // A new position has nothing to delete, so a removal result comes only from a form opened with
    // a record.
    if (!state->isNew()) {
        o.deleteLabel = t.deleteButton;
        o.onDelete = [guarded, slot] {
            askDelete(guarded, *slot);
        };
    }
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(QStringLiteral("positionForm"));
    *slot = page;
    // The body's own calls during construction found the slot empty, so Save gets its first state
    // here.
    page->refreshSave();
    return page;
}

PositionFormState *positionFormState(OfficeFormPage *page)
{
    return page ? page->findChild<PositionFormState *>() : nullptr;
}

// ---- screen ---------------------------------------------------------------------------------

PositionsScreen::PositionsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_openForm(std::make_shared<OpenForm>())
{
    // The list's state exists only once the page is built at the end of this constructor. The
    // lambdas share this slot and read it when called; until it is filled, keys() gives an empty
    // list.
    auto list = std::make_shared<QPointer<OfficeListState>>();
    auto keys = [list] {
        return *list ? texts((*list)->side(), "allPermissions") : QStringList();
    };
    QPointer<PositionsScreen> self(this);
    const QString userId = user.id;

    OfficeListDeclaration d;
    d.title = title;
    d.columns = {OfficeListColumn{QString(), 1, Qt::AlignLeading, [](const boost::json::object &r) {
                                      return text(r, "name");
                                  }}};
    d.subline = [self](const boost::json::object &row) {
        return positionSubline(positionsL(self.data()), row);
    };
    d.loadWithSide = [api, userId]() -> QCoro::Task<OfficeListLoaded> {
        const boost::json::object answer = co_await api.positionsData(userId);
        OfficeListLoaded loaded;
        const auto positions = answer.find("positions");
        // Tells an answer without a positions array from one whose array is empty.
        loaded.listed = positions != answer.end() && positions->value().is_array();
        if (loaded.listed)
            loaded.rows = positions->value().as_array();
        // Kept with the list, so the form opens with the keys of the last load and needs no
        // request of its own.
        boost::json::array permissionKeys;
        for (const QString &key : texts(answer, "allPermissions"))
            permissionKeys.push_back(json::jstr(key));
        loaded.side["allPermissions"] = std::move(permissionKeys);
        co_return loaded;
    };
    // Shared rather than copied, so an opener set after construction is the one used.
    std::shared_ptr<OpenForm> open = m_openForm;
    // Gives false when the form is closed without a result, and true once the server call has
    // succeeded. The context widget is used only before the form is awaited, as it may be gone
    // afterwards; api and userId are read from the closure after that, so the closure must outlive
    // the task.
    auto edit
        = [open, api, userId, keys](
              QWidget *context, std::optional<boost::json::object> position) -> QCoro::Task<bool> {
        const PositionsL &t = positionsL(context);
        const QString title = position ? t.position : t.newPosition;
        const QStringList permissionKeys = keys();
        std::optional<PositionResult> result;
        if (*open) {
            // A copy, so the callable stays alive while its answer is awaited even if the shared
            // one is replaced.
            auto answer = *open;
            result = co_await answer(context, title, position, permissionKeys);
        } else {
            QPointer<Navigator> navigator = Navigator::of(context);
            if (!navigator)
                co_return false;
            OfficeFormPage *page = makePositionForm(title, position, permissionKeys);
            result = co_await navigator->push<PositionResult>(page);
        }
        if (!result)
            co_return false;
        // A failure is the list's error toast; the list stays as it was.
        if (result->remove && position) {
            const QString id = text(*position, "id");
            co_await api.deletePosition(id, userId);
        } else if (!position) {
            co_await api.createPosition(std::move(result->fields), userId);
        } else {
            // The form's fields have no id, so copying them over can't replace this one.
            boost::json::object fields{{"id", json::jstr(text(*position, "id"))}};
            for (const auto &kv : result->fields)
                fields[kv.key()] = kv.value();
            co_await api.updatePosition(std::move(fields), userId);
        }
        co_return true;
    };
    staff_records::declareStaffList(d, user, positionsL, &PositionsL::noPositionsYet, edit);
    m_page = staff_records::holdPage(this, std::move(d));
    *list = m_page->state();
}

OfficeListState *PositionsScreen::list() const
{
    return m_page->state();
}

QStringList PositionsScreen::permissionKeys() const
{
    return texts(list()->side(), "allPermissions");
}

} // namespace tovu
