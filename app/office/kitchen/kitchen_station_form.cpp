/*
 * Builds the form for one kitchen station and its printers, and hands back what was entered.
 * StationFormState holds the typed values, cleans them in its setters and emits changed();
 * StationFormBody draws fields that write to those setters and, on changed(), refreshes Save or
 * schedules a rebuild when the printer mode differs. makeStationForm() ties state, body and page
 * together through a shared slot, because the body exists before its page. Save and delete store
 * nothing themselves: they close the route with a result for whoever opened it.
 */
#include "kitchen_station_form.h"

#include "i18n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "theme.h"
#include "windows_printer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStationForm, "tovu.office.station")

namespace tovu {

namespace {

constexpr int NameLimit = 40;
constexpr qint64 DefaultPort = 9100;

// Compares with '0' to '9' directly, so digits of other scripts are dropped too; "91 00a" becomes
// "9100".
QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

// An absent port is shown as the default one, so the field does not open empty.
QString portText(std::optional<qint64> port)
{
    return QString::number(port.value_or(DefaultPort));
}

} // namespace

// No value means "no such printer": blanks alone count as an empty field, and config() then leaves
// out that printer's port as well.
std::optional<QString> stationHostOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

qint64 stationPortOf(const QString &text)
{
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    // Empty text, text that is no number and numbers outside 1 to 65535 all fall back to the
    // default: "9101" stays 9101, while "0" and "70000" become 9100. A bad port therefore does not
    // block saving.
    return ok && port >= 1 && port <= 65535 ? port : DefaultPort;
}

// Letters and the hyphen are kept because a host name is accepted as well as an IP address;
// "kitchen_1.lan" loses only the underscore.
QString stationAddressFilter(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || c == u'.' || c == u'-')
            out += c;
    return out;
}

// Without a station the values are the defaults of StationFormValues. With one, missing optional
// addresses become empty text, which stationHostOf() turns back into "none" on saving.
StationFormValues StationFormValues::of(const std::optional<KitchenStationConfig> &station)
{
    StationFormValues v;
    if (!station)
        return v;
    v.name = station->name;
    v.ip = station->printerIp;
    v.port = QString::number(station->printerPort);
    v.dupIp = station->duplicatePrinterIp.value_or(QString());
    v.dupPort = portText(station->duplicatePrinterPort);
    v.backupIp = station->backupPrinterIp.value_or(QString());
    v.backupPort = portText(station->backupPrinterPort);
    v.combined = station->combinedTicket;
    v.windowsPrinter = station->windowsPrinter.value_or(QString());
    // The mode is not stored as such: a station counts as USB exactly when it names a Windows
    // printer.
    v.usb = !v.windowsPrinter.isEmpty();
    return v;
}

// ---- state

StationFormState::StationFormState(std::optional<KitchenStationConfig> station, QObject *parent)
    : QObject(parent)
    , m_station(std::move(station))
    , m_values(StationFormValues::of(m_station))
    , m_installed(WindowsPrinter::list())
{}

void StationFormState::setValues(StationFormValues values)
{
    m_values = std::move(values);
    emit changed();
}

// The shared end of the text setters. It compares the cleaned value with the stored one, so a
// keystroke that the filter removes emits nothing and a change is reported once.
void StationFormState::set(QString StationFormValues::*field, const QString &value)
{
    if (m_values.*field == value)
        return;
    m_values.*field = value;
    emit changed();
}

void StationFormState::setName(const QString &name)
{
    set(&StationFormValues::name, name.left(NameLimit));
}

void StationFormState::setIp(const QString &ip)
{
    set(&StationFormValues::ip, stationAddressFilter(ip));
}

void StationFormState::setPort(const QString &port)
{
    set(&StationFormValues::port, digitsOf(port));
}

void StationFormState::setDupIp(const QString &ip)
{
    set(&StationFormValues::dupIp, stationAddressFilter(ip));
}

void StationFormState::setDupPort(const QString &port)
{
    set(&StationFormValues::dupPort, digitsOf(port));
}

