/*
 * Runs the office page for an organisation's locations, with one dialog that edits or deletes a
 * location and another that shows a pairing code. The list page drives it through the callbacks of
 * its declaration: creating and editing lead to edit(), a tap on a row's badge to pairTill(). The
 * location form sends nothing itself: Save closes its dialog with a draft, and edit() then stores
 * it, while Delete runs remove() with the dialog still open. Requests share one busy flag, which
 * greys the badges and disables the add button. Every coroutine holds the screen by a QPointer and
 * checks it after waiting, because the page may be gone by then.
 */
#include "locations_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "i18n.h"
#include "i18n/locations_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_resource.h"
#include "selectable_text.h"
#include "settings_records.h"
#include "theme.h"
#include "tool_icons.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

namespace locations {

namespace {

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);

// The field has no parent yet, so the caller has to put it into a layout that takes it over.
QLineEdit *clearableField(const char *name)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

} // namespace

// A name of blanks such as "   " trims to nothing and cannot be saved. The address has no say in
// it and may stay empty.
bool Draft::canSave() const
{
    return !name.trimmed().isEmpty();
}

// Trimmed like the fields that are sent, so typing a blank after "Bar" gives the same pair as
// before and does not count as a change.
QVariant Draft::snapshot() const
{
    return QVariantList{name.trimmed(), address.trimmed()};
}

boost::json::object Draft::fields(const std::optional<QString> &id) const
{
    boost::json::object out;
    // A new location leaves the key out altogether instead of sending an empty id.
    if (id)
        out["id"] = json::jstr(*id);
    out["name"] = json::jstr(name.trimmed());
    out["address"] = json::jstr(address.trimmed());
    return out;
}

// No record gives two empty texts, which is how the form for a new location starts.
Draft draftOf(const std::optional<boost::json::object> &location)
{
    if (!location)
        return {};
    return {settings_records::text(*location, "name"),
            settings_records::text(*location, "address")};
}

QString expiryClock(const std::optional<QDateTime> &expiresAt)
{
    // A missing and an invalid time both give the empty text, which validUntilLine() turns into no
    // line at all.
    if (!expiresAt || !expiresAt->isValid())
        return {};
    // Shown in the device's own zone: an expiry at 07:05 UTC reads "09:05" on a machine two hours
    // ahead. The date is dropped.
    return expiresAt->toLocalTime().toString(QStringLiteral("HH:mm"));
}

std::optional<QString> validUntilLine(const LocationsL &t,
                                      const std::optional<QDateTime> &expiresAt)
{
    const QString clock = expiryClock(expiresAt);
    if (clock.isEmpty())
        return std::nullopt;
    return fmt(t.validUntilOnce, {{QStringLiteral("time"), clock}});
}

