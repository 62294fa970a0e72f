/*
 * Shows the aggregators as an office list and edits them in a dialog. The screen fills a list
 * declaration with callbacks, and the list page draws the rows and starts the loads and edits
 * through them. Creating and editing meet in AggregatorsScreen::edit(), which opens the dialog,
 * calls the server and reopens the dialog if a save fails. A preset button leaves its preset in a
 * shared slot that the next create empties. The callbacks share the server calls and hold the
 * screen by a guarded pointer, as a dialog or request can outlast it.
 */
#include "aggregators_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "floor_plan.h"
#include "flow_layout.h"
#include "guest_rules.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include "i18n/aggregators_l10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcAggregators, "tovu.office.aggregators")

namespace {

QString label(const boost::json::object &o)
{
    return rowText(o, "label").value_or(QString());
}

// A missing member, or one that is not a boolean, counts as inactive, so such a row is dimmed and
// carries the hidden note.
bool isActive(const boost::json::object &o)
{
    const auto it = o.find("active");
    return it != o.end() && it->value().is_bool() && it->value().as_bool();
}

// An absent member goes in as a null pointer; whatever gives no finite number is shown as a fee of
// 0.
double feeValue(const boost::json::object &o)
{
    const auto it = o.find("commissionPercent");
    return json::finiteNumber(it != o.end() ? &it->value() : nullptr).value_or(0);
}

KitText *caption(const QString &text)
{
    return new KitText(text, 13, rgba(palette::OfficeSecondary));
}

// The parameters of this and the next two coroutines are taken by value, so their frames own the
// api handle and the strings until the server answers.
QCoro::Task<boost::json::object> loadFromServer(TovuApi api, QString userId)
{
    co_return co_await api.aggregators(userId);
}

QCoro::Task<> saveOnServer(TovuApi api,
                           QString userId,
                           std::optional<QString> id,
                           std::optional<QString> preset,
                           QString label,
                           double fee,
                           bool active)
{
    co_await api.saveAggregator(id, preset, label, fee, active, userId);
}

QCoro::Task<> removeOnServer(TovuApi api, QString userId, QString id)
{
    co_await api.deleteAggregator(id, userId);
}

// The rows and the presets of an answer; a member that is not a list fails the load.
QCoro::Task<OfficeListLoaded> loadedOf(AggregatorsScreen::Load load)
{
    // `load` is a by-value parameter, so the callable stays alive in this frame until the answer
    // is there, even if setLoad() replaces it meanwhile.
    const boost::json::object answer = co_await load();
    OfficeListLoaded loaded;
    loaded.rows = json::arrayOrEmpty(answer, "aggregators");
    // The presets travel beside the rows under the key that AggregatorsIntro::refresh() reads.
    loaded.side["presets"] = json::arrayOrEmpty(answer, "presets");
    co_return loaded;
}

// The introduction and the quick-add buttons of the presets, above the rows.
class AggregatorsIntro final : public QWidget
{
public:
    AggregatorsIntro(OfficeListState *list, AggregatorsScreen *screen)
        : m_list(list)
        , m_screen(screen)
    {
        setObjectName(QStringLiteral("aggregatorsIntro"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 8);
        l->setSpacing(8);
        m_help = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
        m_help->setWrap(true);
        m_help->setObjectName(QStringLiteral("aggregatorsHelp"));
        m_quick = caption(QString());
        m_quick->setObjectName(QStringLiteral("aggregatorsQuickAdd"));
        m_buttons = new QWidget;
        new FlowLayout(8, m_buttons);
        l->addWidget(m_help);
        l->addWidget(m_quick);
        l->addWidget(m_buttons);
    }

    // Fills in the texts, which the constructor leaves empty, and builds the preset buttons anew
    // from the list's side data. The follower made in the screen's declaration calls it, so it
    // must be able to run repeatedly.
    void refresh()
    {
        const AggregatorsL &t = aggregatorsL(this);
        m_help->setText(t.aggregatorsHelp);
        m_quick->setText(t.quickAdd);
        const boost::json::array &presets = json::arrayOrEmpty(m_list->side(), "presets");
        m_quick->setVisible(!presets.empty());
        m_buttons->setVisible(!presets.empty());
        // Later: the change may come from a tap on one of them.
        for (KitButton *old : m_buttons->findChildren<KitButton *>(Qt::FindDirectChildrenOnly)) {
            // The old buttons remain children until the event loop deletes them. Without their
            // name and hidden, they are neither found as "aggregatorPreset" nor seen next to the
            // new ones.
            old->setObjectName(QString());
            old->hide();
            old->deleteLater();
        }
        QPointer<AggregatorsScreen> screen(m_screen);
        KitButton::Look look;
        look.fill = rgba(palette::OfficeSurface);
        look.text = rgba(palette::AccentBlue);
        look.disabledFill = rgba(palette::OfficeSurface);
        look.disabledText = withOpacity(rgba(palette::AccentBlue), 0.4);
        for (const boost::json::value &v : presets) {
            const boost::json::object *preset = v.if_object();
            if (!preset)
                continue;
            auto *button = new KitButton(QStringLiteral("+ ") + label(*preset), look, {});
            button->setObjectName(QStringLiteral("aggregatorPreset"));
            // A copy, because the presets belong to the list's state and a reload may replace them
            // before the tap.
            const boost::json::object chosen = *preset;
            // While the list is working a button gets no action; addFromPreset() makes the same
            // test for calls that come another way.
            if (!m_list->working())
                button->setAction([screen, chosen] {
                    if (screen)
                        screen->addFromPreset(chosen);
                });
            m_buttons->layout()->addWidget(button);
        }
    }

private:
    OfficeListState *m_list;
    AggregatorsScreen *m_screen;
    KitText *m_help;
    KitText *m_quick;
    QWidget *m_buttons;
};

} // namespace

// An existing entry takes precedence over a preset, and with neither the name and fee stay empty.
// A preset labelled " Foo " gives the name "Foo", its own fee and the switch on.
AggregatorFields AggregatorSource::fields() const
{
    const std::optional<boost::json::object> &from = existing ? existing : preset;
    AggregatorFields f;
    if (from) {
        f.name = label(*from).trimmed();
        f.fee = guests::feeField(*from);
    }
    // For an existing entry an absent "active" member starts the switch on, while one that is
    // present but not a boolean starts it off. New entries start on.
    f.active = existing ? isActive(*existing) || existing->find("active") == existing->end() : true;
    return f;
}

// ---- The form

AggregatorForm::AggregatorForm(AggregatorSource source,
                               std::optional<AggregatorFields> typed,
                               QWidget *parent)
    : GuestDialogForm(parent)
    , m_source(std::move(source))
{
    setObjectName(QStringLiteral("aggregatorForm"));
    const AggregatorsL &t = aggregatorsL(parent ? static_cast<const QObject *>(parent) : this);
    // The delete callback below is handed on and may run late, so it holds the form by a guarded
    // pointer.
    QPointer<AggregatorForm> self(this);
    const AggregatorFields start = m_source.fields();
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(20, 12, 20, 12);
    l->setSpacing(6);
    m_name = new QLineEdit(start.name);
    m_name->setObjectName(QStringLiteral("aggregatorName"));
    m_name->setMaxLength(40);
    m_fee = new QLineEdit(start.fee);
    m_fee->setObjectName(QStringLiteral("aggregatorFee"));
    m_fee->setPlaceholderText(QStringLiteral("0"));
    m_fee->setFixedWidth(160);
    m_fee->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The pattern limits the characters, so "12,5", "12.5" and an empty text can all be typed. The
    // text becomes a number later, in AggregatorsScreen::edit().
    m_fee->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_fee));
    m_active = new OfficeSwitchRow(t.showOnTill, start.active);
    m_active->setObjectName(QStringLiteral("aggregatorActive"));
    m_nameCaption = caption(t.name);
    m_feeCaption = caption(t.aggregatorFeePct);
    auto *feeRow = new QWidget;
    auto *f = new QHBoxLayout(feeRow);
    f->setContentsMargins(0, 0, 0, 0);
    f->addWidget(m_fee);
    f->addWidget(new KitText(QStringLiteral("%"), 15, rgba(palette::OfficeText)));
    f->addStretch(1);
    l->addWidget(m_nameCaption);
    l->addWidget(m_name);
    l->addSpacing(6);
    l->addWidget(m_feeCaption);
    l->addWidget(feeRow);
    l->addSpacing(6);
    l->addWidget(m_active);
    applyOfficeLook(content);
    // Stays empty for a new entry, which has nothing on the server to delete.
    std::function<void()> onDelete;
    if (m_source.existing)
        onDelete = [self] {
            if (self)
                runInBackground(self->askDelete(), lcAggregators(), "aggregator delete question");
        };
    frame(content, t.cancel, t.save, t.deleteButton, std::move(onDelete));
    // What was typed before a failed save goes in after frame(), so until then snapshot() gives
    // the source's values. The signal is not connected yet either; the refresh() below covers
    // these changes.
    if (typed) {
        m_name->setText(typed->name);
        m_fee->setText(typed->fee);
        m_active->setOn(typed->active);
    }
    // canSave() depends on the name alone, so the fee and the switch need no such connection.
    connect(m_name, &QLineEdit::textChanged, this, &AggregatorForm::refresh);
    refresh();
    // A preset already brings the name, so typing starts at the fee; a blank new entry starts at
    // the name, and an existing one gets no focus from here. The zero timer waits for the event
    // loop, and with the field as its context it is dropped if the field is destroyed first.
    QLineEdit *focus = m_source.preset && !m_source.existing ? m_fee : m_name;
    if (!m_source.existing)
        QTimer::singleShot(0, focus, [focus] { focus->setFocus(); });
}

