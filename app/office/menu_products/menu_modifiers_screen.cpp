/*
 * Lists modifier groups and edits one at a time on a form page. A load fetches the groups and
 * keeps the size scales and components beside them, and opening a group copies both into a form
 * state that holds its options as GroupOption records. The form body draws its rows from that
 * state and writes typed text straight back, while adding or removing an option or changing its
 * component signals a rebuild of the rows. The closed form hands over a MenuEditorResult, which
 * the list state turns into a delete or a save request. Callbacks and coroutines reach the states
 * through QPointer guards, because either may be gone once the event loop has run.
 */
#include "menu_modifiers_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/modifiers_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "menu_editor.h"
#include "menu_products_screen.h"
#include "menu_record_form.h"
#include "money_input_formatter.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_form.h"
#include "sale_quantity.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcModifiers, "tovu.office.modifiers")

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// A pick count as the server sent it: a whole number as such, another number as written.
QString sentNumber(const object &o, std::string_view key, qint64 absent)
{
    // A missing key and an unusable value differ: missing gives the default as text, while null or
    // a string falls through to empty text. A double prints in short form, so 2.0 becomes "2" and
    // still reads back as a whole number, but 2.5 stays "2.5", which modifierPickNumber later
    // replaces with its fallback.
    const value *v = o.if_contains(key);
    if (!v)
        return QString::number(absent);
    if (v->is_int64())
        return QString::number(v->get_int64());
    if (v->is_uint64())
        return QString::number(v->get_uint64());
    if (v->is_double())
        return QString::number(v->get_double());
    return QString();
}

// Rounds to the nearest whole amount, halves away from zero: 150.5 becomes 151 and -150.5 becomes
// -151.
qint64 wholeMinor(double v)
{
    // The clamp comes before the rounding because llround has no defined result for a value
    // outside the 64-bit range; 9.2e18 lies just inside it.
    return qint64(std::llround(std::clamp(v, -9.2e18, 9.2e18)));
}

} // namespace

// ---- the records --------------------------------------------------------------------------------

GroupOption GroupOption::fromJson(const object &option)
{
    // Fields that are missing or unusable keep the defaults of a fresh GroupOption, so a partial
    // record still yields an option.
    GroupOption o;
    o.name = menuText(option, "name").value_or(QString());
    if (const std::optional<double> price = json::finiteNumber(option.if_contains("priceDelta")))
        o.priceDelta = wholeMinor(*price);
    o.componentId = menuText(option, "componentId");
    // The JSON value is copied as it is instead of being converted to a double, so a quantity
    // nobody edits goes back in the number kind it came in.
    if (const value *qty = option.if_contains("componentQty"); json::finiteNumber(qty))
        o.componentQty = *qty;
    // Each copy owns its multipliers; what is no object counts as none.
    if (const value *m = option.if_contains("sizeMultipliers"); m && m->is_object())
        o.sizeMultipliers = m->get_object();
    return o;
}

// Writes every key each time, with an explicit null for an option that has no component. The
// option's name goes out as typed; only the group's own name is trimmed, in fields().
object GroupOption::toJson() const
{
    object out;
    out["name"] = json::jstr(name);
    out["priceDelta"] = priceDelta;
    out["componentId"] = componentId ? value(json::jstr(*componentId)) : value(nullptr);
    out["componentQty"] = componentQty;
    out["sizeMultipliers"] = sizeMultipliers;
    return out;
}