LocationForm::LocationForm(std::optional<boost::json::object> location,
                           std::function<void(LocationForm *)> onDelete,
                           QWidget *parent)
    : QWidget(parent)
    , m_location(std::move(location))
{
    setObjectName(QStringLiteral("locationForm"));
    const LocationsL &t = locationsL(parent ? static_cast<const QObject *>(parent) : this);
    // The button, guard and dialog callbacks below hold the form weakly and do nothing once it is
    // gone.
    QPointer<LocationForm> self(this);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(20, 12, 20, 12);
    l->setSpacing(6);
    m_name = clearableField("locationName");
    m_address = clearableField("locationAddress");
    // Filled before textChanged is connected, so these calls do not reach refresh(); the one call
    // near the end of the constructor sets Save for the starting texts.
    const Draft draft = draftOf(m_location);
    m_name->setText(draft.name);
    m_address->setText(draft.address);
    auto *nameCaption = new KitText(t.locationName, 13, Muted);
    auto *addressCaption = new KitText(t.address, 13, Muted);
    // Kept as plain widgets, but retext() casts them back to KitText without a check, so they must
    // stay of that type.
    m_nameCaption = nameCaption;
    m_addressCaption = addressCaption;
    l->addWidget(nameCaption);
    l->addWidget(m_name);
    l->addSpacing(6);
    l->addWidget(addressCaption);
    l->addWidget(m_address);
    applyOfficeLook(content);

    OfficeDialogButtonsOptions buttons;
    buttons.onCancel = [self] {
        // Through the guard: a changed dialog asks first.
        if (self)
            requestModalBack(self);
    };
    // A new location has nothing to delete, so it gets neither label nor action here.
    if (m_location) {
        buttons.deleteLabel = t.deleteButton;
        buttons.onDelete = [self, onDelete] {
            if (self && onDelete)
                onDelete(self);
        };
    }
    m_buttons = officeDialogButtons(
        this,
        t.cancel,
        [self] {
            if (self)
                self->save();
        },
        t.save,
        buttons);
    auto *body = new OfficeDialogBody(content, m_buttons);

    // The guard reads the form through two callbacks: the trimmed pair to tell whether something
    // changed, and a save to run on the way out. While the name is blank the second one hands back
    // no save, as save() would do nothing then.
    m_guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] { return self ? self->draft().snapshot() : QVariant(); },
        [self]() -> FormSave {
            if (!self || !self->draft().canSave())
                return nullptr;
            // The task is done as soon as save() has asked the dialog to close. The request to the
            // server comes later, in edit(), so its failure does not reach the guard.
            return [self]() -> QCoro::Task<void> {
                if (self)
                    self->save();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_guard);
    // The address is not connected, since canSave() looks at the name alone.
    connect(m_name, &QLineEdit::textChanged, this, &LocationForm::refresh);
    refresh();
    // The focus waits for the next turn of the event loop, because the form is still being built
    // here and its dialog does not show it yet.
    QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
        if (name)
            name->setFocus();
    });
}

// The texts as typed, blanks included; canSave(), snapshot() and fields() each do their own
// trimming.
Draft LocationForm::draft() const
{
    return {m_name->text(), m_address->text()};
}

// Found by the object name within the button row, as are the two below. The result is null when no
// such button exists, so callers check it.
KitButton *LocationForm::saveButton() const
{
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogMain"));
}

KitButton *LocationForm::cancelButton() const
{
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogCancel"));
}

KitButton *LocationForm::deleteButton() const
{
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogDelete"));
}

// Checks the name itself, because the button, the guard and outside callers all come through here.
// The draft becomes the result of the dialog that edit() is waiting for.
void LocationForm::save()
{
    if (draft().canSave())
        closeModalWith(this, draft());
}

// Save is switched by giving it an action or taking it away. It runs on every change of the name,
// so the button follows the text: clearing "Bar" removes the action, typing one letter brings it
// back.
void LocationForm::refresh()
{
    KitButton *main = saveButton();
    if (!main)
        return;
    QPointer<LocationForm> self(this);
    if (draft().canSave())
        main->setAction([self] {
            if (self)
                self->save();
        });
    else
        main->setAction({});
}

// Swaps captions and button labels in place and leaves the two fields alone, so a change of
// language does not lose what was typed.
void LocationForm::retext()
{
    const LocationsL &t = locationsL(this);
    static_cast<KitText *>(m_nameCaption)->setText(t.locationName);
    static_cast<KitText *>(m_addressCaption)->setText(t.address);
    if (KitButton *b = saveButton())
        b->setLabel(t.save);
    if (KitButton *b = cancelButton())
        b->setLabel(t.cancel);
    if (KitButton *b = deleteButton())
        b->setLabel(t.deleteButton);
}

void LocationForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(event);
}

} // namespace locations