void StationFormState::setBackupIp(const QString &ip)
{
    set(&StationFormValues::backupIp, stationAddressFilter(ip));
}

void StationFormState::setBackupPort(const QString &port)
{
    set(&StationFormValues::backupPort, digitsOf(port));
}

void StationFormState::setCombined(bool on)
{
    if (m_values.combined == on)
        return;
    m_values.combined = on;
    emit changed();
}

// Only the mode changes. The address and the Windows printer typed so far both stay in the values;
// config() picks the one that belongs to the mode.
void StationFormState::setUsb(bool usb)
{
    if (m_values.usb == usb)
        return;
    m_values.usb = usb;
    emit changed();
}

void StationFormState::setWindowsPrinter(const QString &name)
{
    set(&StationFormValues::windowsPrinter, name);
}

void StationFormState::setInstalledPrinters(QStringList names)
{
    m_installed = std::move(names);
    emit changed();
}

// Installed printers in their own order without repeats, then the chosen one if it is not among
// them. So a station set up with a printer this computer lacks still shows it and keeps it on
// saving.
QStringList StationFormState::printerChoices() const
{
    QStringList out;
    for (const QString &name : m_installed)
        if (!out.contains(name))
            out << name;
    if (!m_values.windowsPrinter.isEmpty() && !out.contains(m_values.windowsPrinter))
        out << m_values.windowsPrinter;
    return out;
}

// Asks for a name that is not just blanks and, in USB mode, for a chosen printer. An empty address
// is allowed in network mode, and the duplicate and backup printers are not checked.
bool StationFormState::canSave() const
{
    return !m_values.name.trimmed().isEmpty()
           && (!m_values.usb || !m_values.windowsPrinter.isEmpty());
}

KitchenStationConfig StationFormState::config() const
{
    const StationFormValues &v = m_values;
    KitchenStationConfig c;
    // An empty id marks a station that has not been stored yet; an existing one keeps its id
    // through the edit.
    c.id = m_station ? m_station->id : QString();
    c.name = v.name.trimmed();
    // The two modes exclude each other: USB clears the address and sets the Windows printer,
    // network does the reverse. A stored station thus opens again in the mode it was saved in.
    c.printerIp = v.usb ? QString() : v.ip.trimmed();
    c.printerPort = stationPortOf(v.port);
    if (v.usb && !v.windowsPrinter.isEmpty())
        c.windowsPrinter = v.windowsPrinter;
    c.duplicatePrinterIp = stationHostOf(v.dupIp);
    // The port is set only along with an address. A form whose duplicate address is empty and
    // whose port reads 9100 gives neither.
    if (c.duplicatePrinterIp)
        c.duplicatePrinterPort = stationPortOf(v.dupPort);
    c.backupPrinterIp = stationHostOf(v.backupIp);
    if (c.backupPrinterIp)
        c.backupPrinterPort = stationPortOf(v.backupPort);
    c.combinedTicket = v.combined;
    return c;
}

// The values that decide whether the form differs from its start. They are trimmed, so blanks
// around a name are no change, but ports are compared as typed: clearing "9100" is a change
// although config() would give 9100 again.
QVariant StationFormState::snapshot() const
{
    const StationFormValues &v = m_values;
    return QVariantList{v.name.trimmed(),
                        v.usb,
                        v.ip.trimmed(),
                        v.windowsPrinter,
                        v.port.trimmed(),
                        v.dupIp.trimmed(),
                        v.dupPort.trimmed(),
                        v.backupIp.trimmed(),
                        v.backupPort.trimmed(),
                        v.combined};
}

// ---- page