// Reads a whole number from typed text, ignoring spaces around it. Empty text, "2.5" or a number
// too large for 64 bits gives the fallback, while a negative number passes through unchanged.
qint64 modifierPickNumber(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

// ---- the editor's state -------------------------------------------------------------------------

ModifierGroupFormState::ModifierGroupFormState(std::optional<object> group,
                                               QList<SizeScale> scales,
                                               MenuComponents components,
                                               QObject *parent)
    : QObject(parent)
    , m_new(!group)
    , m_scales(std::move(scales))
    , m_components(std::move(components))
{
    // A new group starts from the same 0 and 1 that stand in for missing counts in a served one,
    // and has no options yet.
    if (!group) {
        minText = QStringLiteral("0");
        maxText = QStringLiteral("1");
        return;
    }
    name = menuText(*group, "name").value_or(QString());
    minText = sentNumber(*group, "minSelect", 0);
    maxText = sentNumber(*group, "maxSelect", 1);
    // Entries that are not objects are skipped, so an option's index here can differ from its
    // index in the served array.
    if (const value *mods = group->if_contains("modifiers"); mods && mods->is_array())
        for (const value &v : mods->get_array())
            if (const object *option = v.if_object())
                m_options << GroupOption::fromJson(*option);
}

// Bounds check shared by the setters: an index with no option behind it gives null, and the caller
// then does nothing. The pointer refers into the list, so it must not be kept across adding or
// removing an option.
GroupOption *ModifierGroupFormState::at(int option)
{
    return option >= 0 && option < m_options.size() ? &m_options[option] : nullptr;
}

// Reads through at() of the list, which does not detach shared data as the non-const operator[]
// may.
const GroupOption *ModifierGroupFormState::at(int option) const
{
    return option >= 0 && option < m_options.size() ? &m_options.at(option) : nullptr;
}

// Emits nothing, like the other setters fed by typing: a rebuild would replace the field while the
// user is still writing in it.
void ModifierGroupFormState::setOptionName(int option, const QString &text)
{
    if (GroupOption *o = at(option))
        o->name = text;
}

void ModifierGroupFormState::setPriceText(int option, const QString &text)
{
    if (GroupOption *o = at(option))
        o->priceDelta = parseMoneyInput(text);
}

QString ModifierGroupFormState::priceText(int option) const
{
    const GroupOption *o = at(option);
    return o ? formatMoneyInput(o->priceDelta) : QString();
}

// Signals a change, unlike the text setters, because the row itself looks different with a
// component: the quantity field and the clear button become enabled, and the size multipliers can
// appear.
void ModifierGroupFormState::setComponent(int option, const QString &id)
{
    if (GroupOption *o = at(option)) {
        o->componentId = id;
        emit optionsChanged();
    }
}

void ModifierGroupFormState::setQuantityText(int option, const QString &text)
{
    if (GroupOption *o = at(option)) {
        // Text that does not parse is stored as JSON null, so an emptied field sends no quantity
        // instead of keeping the previous one.
        const std::optional<double> q = parseQtyInput(text);
        o->componentQty = q ? value(*q) : value(nullptr);
    }
}

QString ModifierGroupFormState::quantityText(int option) const
{
    const GroupOption *o = at(option);
    if (!o)
        return QString();
    const std::optional<double> q = json::finiteNumber(&o->componentQty);
    // Zero and negative quantities show as an empty field, which lets the placeholder appear; the
    // stored value is not touched by this.
    return q && *q > 0 ? recipeQuantityText(&o->componentQty) : QString();
}

void ModifierGroupFormState::clearComponent(int option)
{
    // Component and quantity go together, since a quantity has no meaning without the item it
    // measures.
    if (GroupOption *o = at(option)) {
        o->componentId.reset();
        o->componentQty = nullptr;
        emit optionsChanged();
    }
}

void ModifierGroupFormState::setMultiplierText(int option,
                                               const QString &sizeId,
                                               const QString &text)
{
    GroupOption *o = at(option);
    if (!o)
        return;
    // Accepts a decimal comma as well as a point: "1,5" becomes "1.5" and is stored as 1.5.
    QString plain = text.trimmed();
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double m = plain.toDouble(&ok);
    const std::string key = sizeId.toStdString();
    // Only multipliers that change something are stored. A factor of 1, zero, a negative number or
    // unreadable text removes the size's entry, and multiplierText shows a missing entry as "1",
    // so absent and 1 mean the same in the editor.
    if (ok && std::isfinite(m) && m > 0 && m != 1)
        o->sizeMultipliers[key] = m;
    else
        o->sizeMultipliers.erase(key);
}

QString ModifierGroupFormState::multiplierText(int option, const QString &sizeId) const
{
    // An index without an option, a size without an entry and an entry that is no finite number
    // all end in the same "1".
    const GroupOption *o = at(option);
    const value *m = o ? o->sizeMultipliers.if_contains(sizeId.toStdString()) : nullptr;
    const std::optional<double> n = json::finiteNumber(m);
    return n ? formatGroupedDecimal(*n, u" ") : QStringLiteral("1");
}

void ModifierGroupFormState::addOption()
{
    // The new option has no name, so it does not count for valid() and is left out of fields()
    // until one is typed.
    m_options << GroupOption{};
    emit optionsChanged();
}

void ModifierGroupFormState::removeOption(int option)
{
    // Checked before anything else because removeAt requires an index inside the list; without a
    // removal there is no signal either.
    if (!at(option))
        return;
    m_options.removeAt(option);
    emit optionsChanged();
}

// Builds what is sent from the current texts. Rows whose name is blank are dropped silently, so an
// option added but never named does not reach the server. The pick counts are parsed only here:
// until then they stay as typed, and unreadable ones become 0 and 1.
object ModifierGroupFormState::fields() const
{
    array modifiers;
    for (const GroupOption &o : m_options)
        if (!o.name.trimmed().isEmpty())
            modifiers.push_back(o.toJson());
    object out;
    out["name"] = json::jstr(name.trimmed());
    out["minSelect"] = modifierPickNumber(minText, 0);
    out["maxSelect"] = modifierPickNumber(maxText, 1);
    out["modifiers"] = std::move(modifiers);
    return out;
}

// Uses the same blank-name test as fields(), so a group that passes is sent with at least one
// option. The pick counts play no part, as each has a fallback.
bool ModifierGroupFormState::valid() const
{
    return !name.trimmed().isEmpty()
           && std::any_of(m_options.begin(), m_options.end(), [](const GroupOption &o) {
                  return !o.name.trimmed().isEmpty();
              });
}

// ---- the editor's page --------------------------------------------------------------------------

namespace {

// Sets only the on-screen keyboard hint, not a validator, so other text can still be entered;
// modifierPickNumber deals with it when the fields are collected.
QLineEdit *numberField(QLineEdit *field)
{
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// The form's content, built anew from the state whenever the set of options or a component
// changes. Row callbacks capture the option's index, which is why every addition or removal must
// be followed by a rebuild: otherwise the rows after a removed one would write to their neighbour.
class ModifierGroupBody final : public RecordFormBody
{
public:
    ModifierGroupBody(ModifierGroupFormState *state, OfficeFormPage **page)
        : RecordFormBody(page)
        , m_state(state)
    {
        setObjectName(QStringLiteral("modifierGroupBody"));
        // The rebuild is scheduled, not run at once, because the signal can come from the
        // component picker, a widget inside the rows about to be replaced.
        QObject::connect(
            state, &ModifierGroupFormState::optionsChanged, this, [this] { scheduleRebuild(); });
        // Needs m_state set, as the columns read it. Virtual calls made from this constructor
        // reach the overrides below, since the class is final and its members are already
        // initialised.
        rebuild();
    }

    QString title() const override
    {
        const ModifiersL &t = modifiersL(this);
        return m_state->isNew() ? t.newModifierGroup : t.modifierGroup;
    }

protected:
    Labels labels() const override
    {
        const ModifiersL &t = modifiersL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

    QList<QWidget *> leftColumn() override
    {
        const ModifiersL &t = modifiersL(this);
        QPointer<ModifierGroupFormState> s(m_state);
        QLineEdit *name = menuTextField(
            s->name,
            QString(),
            [this, s](const QString &text) {
                if (s)
                    s->name = text;
                // The group's name decides whether the form is valid, so each change re-evaluates
                // Save. The pick fields below do not, because valid() ignores them.
                refreshSave();
            },
            "groupName");
        if (s->isNew())
            focusOnce(name);
        QLineEdit *min = numberField(menuTextField(
            s->minText,
            QString(),
            [s](const QString &text) {
                if (s)
                    s->minText = text;
            },
            "groupMin"));
        QLineEdit *max = numberField(menuTextField(
            s->maxText,
            QString(),
            [s](const QString &text) {
                if (s)
                    s->maxText = text;
            },
            "groupMax"));
        auto *picks = new QWidget;
        auto *h = new QHBoxLayout(picks);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(new OfficeField(t.minimumPicks, min), 1);
        h->addWidget(new OfficeField(t.maximumPicks, max), 1);
        return {new OfficeField(t.groupName, name), picks};
    }

    QList<QWidget *> rightColumn() override
    {
        const ModifiersL &t = modifiersL(this);
        QPointer<ModifierGroupFormState> s(m_state);
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("groupOptions"));
        auto *l = new QVBoxLayout(rows);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        for (int i = 0; i < m_state->options().size(); ++i)
            l->addWidget(optionRow(i));
        l->addWidget(addLineButton(
            t.option,
            [s] {
                if (s)
                    s->addOption();
            },
            "groupAddOption"));
        return {new OfficeField(t.options, rows)};
    }

private:
    // Builds one option: the name and price line, then the component line if there are components
    // to choose from, then the size multipliers if a component is set and size scales were loaded.
    QWidget *optionRow(int i)
    {
        const ModifiersL &t = modifiersL(this);
        QPointer<ModifierGroupFormState> s(m_state);
        // A reference into the state's list, good only while the row is being built; the callbacks
        // therefore capture the index and not the option.
        const GroupOption &option = m_state->options().at(i);
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("groupOption"));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        QLineEdit *name = menuTextField(
            option.name,
            t.name,
            [this, s, i](const QString &text) {
                if (s)
                    s->setOptionName(i, text);
                refreshSave();
            },
            "optionName");
        // Only typing (or clearing) writes the add-on, so one that is no whole amount goes back
        // unchanged.
        QLineEdit *price = menuTextField(
            m_state->priceText(i),
            t.priceAddOn,
            [s, i](const QString &text) {
                if (s && text.isEmpty())
                    s->setPriceText(i, text);
            },
            "optionPrice");
        // Qt emits textEdited for the user's own edits and not for setText, so filling the field
        // from code does not overwrite the stored price.
        QObject::connect(price, &QLineEdit::textEdited, price, [s, i](const QString &text) {
            if (s)
                s->setPriceText(i, text);
        });
        price->setValidator(new MoneyInputFormatter(price));
        price->setInputMethodHints(Qt::ImhDigitsOnly);
        v->addWidget(lineRow(
            name,
            [s, i] {
                // From the event loop: the button lives in the row it removes.
                QTimer::singleShot(0, s, [s, i] {
                    if (s)
                        s->removeOption(i);
                });
            },
            price,
            150));
        if (!m_state->components().isEmpty())
            v->addWidget(componentLine(i));
        // Multipliers scale the amount of the component used, so without a component there is
        // nothing for them to act on.
        if (option.componentId && !option.componentId->isEmpty() && !m_state->scales().isEmpty())
            v->addWidget(sizeCoefficients(i));
        return box;
    }

    QWidget *componentLine(int i)
    {
        const ModifiersL &t = modifiersL(this);
        const L &l = generalL(this);
        QPointer<ModifierGroupFormState> s(m_state);
        const GroupOption &option = m_state->options().at(i);
        const MenuComponents &components = m_state->components();
        OfficeOptions options;
        options.reserve(components.size());
        for (const object &c : components)
            options.append({menuText(c, "id").value_or(QString()), componentLabel(c, l)});
        // A component that is no longer among the choices leaves the picker without a selection,
        // but its id stays in the option and is sent back unless the user picks another or clears
        // it.
        std::optional<QVariant> selected;
        if (option.componentId && recipeComponent(components, *option.componentId))
            selected = *option.componentId;
        auto *picker = new OfficeSearchPicker(
            selected,
            options,
            [s, i](const QVariant &v) {
                if (s)
                    s->setComponent(i, v.toString());
            },
            t.writeOffFromStock);
        picker->setObjectName(QStringLiteral("optionComponent"));
        // Tests the stored id and not the picker's selection, so a component missing from the list
        // can still be cleared and its quantity edited. An empty id counts as none.
        const bool chosen = option.componentId && !option.componentId->isEmpty();
        auto *qty = new QLineEdit(m_state->quantityText(i));
        qty->setObjectName(QStringLiteral("optionQty"));
        qty->setPlaceholderText(t.qty);
        qty->setValidator(new GroupedDecimalInputFormatter(3, qty));
        qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        qty->setEnabled(chosen);
        const QString unit = componentUnitLabel(components, option.componentId, l);
        if (!unit.isEmpty()) {
            auto *suffix = new KitText(unit, 13, rgba(palette::OfficeSecondary), qty);
            // The unit label lies on top of the line edit; letting mouse events through means a
            // click on it still lands in the field.
            suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
            qty->setProperty("unitSuffix", unit);
            auto *fl = new QHBoxLayout(qty);
            fl->setContentsMargins(0, 0, 10, 0);
            fl->addStretch(1);
            fl->addWidget(suffix, 0, Qt::AlignVCenter);
        }
        QObject::connect(qty, &QLineEdit::textEdited, qty, [s, i](const QString &text) {
            if (s)
                s->setQuantityText(i, text);
        });
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(24, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(picker, 1);
        qty->setFixedWidth(120);
        h->addWidget(qty);
        auto *clear = new KitIconButton(icons::close(), 18, rgba(palette::OfficeSecondary), [s, i] {
            // Deferred like the removal of an option, since clearing leads to a rebuild that
            // replaces this button's row. With the state as context object, Qt drops the call if
            // the state is destroyed first.
            QTimer::singleShot(0, s, [s, i] {
                if (s)
                    s->clearComponent(i);
            });
        });
        clear->setObjectName(QStringLiteral("optionClearComponent"));
        clear->setEnabled(chosen);
        h->addWidget(clear);
        return row;
    }

    QWidget *sizeCoefficients(int i)
    {
        const SizeScalesL &st = sizeScalesL(this);
        QPointer<ModifierGroupFormState> s(m_state);
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("optionMultipliers"));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(24, 0, 0, 0);
        v->setSpacing(4);
        auto *caption
            = new KitText(st.usageByDishSize + QStringLiteral(". ") + st.usageByDishSizeHint,
                          12,
                          rgba(palette::OfficeSecondary));
        caption->setWrap(true);
        caption->setMaxLines(0);
        v->addWidget(caption);
        // Two sizes a line, each name whole beside its field.
        constexpr int PerLine = 2;
        for (const SizeScale &scale : m_state->scales()) {
            v->addWidget(new KitText(scale.name, 13, rgba(palette::OfficeText)));
            auto *sizes = new QWidget;
            auto *grid = new QGridLayout(sizes);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setHorizontalSpacing(8);
            grid->setVerticalSpacing(6);
            int at = 0;
            for (const SizeScaleSize &size : scale.sizes) {
                // Multipliers are stored by size id, so a size without one has no key and gets no
                // field. The position counter is not advanced either, which leaves no gap in the
                // grid.
                if (!size.id)
                    continue;
                const QString sizeId = *size.id;
                auto *name = new KitText(size.name, 13, rgba(palette::OfficeSecondary));
                // The minimum width is the text's full width, so a narrow column cannot cut the
                // name off.
                name->setMinimumWidth(name->sizeHint().width());
                auto *prefix = new KitText(QStringLiteral("×"), 13, rgba(palette::OfficeSecondary));
                prefix->setMinimumWidth(prefix->sizeHint().width());
                auto *field = new QLineEdit(m_state->multiplierText(i, sizeId));
                field->setObjectName(QStringLiteral("optionMultiplier"));
                field->setProperty("sizeId", sizeId);
                field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                field->setFixedWidth(64);
                QObject::connect(
                    field, &QLineEdit::textEdited, field, [s, i, sizeId](const QString &text) {
                        if (s)
                            s->setMultiplierText(i, sizeId, text);
                    });
                // Each size takes four grid columns: name, sign, field and a spacer. The fourth
                // size (at = 3) lands in row 1 starting at column 4, so its field is in column 6.
                const int row = at / PerLine, column = (at % PerLine) * 4;
                grid->addWidget(name, row, column);
                grid->addWidget(prefix, row, column + 1);
                grid->addWidget(field, row, column + 2);
                ++at;
            }
            // Only the spacer columns, 3 and 7, take the spare width, which keeps each name next
            // to its field.
            for (int c = 0; c < PerLine; ++c)
                grid->setColumnStretch(c * 4 + 3, 1);
            v->addWidget(sizes);
        }
        return box;
    }

    ModifierGroupFormState *m_state;
};

} // namespace

OfficeFormPage *makeModifierGroupForm(std::optional<object> group,
                                      QList<SizeScale> scales,
                                      MenuComponents components)
{
    // The body is created before the page it belongs to, so it receives the address of a shared
    // slot that is still null at this point. The body's constructor already builds the rows, so
    // nothing in that first build may count on a page being there.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state
        = new ModifierGroupFormState(std::move(group), std::move(scales), std::move(components));
    auto *body = new ModifierGroupBody(state, slot.get());
    return makeRecordFormPage(
        slot,
        state,
        body,
        !state->isNew(),
        [](const QObject *context) {
            const ModifiersL &t = modifiersL(context);
            return RecordFormTexts{
                t.save, t.cancel, t.deleteButton, t.deleteGroupConfirm, t.deleteGroupWarning};
        },
        "modifierGroupForm",
        lcModifiers());
}

ModifierGroupFormState *modifierGroupFormState(OfficeFormPage *page)
{
    // Looks the state up in the page's object tree, so the answer is null for a null page and for
    // a page that has no such state beneath it.
    return page ? page->findChild<ModifierGroupFormState *>() : nullptr;
}

// ---- the list -----------------------------------------------------------------------------------

MenuModifiersState::MenuModifiersState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
{}

QCoro::Task<array> MenuModifiersState::load()
{
    // Everything needed after a suspension is copied into locals first, since this object can be
    // destroyed while a request is under way.
    QPointer<MenuModifiersState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    array groups = co_await api.modifierGroups(userId);
    QList<SizeScale> scales;
    // Size scales are optional: if fetching them fails, the list still loads and the editor just
    // offers no multipliers. A failure to fetch the groups above is not caught and reaches the
    // caller.
    try {
        scales = SizeScale::listOf(co_await api.sizeScales(userId));
    } catch (...) {
        qCInfo(lcModifiers) << "size scales not loaded; no multipliers offered";
    }
    MenuComponents components = co_await fetchMenuComponents(api, userId, std::nullopt);
    // Both lists are stored together once the last request has ended, so the editor does not see
    // the scales of one load beside the components of another. The groups are returned even if the
    // state is gone.
    if (self) {
        m_scales = std::move(scales);
        m_components = std::move(components);
    }
    co_return groups;
}

// Includes the names of the options, so searching for an option finds the groups that contain it.
QVariantList MenuModifiersState::searchKeys(const object &group)
{
    QVariantList keys{menuText(group, "name").value_or(QString())};
    if (const value *mods = group.if_contains("modifiers"); mods && mods->is_array())
        for (const value &v : mods->get_array())
            if (const object *option = v.if_object())
                keys << menuText(*option, "name").value_or(QString());
    return keys;
}

QString MenuModifiersState::subline(const object &group) const
{
    const value *mods = group.if_contains("modifiers");
    const qsizetype count = mods && mods->is_array() ? qsizetype(mods->get_array().size()) : 0;
    // The translated text is copied first because replace() changes the string it is called on.
    // With two options and no counts sent, {count} becomes 2 and the line ends in " · 0–1".
    return QString(modifiersL(this).optionCount)
               .replace(QStringLiteral("{count}"), QString::number(count))
           + QStringLiteral(" · ") + sentNumber(group, "minSelect", 0) + QChar(0x2013)
           + sentNumber(group, "maxSelect", 1);
}

// Answers false when the form was dismissed, or when this state or the context widget vanished
// while it was open; nothing is sent then. Exceptions from the request itself pass through to the
// caller.
QCoro::Task<bool> MenuModifiersState::edit(QWidget *context, std::optional<object> group)
{
    QPointer<MenuModifiersState> self(this);
    QPointer<QWidget> shown(context);
    std::optional<MenuEditorResult> result;
    if (m_openForm) {
        // A local copy keeps the callable and its captures alive while the coroutine is suspended,
        // even if m_openForm is replaced or destroyed meanwhile.
        auto open = m_openForm;
        result = co_await open(context, group);
    } else if (QPointer<Navigator> navigator = Navigator::of(context)) {
        result = co_await navigator->push<MenuEditorResult>(
            makeModifierGroupForm(group, m_scales, m_components));
    }
    if (!self || !shown || !result)
        co_return false;
    // The group is moved only here, after the form was opened with its own copy; the id for the
    // request is read from it.
    const std::optional<QString> toast = co_await apply(std::move(group), std::move(*result));
    if (self && shown && toast)
        showTovuToast(shown, *toast);
    co_return true;
}

// Sends the delete or the save and returns the text of a toast, if there is one to show. Only a
// delete that detached the group from at least one item has such a text.
QCoro::Task<std::optional<QString>> MenuModifiersState::apply(std::optional<object> group,
                                                              MenuEditorResult result)
{
    QPointer<MenuModifiersState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString id = group ? menuText(*group, "id").value_or(QString()) : QString();
    if (result.remove) {
        const object answer = co_await api.deleteModifierGroup(id, userId);
        const std::optional<double> detached = json::finiteNumber(answer.if_contains("detached"));
        // The count is clamped before the conversion, as casting a double outside the 64-bit range
        // is undefined. A missing count becomes 0 and gives no message.
        const qint64 count = detached ? qint64(std::trunc(std::clamp(*detached, -9e18, 9e18))) : 0;
        // The translated message is looked up through this object, so it can only be built while
        // the state still exists.
        if (!self || count <= 0)
            co_return std::nullopt;
        co_return QString(modifiersL(this).removedFromItems)
            .replace(QStringLiteral("{count}"), QString::number(count));
    }
    const OfficeResource groups(api, OfficeResource::rowsOf("modifier-groups"));
    co_await groups.save(menuSavedFields(group, result), userId);
    co_return std::nullopt;
}

// Describes the list to the generic list page. The callbacks hold a guarded pointer and answer
// with empty text, no rows or no permission once the state is gone.
OfficeListDeclaration MenuModifiersState::declaration()
{
    QPointer<MenuModifiersState> s(this);
    OfficeListDeclaration d;
    d.title = m_title;
    d.columns = {{QString(), 1, Qt::AlignLeading, [](const object &row) {
                      return menuText(row, "name").value_or(QString());
                  }}};
    d.searchKey = &MenuModifiersState::searchKeys;
    d.subline = [s](const object &row) {
        return s ? s->subline(row) : QString();
    };
    d.load = [s]() -> QCoro::Task<array> {
        if (!s)
            co_return array();
        co_return co_await s->load();
    };
    editThrough(d, this);
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const ModifiersL &t = modifiersL(context);
        d.emptyText = t.noModifiersYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noMenuAccess;
    };
    // The texts are kept as a function so that they can be set again for another context; this
    // first call fills them in right away.
    d.retext(d, this);
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.errorViewOnFailedReload = true;
    return d;
}

MenuModifiersScreen::MenuModifiersScreen(TovuApi api,
                                         RosterUser user,
                                         QString title,
                                         QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuModifiersState(std::move(api), std::move(user), std::move(title), this))
{
    // The state is created as a child before the page, and Qt deletes children in the order they
    // were added, so at teardown the page can briefly outlive the state. The guarded pointers in
    // the declaration cover that interval.
    setObjectName(QStringLiteral("menuModifiersScreen"));
    m_page = new OfficeListPage(m_state->declaration());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *MenuModifiersScreen::list() const
{
    return m_page->state();
}

} // namespace tovu