namespace {

using locations::LocationForm;

// The one row set that listing, saving and deleting all use.
constexpr OfficeResource::Rows LocationRows = OfficeResource::rowsOf("locations");

QString locationQuestion(const LocationsL &t, const QString &name)
{
    return fmt(t.deleteQuestion, {{QStringLiteral("name"), name}});
}

// Keeps a label's font at the code's size, bold and spaced out, whatever font it is given.
class BigType final : public QObject
{
public:
    // Being a child of the label, the filter is deleted with it, so the caller need not keep the
    // pointer. The font is set once at once and again whenever a font change arrives.
    explicit BigType(QWidget *label)
        : QObject(label)
        , m_label(label)
    {
        apply();
        label->installEventFilter(this);
    }

protected:
    // Returns false in all cases, so the label still handles its own events, the font change
    // included.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::FontChange && !m_applying)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QFont want = kitFont(m_label, 40, QFont::Bold, 6);
        if (m_label->font() == want)
            return;
        // setFont() sends another FontChange before it returns. The flag keeps that one from
        // coming back into apply().
        m_applying = true;
        m_label->setFont(want);
        m_applying = false;
    }

    QWidget *m_label;
    bool m_applying = false;
};

KitButton::Look doneLook()
{
    KitButton::Look look;
    look.fill = QColor::fromRgba(palette::AccentBlue);
    look.text = QColor::fromRgba(palette::White);
    return look;
}

// The code dialog's body. The code lives only in its label, gone with the dialog.
QWidget *codeBody(QWidget *dialog,
                  const QString &locationName,
                  const QString &code,
                  const std::optional<QDateTime> &expiresAt)
{
    // The texts are read through the dialog, as the content made next is not in it yet.
    const LocationsL &t = locationsL(dialog);
    auto *content = new QWidget(dialog);
    content->setObjectName(QStringLiteral("pairingCodeDialog"));
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(20, 8, 20, 20);
    l->setSpacing(10);
    auto *name = new KitText(locationName, 14, QColor::fromRgba(palette::OfficeSecondary));
    name->setObjectName(QStringLiteral("pairingLocation"));
    name->setAlignment(Qt::AlignHCenter);
    name->setWrap(true);
    auto *codeText = new SelectableText(code, 40, QColor::fromRgba(palette::White));
    codeText->setObjectName(QStringLiteral("pairingCode"));
    // Large, bold and spaced out, kept so when the label takes its scope's font again.
    new BigType(codeText);
    codeText->setAlignment(Qt::AlignCenter);
    auto *hint = new KitText(t.pairingHint, 14, QColor::fromRgba(palette::OfficeText));
    hint->setObjectName(QStringLiteral("pairingHint"));
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWrap(true);
    l->addWidget(name);
    l->addWidget(codeText);
    l->addWidget(hint);
    // Without a usable expiry the label is left out, rather than shown empty.
    if (const auto until = locations::validUntilLine(t, expiresAt)) {
        auto *valid = new KitText(*until, 13, QColor::fromRgba(palette::OfficeSecondary));
        valid->setObjectName(QStringLiteral("pairingValidUntil"));
        valid->setAlignment(Qt::AlignHCenter);
        valid->setWrap(true);
        l->addWidget(valid);
    }
    // Done closes the dialog through its body and passes no result, as pairTill() does not look at
    // one.
    QPointer<QWidget> self(content);
    auto *done = new KitButton(t.done, doneLook(), [self] {
        if (self)
            closeModal(self);
    });
    done->setObjectName(QStringLiteral("pairingDone"));
    l->addSpacing(6);
    l->addWidget(done);
    return content;
}

} // namespace