// `remove` is false here; askDelete() sets it on its own copy.
AggregatorFields AggregatorForm::fields() const
{
    return {m_name->text().trimmed(), m_fee->text().trimmed(), m_active->isOn(), false};
}

// A name of nothing but spaces is refused, while an empty fee is allowed.
bool AggregatorForm::canSave() const
{
    return !m_name->text().trimmed().isEmpty();
}

// Built from the trimmed fields, so a space added at either end of the name does not count as a
// change.
QVariant AggregatorForm::snapshot() const
{
    const AggregatorFields f = fields();
    return QVariantList{f.name, f.fee, f.active};
}

// Tests canSave() itself, so a call with a blank name leaves the dialog open.
void AggregatorForm::save()
{
    if (canSave())
        closeModalWith(this, fields());
}

// Deletes nothing itself: after a yes it closes the dialog with `remove` set, and
// AggregatorsScreen::edit() then makes the server call.
QCoro::Task<> AggregatorForm::askDelete()
{
    QPointer<AggregatorForm> self(this);
    const AggregatorsL &t = aggregatorsL(this);
    const QString question = fmt(
        t.deleteAggregatorConfirm,
        {{QStringLiteral("name"), m_source.existing ? label(*m_source.existing) : QString()}});
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    options.light = true;
    // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
    QCoro::Task<bool> asking = confirmAction(this, t.deleteButton, QString(), question, options);
    const bool yes = co_await std::move(asking);
    // The form may have been destroyed while the question was open, so it is touched only through
    // `self` from here on.
    if (!yes || !self)
        co_return;
    AggregatorFields f = self->fields();
    f.remove = true;
    closeModalWith(self.data(), f);
}