namespace {

using Setter = void (StationFormState::*)(const QString &);

class StationFormBody final : public OfficeFormBody
{
public:
    StationFormBody(StationFormState *state, std::shared_ptr<QPointer<OfficeFormPage>> page)
        : m_state(state)
        , m_page(std::move(page))
    {
        setObjectName(QStringLiteral("stationFormBody"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        connect(state, &StationFormState::changed, this, [this] { follow(); });
        // During this first build the page slot is still empty, as the page is created after the
        // body; that is why uses of *m_page check it.
        rebuild();
    }

private:
    // Typing only follows Save; a change of the printer mode builds again.
    void follow()
    {
        // Compared with the mode last drawn, not with the previous value. The rebuild is
        // scheduled, as the change may come from a chip that a rebuild replaces; rebuilding on
        // each keystroke would also take the focus from the field.
        if (m_state->values().usb != m_shownUsb)
            scheduleRebuild();
        if (*m_page)
            (*m_page)->refreshSave();
    }

    // The text is given before the signal is connected, so building a field does not write back to
    // the state. The validator refuses unwanted characters as they are typed, and the setter
    // filters once more.
    QLineEdit *field(const char *name, const QString &text, Setter setter, bool address)
    {
        auto *edit = new QLineEdit(text);
        edit->setObjectName(QString::fromLatin1(name));
        static const QRegularExpression addressChars(QStringLiteral("[0-9A-Za-z.\\-]*"));
        static const QRegularExpression digits(QStringLiteral("[0-9]*"));
        edit->setValidator(new QRegularExpressionValidator(address ? addressChars : digits, edit));
        edit->setInputMethodHints(address ? Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers
                                          : Qt::ImhDigitsOnly);
        // The state is reached through a guarded pointer, so a late signal during teardown finds
        // null instead of a destroyed object. The field itself is the context, which ends the
        // connection with it.
        QPointer<StationFormState> state(m_state);
        connect(edit, &QLineEdit::textChanged, edit, [state, setter](const QString &value) {
            if (state)
                (state.data()->*setter)(value);
        });
        return edit;
    }

    QWidget *printerRow(const char *prefix,
                        const QString &ip,
                        Setter setIp,
                        const QString &port,
                        Setter setPort,
                        const QString &hint)
    {
        const KitchenStationsL &t = kitchenStationsL(this);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        // The object names are made from the prefix: "stationDup" gives "stationDupIp" and
        // "stationDupPort". The temporary byte array lives until the call ends, which is enough
        // because field() copies the name into a QString.
        QLineEdit *address
            = field(QByteArray(QByteArray(prefix) + "Ip").constData(), ip, setIp, true);
        address->setPlaceholderText(hint);
        QLineEdit *portField
            = field(QByteArray(QByteArray(prefix) + "Port").constData(), port, setPort, false);
        auto *portBox = new OfficeField(t.port, portField);
        portBox->setFixedWidth(110);
        h->addWidget(new OfficeField(t.ipAddress, address), 1);
        h->addWidget(portBox);
        return row;
    }

    // Built in USB mode only, which is why the USB chip starts chosen and the network chip does
    // not. Choosing network changes the state, and follow() then sees the new mode and has the
    // form rebuilt with an address row.
    QWidget *modeChips()
    {
        const KitchenStationsL &t = kitchenStationsL(this);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *usb = new OfficeFilterChip(t.usbWindows, true);
        usb->setObjectName(QStringLiteral("stationUsbChip"));
        auto *network = new OfficeFilterChip(t.networkIp, false);
        network->setObjectName(QStringLiteral("stationNetworkChip"));
        // The chosen mode stays chosen: a tap on it keeps it.
        connect(usb, &OfficeFilterChip::selectionChanged, usb, [usb] { usb->setSelected(true); });
        QPointer<StationFormState> state(m_state);
        connect(network, &OfficeFilterChip::selectionChanged, network, [state] {
            if (state)
                state->setUsb(false);
        });
        h->addWidget(usb);
        h->addWidget(network);
        h->addStretch(1);
        return row;
    }

    QWidget *windowsPicker()
    {
        const KitchenStationsL &t = kitchenStationsL(this);
        const QStringList choices = m_state->printerChoices();
        // Empty only when nothing is installed and no printer was chosen before. The text takes
        // the place of the box, and canSave() keeps Save off in this mode.
        if (choices.isEmpty()) {
            auto *none = new KitText(t.noWindowsPrinters, 14, rgba(palette::Red));
            none->setObjectName(QStringLiteral("stationNoPrinters"));
            none->setWrap(true);
            return none;
        }
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("stationWindowsPrinter"));
        combo->addItems(choices);
        // A filled box selects its first entry by itself. Here indexOf() gives -1 when no printer
        // is chosen, which leaves the box blank, so the user is not shown a printer that the state
        // does not hold.
        combo->setCurrentIndex(int(choices.indexOf(m_state->values().windowsPrinter)));
        QPointer<StationFormState> state(m_state);
        // activated comes only from the user's choice, not from setCurrentIndex() above, so
        // opening the form changes no value.
        connect(combo, &QComboBox::activated, combo, [state, combo](int index) {
            if (state)
                state->setWindowsPrinter(index >= 0 ? combo->itemText(index) : QString());
        });
        return new OfficeField(t.windowsPrinter, combo);
    }

    // Draws all fields anew from the state, so what was typed survives a change of mode.
    void rebuild() override
    {
        const KitchenStationsL &t = kitchenStationsL(this);
        const StationFormValues &v = m_state->values();
        // Must be recorded with each build; otherwise follow() would go on seeing a difference and
        // schedule a rebuild at every change.
        m_shownUsb = v.usb;
        QPointer<StationFormState> state(m_state);

        QLineEdit *name = field("stationName", v.name, &StationFormState::setName, false);
        // field() has set it up as a digits-only field; a name takes any text, so the validator
        // and the input hint are taken off again.
        name->setValidator(nullptr);
        name->setInputMethodHints(Qt::ImhNone);
        name->setMaxLength(NameLimit);
        QList<QWidget *> left{new OfficeField(t.stationName, name)};
        if (v.usb) {
            left << modeChips() << windowsPicker();
        } else {
            left << printerRow("station",
                               v.ip,
                               &StationFormState::setIp,
                               v.port,
                               &StationFormState::setPort,
                               t.emptyPrintsOnTillPrinter);
        }
        const auto note = [](const QString &text) {
            auto *k = new KitText(text, 13, rgba(palette::OfficeSecondary));
            k->setWrap(true);
            return k;
        };
        // The explanation wraps under the switch: the row's own second line would cut it.
        auto *combined = new OfficeSwitchRow(t.combinedTicket, v.combined);
        combined->setObjectName(QStringLiteral("stationCombined"));
        connect(combined, &OfficeSwitchRow::switched, combined, [state](bool on) {
            if (state)
                state->setCombined(on);
        });
        auto *combinedHint = note(t.combinedTicketHint);
        combinedHint->setObjectName(QStringLiteral("stationCombinedHint"));
        left << combined << combinedHint;

        auto *backupHeading = new KitText(t.backupPrinterOptional, 15, rgba(palette::OfficeText));
        backupHeading->setWeight(QFont::DemiBold);
        backupHeading->setWrap(true);
        QList<QWidget *> right{note(t.duplicatePrinterHint),
                               printerRow("stationDup",
                                          v.dupIp,
                                          &StationFormState::setDupIp,
                                          v.dupPort,
                                          &StationFormState::setDupPort,
                                          QStringLiteral("192.168.1.51")),
                               backupHeading,
                               note(t.backupPrinterHint),
                               printerRow("stationBackup",
                                          v.backupIp,
                                          &StationFormState::setBackupIp,
                                          v.backupPort,
                                          &StationFormState::setBackupPort,
                                          QStringLiteral("192.168.1.52"))};
        replaceContent(
            new OfficeFormColumns(left, right, t.stationPrinter, t.duplicatePrinterOptional));
        // Only a new station puts the cursor in the name, and only on the first build, so a later
        // rebuild does not pull the focus back there. The zero timer waits until the event loop
        // runs again, when the body has been put into its page; with the field as context, the
        // call is dropped if the field is gone by then.
        if (m_state->isNew() && !m_focused) {
            m_focused = true;
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
        }
        relabelPage(*m_page, t.save, t.deleteButton, t.cancel);
        if (*m_page)
            (*m_page)->refreshSave();
    }

    StationFormState *m_state;
    std::shared_ptr<QPointer<OfficeFormPage>> m_page;
    bool m_shownUsb = false;
    bool m_focused = false;
};

// The guarded pointers are taken by value because the coroutine waits for the answer and outlives
// the call. Nobody awaits this task, so failures are caught and logged here.
QCoro::Task<void> askDelete(QPointer<StationFormState> state, QPointer<OfficeFormPage> page)
{
    try {
        // A new station has nothing to delete, so there is no question either.
        if (!state || !page || !state->station())
            co_return;
        const KitchenStationsL &t = kitchenStationsL(page);
        const QString title
            = fmt(t.deleteStationConfirm, {{QStringLiteral("name"), state->station()->name}});
        ConfirmOptions options;
        options.danger = true;
        options.light = true;
        options.cancelLabel = t.cancel;
        const bool yes = co_await confirmAction(page, t.deleteButton, QString(), title, options);
        // The page may have been closed while the question was open, hence the second check before
        // it is used.
        if (!yes || !page)
            co_return;
        if (Navigator *nav = Navigator::of(page))
            nav->closeRoute(page, std::any(StationResult{std::nullopt, {}, true}));
    } catch (...) {
        qCWarning(lcStationForm) << "delete question failed";
    }
}

} // namespace

// The order of steps matters: state, then body, then page, then the slot, and only then the typed
// values, whose signal makes the body refresh Save through the slot.
OfficeFormPage *makeStationForm(const QWidget *context,
                                std::optional<KitchenStationConfig> station,
                                std::optional<StationFormValues> typed)
{
    // Shared by the body and the callbacks, all of which are made before the page. The inner
    // QPointer becomes null when the page is destroyed, and the shared pointer does not own the
    // page.
    auto slot = std::make_shared<QPointer<OfficeFormPage>>();
    auto *state = new StationFormState(std::move(station));
    auto *body = new StationFormBody(state, slot);
    // From here the state lives as long as the body; stationFormState() also relies on it being
    // found among the page's descendants.
    state->setParent(body);
    const KitchenStationsL &t = kitchenStationsL(context);
    QPointer<StationFormState> guarded(state);
    OfficeFormPageOptions o;
    o.title = state->isNew() ? t.newStation : t.station;
    o.body = body;
    // The callbacks belong to the page's options, so they hold the state weakly and give an empty
    // or false answer once it is gone.
    o.snapshot = [guarded]() -> QVariant {
        return guarded ? guarded->snapshot() : QVariant();
    };
    o.saveLabel = t.save;
    o.canSave = [guarded] {
        return guarded && guarded->canSave();
    };
    // The captures belong to the lambda, not to the coroutine. That holds here because the body
    // has no co_await and ends before the call returns; with one, they would have to be copied
    // into locals first.
    o.onSave = [guarded, slot]() -> QCoro::Task<void> {
        QPointer<OfficeFormPage> page = *slot;
        // Asked again at the moment of saving, so the route is not closed with an incomplete
        // station even if the button's state lags behind.
        if (!guarded || !page || !guarded->canSave())
            co_return;
        if (Navigator *nav = Navigator::of(page))
            nav->closeRoute(page, std::any(guarded->result()));
    };
    o.backLabel = t.cancel;
    o.maxWidth = 1000;
    // Without a stored station the delete label and callback stay unset.
    if (!state->isNew()) {
        o.deleteLabel = t.deleteButton;
        o.onDelete = [guarded, slot] {
            askDelete(guarded, *slot);
        };
    }
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(QStringLiteral("stationForm"));
    *slot = page;
    // Typed before a failed save: unsaved against the station as it is stored.
    if (typed)
        state->setValues(*typed);
    // The refresh in the body's first build was skipped because the slot was empty, so Save is
    // brought up to date here.
    page->refreshSave();
    return page;
}

// Gives access to the values behind a page made by makeStationForm(); null for a null page or for
// one without such a state.
StationFormState *stationFormState(OfficeFormPage *page)
{
    return page ? page->findChild<StationFormState *>() : nullptr;
}

} // namespace tovu