// The busy flag sits behind a shared pointer so that the badge callbacks can read it from their
// own copy, without going through the screen. Most of the work here is filling the declaration,
// which is then moved into the list page.
LocationsScreen::LocationsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_busy(std::make_shared<bool>(false))
{
    setObjectName(QStringLiteral("LocationsScreen"));
    QPointer<LocationsScreen> self(this);
    // The resource and the user's id are copied into the load callback, so a load that is under
    // way does not reach into the screen.
    const OfficeResource resource(m_api, LocationRows);
    const QString userId = m_user.id;
    const RosterUser acting = m_user;
    std::shared_ptr<bool> busy = m_busy;

    OfficeListDeclaration d;
    d.title = title;
    d.columns = {OfficeListColumn{QString(), 1, Qt::AlignLeading, [](const boost::json::object &r) {
                                      return settings_records::text(r, "name");
                                  }}};
    d.subline = [](const boost::json::object &r) {
        return settings_records::text(r, "address").trimmed();
    };
    d.hasSubline = [](const boost::json::object &r) {
        return !settings_records::text(r, "address").trimmed().isEmpty();
    };
    // The row's button: painted rows hold no widgets, so it is the row's badge.
    d.badge = [self, busy](const boost::json::object &) -> std::optional<OfficeListBadge> {
        // The label is looked up on each reading of the badge, which is why the declaration's
        // retext below does not cover it. The grey fill also depends on the moment of reading, so
        // setBusy() has to ask for a new one.
        const LocationsL &t = locationsL(self.data());
        return OfficeListBadge{
            t.connectTill,
            *busy ? std::optional<QColor>(QColor::fromRgba(palette::OfficeBorder)) : std::nullopt,
            icons::pointOfSale()};
    };
    d.trailingSlot = 190;
    // The task is not awaited: pairTill() starts at once and carries on by itself. Taps during a
    // running request are dropped.
    d.onBadgeTap = [self, busy](const boost::json::object &row) {
        if (self && !*busy)
            self->pairTill(row);
    };
    d.load = [resource, userId]() -> QCoro::Task<boost::json::array> {
        co_return co_await resource.list(userId);
    };
    // True tells the page that something was stored or deleted and the list has to be loaded
    // again; false covers a cancel and a failure alike. The same holds for the edit callback.
    d.create = [self](QWidget *context) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<bool> editing = self->edit(context, std::nullopt);
        co_return co_await std::move(editing);
    };
    d.edit = [self](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->edit(context, row);
    };
    // The role is given no pass: the key itself is needed.
    d.allowed = [acting] {
        return acting.has(u"locations.manage");
    };
    d.errorViewOnFailedReload = true;
    d.retext = [](OfficeListDeclaration &declared, const QObject *context) {
        const LocationsL &t = locationsL(context);
        declared.emptyText = t.noLocationsYet;
        declared.noConnectionText = t.noConnection;
        declared.noAccessText = t.noLocationsAccess;
        declared.createLabel = t.add;
    };
    m_page = new OfficeListPage(std::move(d));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *LocationsScreen::list() const
{
    return m_page->state();
}

QString LocationsScreen::errorText(std::exception_ptr error) const
{
    return officeErrorText(error, locationsL(this).noConnection, this);
}

// One flag stands for the whole screen, so a request for one location greys the badges of all
// rows. It is written before the rows are read again, because the badge callback takes its colour
// from it.
void LocationsScreen::setBusy(bool busy)
{
    *m_busy = busy;
    if (OfficeListModel *model = m_page->model())
        for (int row = 0; row < model->rowCount(); ++row)
            model->rereadBadge(row);
    if (BarButton *add = m_page->createButton())
        add->setEnabled(!busy);
}