// Replaces captions and button texts but leaves the fields alone, so a change of language keeps
// what was typed.
void AggregatorForm::retext()
{
    const AggregatorsL &t = aggregatorsL(this);
    m_nameCaption->setText(t.name);
    m_feeCaption->setText(t.aggregatorFeePct);
    m_active->setTitle(t.showOnTill);
    relabel(t.cancel, t.save, t.deleteButton);
}

QCoro::Task<std::optional<AggregatorFields>> openAggregatorForm(
    QWidget *context, AggregatorSource source, std::optional<AggregatorFields> typed)
{
    // Read once up front: the title needs to know just whether an entry is being edited. The
    // builder keeps its own copies of the source and the typed values.
    const bool editing = source.existing.has_value();
    ModalBuilder builder = [source, typed](QWidget *dialog) -> QWidget * {
        return new AggregatorForm(source, typed, dialog);
    };
    ModalTitle title = [editing](const QWidget *c) {
        const AggregatorsL &t = aggregatorsL(c);
        return editing ? t.aggregator : t.newAggregator;
    };
    co_return co_await showOfficeDialog<AggregatorFields>(context, builder, title, 480);
}

// ---- The screen

AggregatorsScreen::AggregatorsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_calls(std::make_shared<Calls>())
    , m_preset(std::make_shared<std::optional<boost::json::object>>())
{
    setObjectName(QStringLiteral("AggregatorsScreen"));
    const QString userId = user.id;
    // The default calls capture the api and the user's id by value and not the screen, so a
    // running request does not depend on it.
    m_calls->load = [api, userId] {
        return loadFromServer(api, userId);
    };
    m_calls->save = [api, userId](std::optional<QString> id,
                                  std::optional<QString> preset,
                                  QString label,
                                  double fee,
                                  bool active) {
        return saveOnServer(
            api, userId, std::move(id), std::move(preset), std::move(label), fee, active);
    };
    m_calls->remove = [api, userId](QString id) {
        return removeOnServer(api, userId, std::move(id));
    };
    m_calls->form = &openAggregatorForm;

    QPointer<AggregatorsScreen> self(this);
    // The declaration captures the shared Calls and not the functions inside, so that setLoad(),
    // used after this constructor, still takes effect at the next load.
    const std::shared_ptr<Calls> calls = m_calls;
    const std::shared_ptr<std::optional<boost::json::object>> pending = m_preset;
    OfficeListDeclaration d;
    OfficeListColumn name;
    name.value = [](const boost::json::object &r) {
        return label(r);
    };
    d.columns = {name};
    d.subline = [self](const boost::json::object &r) {
        return isActive(r) ? QString() : aggregatorsL(self.data()).hiddenOnTill;
    };
    d.dimmed = [](const boost::json::object &r) {
        return !isActive(r);
    };
    d.trailing = [self](const boost::json::object &r) {
        return fmt(aggregatorsL(self.data()).feePct,
                   {{QStringLiteral("pct"), guests::pct(feeValue(r))}});
    };
    d.loadWithSide = [calls] {
        return loadedOf(calls->load);
    };
    d.above = [self](OfficeListState *state) -> QWidget * {
        auto *intro = new AggregatorsIntro(state, self.data());
        return new OfficeListFollower(state, intro, [intro] { intro->refresh(); });
    };
    d.create = [self, pending](QWidget *context) -> QCoro::Task<bool> {
        AggregatorSource source;
        // Taking the preset also empties the slot. Otherwise the next press of the plain add
        // button would open with the preset of an earlier tap.
        source.preset = std::exchange(*pending, std::nullopt);
        if (!self)
            co_return false;
        QCoro::Task<bool> editing = self->edit(context, std::move(source));
        co_return co_await std::move(editing);
    };
    d.edit = [self](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // The row is copied into the source, so the open dialog does not rely on the list keeping
        // that row.
        QCoro::Task<bool> editing = self->edit(context, AggregatorSource{row, std::nullopt});
        co_return co_await std::move(editing);
    };
    // The right itself is needed: the owner gets no pass here.
    d.allowed = [user] {
        return user.has(u"settings.manage");
    };
    d.rowsInertWhileWorking = true;
    // The till's feed carries the active aggregators.
    d.afterChange = [] {
        runInBackground(OfflineStore::instance().syncNow(), lcAggregators(), "aggregators sync");
    };
    // Captures nothing and writes to the declaration it is given, because `d` itself is moved into
    // the page below.
    d.retext = [](OfficeListDeclaration &declared, const QObject *context) {
        const AggregatorsL &t = aggregatorsL(context);
        declared.title = t.aggregators;
        declared.emptyText = t.noAggregatorsYet;
        declared.noConnectionText = t.noConnection;
        declared.noAccessText = t.noSettingsAccess;
        declared.createLabel = t.add;
    };
    // Called once by hand so that the texts are in place before the page is built.
    d.retext(d, this);
    m_page = new OfficeListPage(std::move(d));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *AggregatorsScreen::list() const
{
    return m_page->state();
}

void AggregatorsScreen::addFromPreset(boost::json::object preset)
{
    // Leaving before the slot is filled matters: a preset stored now would turn up in some later,
    // unrelated create.
    if (list()->working())
        return;
    *m_preset = std::move(preset);
    // The page opens the dialog: the preset's button goes when the list shows it is working.
    runInBackground(list()->create(m_page), lcAggregators(), "aggregator from a preset");
}

// Loops until the dialog is cancelled, the server accepts or a delete fails. True means that the
// call went through; cancelling, a failed delete and a destroyed screen give false.
QCoro::Task<bool> AggregatorsScreen::edit(QWidget *context, AggregatorSource source)
{
    QPointer<AggregatorsScreen> self(this);
    std::optional<AggregatorFields> typed;
    // An existing entry is addressed by its id and a new one from a preset carries the preset's
    // key, so the two are not both set. A blank new entry has neither.
    const std::optional<QString> id
        = source.existing ? rowText(*source.existing, "id") : std::nullopt;
    const std::optional<QString> preset
        = !source.existing && source.preset ? rowText(*source.preset, "key") : std::nullopt;
    for (;;) {
        // A local copy keeps the callable alive while its dialog is open, even if setForm()
        // replaces it.
        const Form form = m_calls->form;
        QCoro::Task<std::optional<AggregatorFields>> asking = form(context, source, typed);
        const std::optional<AggregatorFields> fields = co_await std::move(asking);
        // No fields means that the dialog was closed without a result.
        if (!self || !fields)
            co_return false;
        // Holding the shared Calls keeps the running function alive if the screen is destroyed
        // during the request.
        const std::shared_ptr<Calls> calls = self->m_calls;
        std::exception_ptr failure;
        try {
            if (fields->remove && id) {
                QCoro::Task<> removing = calls->remove(*id);
                co_await std::move(removing);
            } else if (!fields->remove) {
                QCoro::Task<> saving = calls->save(
                    id, preset, fields->name, guests::feeOf(fields->fee), fields->active);
                co_await std::move(saving);
            }
        } catch (...) {
            // Kept for later, since the screen must first be known to exist before a toast can be
            // shown on it.
            failure = std::current_exception();
        }
        if (!self)
            co_return false;
        if (!failure)
            co_return true;
        const AggregatorsL &t = aggregatorsL(self.data());
        showTovuToast(self.data(),
                      officeErrorText(failure, t.noConnection, self.data()),
                      {.kind = ToastKind::error});
        // A failed delete leaves nothing typed to give back.
        if (fields->remove)
            co_return false;
        // The dialog comes back with what was typed, so that nothing has to be typed again.
        typed = fields;
    }
}

} // namespace tovu