// Shows the dialog, waits for it to close and then stores the draft. No location means a new one.
// There are three ways out of the dialog: deleted, typed, or neither.
QCoro::Task<bool> LocationsScreen::edit(QWidget *context,
                                        std::optional<boost::json::object> location)
{
    QPointer<LocationsScreen> self(this);
    // Shared with remove(), which runs while this coroutine waits for the dialog and has no other
    // way to report back.
    auto deleted = std::make_shared<bool>(false);
    const std::optional<QString> id
        = location ? std::optional(settings_records::text(*location, "id")) : std::nullopt;
    ModalBuilder builder = [self, location, deleted](QWidget *dialog) -> QWidget * {
        auto *form = new LocationForm(
            location,
            [self, location, deleted](LocationForm *form) {
                // Not awaited, so the question and the request run on their own while the dialog
                // stays open beneath them.
                if (self && location)
                    self->remove(form, *location, deleted);
            },
            dialog);
        if (self)
            self->m_form = form;
        return form;
    };
    const bool isNew = !location;
    ModalTitle title = [isNew](const QWidget *c) {
        const LocationsL &t = locationsL(c);
        return isNew ? t.newLocation : t.location;
    };
    // Save closes the dialog with what was typed; any other way out with nothing.
    const std::optional<locations::Draft> typed = co_await showOfficeDialog<locations::Draft>(
        context, std::move(builder), std::move(title), 480);
    // The screen may have been destroyed while the dialog was open, so no member is touched before
    // this check.
    if (!self)
        co_return false;
    self->m_form = nullptr;
    // Looked at before the draft: remove() closes the dialog without a result, which would
    // otherwise pass for a cancel and leave the deleted row in the list.
    if (*deleted)
        co_return true; // the list reloads
    if (!typed)
        co_return false;
    setBusy(true);
    std::exception_ptr failure;
    try {
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<boost::json::object> saving
            = OfficeResource(m_api, LocationRows).save(typed->fields(id), m_user.id);
        co_await std::move(saving);
    } catch (...) {
        // Kept for later, so that the busy state is lifted in one place for success and failure,
        // and before the toast appears.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    setBusy(false);
    if (failure) {
        showTovuToast(this, errorText(failure), {.kind = ToastKind::error});
        // The dialog has already closed at this point, so a failed save shows as a toast and the
        // list is not loaded again.
        co_return false;
    }
    co_return true;
}

// Asks, deletes on the server and closes the form's dialog, in that order. The form is held
// weakly, since it can be closed while the question or the request is pending.
QCoro::Task<void> LocationsScreen::remove(QPointer<LocationForm> form,
                                          boost::json::object location,
                                          std::shared_ptr<bool> deleted)
{
    QPointer<LocationsScreen> self(this);
    const LocationsL &t = locationsL(form ? static_cast<QWidget *>(form) : this);
    // Made before the question is awaited: g++ 12 mishandles braced temporaries of an awaited
    // expression.
    const QString question = locationQuestion(t, settings_records::text(location, "name"));
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    QWidget *asker = form ? static_cast<QWidget *>(form) : this;
    const bool yes
        = co_await confirmAction(asker, t.deleteButton, t.deleteLocationHint, question, options);
    // Only while the dialog is still open.
    if (!yes || !self || !form)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> removing = OfficeResource(m_api, LocationRows)
                                         .remove(settings_records::text(location, "id"), m_user.id);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        // The dialog stays open with its fields as typed.
        showTovuToast(this, errorText(failure), {.kind = ToastKind::error});
        co_return;
    }
    *deleted = true;
    // The flag is set before closing, because the close lets edit() go on and read it. If the form
    // went away during the request, there is nothing left to close.
    if (form)
        closeModal(form.data());
}

// Fetches a code and shows it. Busy covers the request alone and is lifted before the dialog
// opens.
QCoro::Task<void> LocationsScreen::pairTill(boost::json::object location)
{
    // Checked here as well as in the badge tap, because this method is public and can be called
    // directly.
    if (*m_busy)
        co_return;
    QPointer<LocationsScreen> self(this);
    setBusy(true);
    std::optional<PairingCode> code;
    std::exception_ptr failure;
    try {
        QCoro::Task<PairingCode> asking
            = m_api.pairingCode(settings_records::text(location, "id"), m_user.id);
        code = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    // The code is set only when the request succeeded, so without one the failure holds the
    // exception to report.
    if (!code) {
        showTovuToast(this, errorText(failure), {.kind = ToastKind::error});
        co_return;
    }
    const QString name = settings_records::text(location, "name");
    const QString shown = code->code;
    const std::optional<QDateTime> expiresAt = code->expiresAt;
    code.reset(); // the label holds the only copy from here on
    ModalBuilder builder = [self, name, shown, expiresAt](QWidget *dialog) -> QWidget * {
        QWidget *body = codeBody(dialog, name, shown, expiresAt);
        if (self)
            self->m_codeDialog = body;
        return body;
    };
    ModalTitle title = [](const QWidget *c) {
        return locationsL(c).codeForNewTill;
    };
    // Nothing of the screen is used after this wait, so no check has to follow it.
    co_await showOfficeDialog<bool>(this, std::move(builder), std::move(title));
}

} // namespace tovu
