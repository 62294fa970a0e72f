/*
 * Shows and changes the settings of this one device: language, thousands separator, main till and
 * its address, plus a few facts about the device. The constructor builds the rows without most of
 * their texts, retranslate() fills them in, and rebuildLan() and rebuildSeparators() follow the
 * hub and the workplace preferences. Choices take effect at once; only the typed address waits for
 * Enter, Find or a save. showDeviceSettings() wraps the sheet in a scroll area and an
 * unsaved-changes guard, and opens the printer's page after the sheet has closed.
 */
#include "device_settings.h"

#include "api_base.h"
#include "background_task.h"
#include "device_services.h"
#include "format.h"
#include "i18n/device_l10n.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "lan_hub_control.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_form.h"
#include "office_routes.h"
#include "offline_store.h"
#include "pending_screen_page.h"
#include "platform_plugins.h"
#include "theme.h"
#include "till_screen_settings.h"
#include "tool_icons.h"
#include "unsaved_guard.h"
#include "virtual_keyboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDeviceSettings, "tovu.start.device")

namespace tovu {

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// What the sheet closes with when the receipt printer's page is to open: pages stand below the
// modal layers, so the sheet makes way first.
constexpr int OpenPrinterSettings = 1;

// Each language is named in itself, so these labels are never translated. The position matters:
// chip i in m_languages stands for entry i here.
const QList<std::pair<QString, QString>> &languageChoices()
{
    static const QList<std::pair<QString, QString>> choices{
        {str("ru"), str("Русский")}, {str("uz"), str("Oʻzbekcha")}, {str("en"), str("English")}};
    return choices;
}

// The chips are made in this order and rebuildSeparators() matches them by index, so both must
// keep the same order and length.
constexpr MoneySeparator Separators[] = {MoneySeparator::space,
                                         MoneySeparator::comma,
                                         MoneySeparator::dot,
                                         MoneySeparator::apostrophe,
                                         MoneySeparator::none};

// The main-till switch, painted as the forms' switch.
class SheetSwitch final : public QAbstractButton
{
public:
    SheetSwitch()
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Leaves 4 pixels around the track on each side, matching the offset in paintEvent(): a 50
        // by 30 switch gives a 58 by 38 widget with its track from 4 to 54 across.
        setFixedSize(officeSwitchSize() + QSize(8, 8));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(QPointF(4, 4), QSizeF(officeSwitchSize()));
        paintOfficeSwitch(p, track, isChecked(), rgba(palette::Green), isRightToLeft());
    }
};

QLabel *caption()
{
    auto *label = new QLabel;
    label->setStyleSheet(str("font-weight:600;"));
    return label;
}

QLabel *dim(QLabel *label)
{
    label->setWordWrap(true);
    label->setStyleSheet(str("color:#CCFFFFFF;font-size:13px;"));
    return label;
}

// A row that opens something: icon, title and the grey line under it.
QPushButton *navigationRow(const KitIcon &icon, QLabel **title, QLabel **hint)
{
    // The title and hint labels go back to the caller empty; the sheet keeps them and
    // retranslate() sets their texts.
    auto *row = new QPushButton;
    // Tall enough for the title and a wrapped grey line; the sheet's buttons are one line high.
    row->setStyleSheet(str("QPushButton{min-height:52px;padding:6px 0;text-align:left;}"));
    row->setCursor(Qt::PointingHandCursor);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(14, 8, 14, 8);
    h->setSpacing(12);
    auto *glyph = new QLabel;
    glyph->setPixmap(icon.pixmap(24, rgba(palette::White), row->devicePixelRatioF()));
    glyph->setFixedSize(24, 24);
    h->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    *title = new QLabel;
    (*title)->setStyleSheet(str("font-weight:600;"));
    *hint = dim(new QLabel);
    texts->addWidget(*title);
    texts->addWidget(*hint);
    h->addLayout(texts, 1);
    // The labels cover the button, so they let the mouse through; otherwise a press on the text
    // might not reach the row.
    for (QLabel *l : {glyph, *title, *hint})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

QPushButton *choiceChip(const QString &label, const QString &name)
{
    auto *chip = new QPushButton(label);
    chip->setObjectName(name);
    // The chips are in no exclusive group, and Qt flips a checkable button on every click. The
    // click handlers therefore set all chips of the row again, which also keeps the current choice
    // checked when it is clicked twice.
    chip->setCheckable(true);
    chip->setMinimumHeight(40);
    // Narrow sides: five samples share the sheet's width.
    chip->setStyleSheet(str("QPushButton{padding:10px 10px;}"));
    return chip;
}

} // namespace

LanStatusLine lanStatusLine(const DeviceL &t,
                            bool mainTill,
                            const std::optional<QString> &error,
                            int connectedTills,
                            const std::optional<QString> &foundAddress,
                            const std::optional<QString> &fixedAddress)
{
    if (mainTill) {
        if (error)
            return {fmt(t.couldNotOpenPort, {{str("error"), *error}}), true};
        return {fmt(t.tillsConnected, {{str("n"), QString::number(connectedTills)}}), false};
    }
    if (const std::optional<QString> &address = foundAddress ? foundAddress : fixedAddress)
        return {fmt(t.mainTillAddress, {{str("address"), *address}}), false};
    return {t.noMainTillFound, false};
}

QString deviceAddressSnapshot(bool mainTill,
                              const QString &fieldText,
                              const std::optional<QString> &fixedAddress)
{
    const QString typed = fieldText.trimmed();
    if (mainTill || typed == fixedAddress.value_or(QString()))
        return QString();
    return typed;
}

DeviceSettingsSheet::DeviceSettingsSheet(QString locationId, LanHubControl *hub, QWidget *parent)
    : QWidget(parent)
    , m_locationId(std::move(locationId))
    , m_hub(hub)
{
    setObjectName(str("deviceSettings"));
    // Stays unset without the platform's package information or with an empty version, and
    // retranslate() then shows the "no value" text. Version 1.4.0 with build 87 reads "1.4.0
    // (87)".
    if (PlatformPlugins *plugins = PlatformPlugins::current())
        if (PackageInfo *info = plugins->packageInfo(); info && !info->version().isEmpty())
            m_version = info->version() + str(" (") + info->buildNumber() + u')';

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // The lambdas below capture this pointer and test it before they touch the sheet.
    QPointer<DeviceSettingsSheet> self(this);

    m_languageCaption = caption();
    m_languageCaption->setObjectName(str("deviceLanguageCaption"));
    layout->addWidget(m_languageCaption);
    auto *languages = new QHBoxLayout;
    for (const auto &[code, label] : languageChoices()) {
        QPushButton *chip = choiceChip(label, str("languageChip_") + code);
        connect(chip, &QPushButton::clicked, this, [self, code] {
            if (!self)
                return;
            // The check marks move at once, while the language itself changes in the background;
            // retranslate() later sets them again from the language really in force.
            for (int i = 0; i < self->m_languages.size(); ++i)
                self->m_languages.at(i)->setChecked(languageChoices().at(i).first == code);
            runInBackground(LocaleScope::of(self)->setLocale(code), lcDeviceSettings(), "language");
        });
        m_languages << chip;
        languages->addWidget(chip);
    }
    languages->addStretch();
    layout->addLayout(languages);

    layout->addSpacing(10);
    m_separatorCaption = caption();
    m_separatorCaption->setObjectName(str("deviceSeparatorCaption"));
    layout->addWidget(m_separatorCaption);
    auto *separatorRow = new QWidget;
    // Amounts read left to right in every language, so do their samples.
    separatorRow->setLayoutDirection(Qt::LeftToRight);
    separatorRow->setObjectName(str("deviceSeparators"));
    auto *separators = new QHBoxLayout(separatorRow);
    separators->setContentsMargins(0, 0, 0, 0);
    for (MoneySeparator s : Separators) {
        QPushButton *chip
            = choiceChip(moneySeparatorSample(s), str("separatorChip_") + moneySeparatorName(s));
        connect(chip, &QPushButton::clicked, this, [self, s] {
            if (!self)
                return;
            // The chips are set again by a direct call, because choosing the separator already in
            // use flips its chip and need not make the preferences emit changed.
            WorkplacePrefs::instance()->setMoneySeparator(s);
            self->rebuildSeparators();
        });
        m_separators << chip;
        separators->addWidget(chip, 1);
    }
    layout->addWidget(separatorRow);
    // Keeps the chips right when the separator is changed from somewhere else while the sheet is
    // open.
    connect(WorkplacePrefs::instance(),
            &WorkplacePrefs::changed,
            this,
            &DeviceSettingsSheet::rebuildSeparators);

    layout->addSpacing(8);
    m_screenRow = navigationRow(icons::textFields(), &m_screenTitle, &m_screenHint);
    m_screenRow->setObjectName(str("deviceScreenRow"));
    connect(m_screenRow, &QPushButton::clicked, this, [self] {
        if (self)
            runInBackground(showScreenSettings(self), lcDeviceSettings(), "screen settings");
    });
    layout->addWidget(m_screenRow);
    m_printerRow = navigationRow(icons::printer(), &m_printerTitle, &m_printerHint);
    m_printerRow->setObjectName(str("devicePrinterRow"));
    connect(m_printerRow, &QPushButton::clicked, this, [self] {
        // The value must be an int, the type showDeviceSettings() waits for; any other way of
        // closing the sheet doesn't give this value.
        if (self)
            closeModalWith(self.data(), OpenPrinterSettings);
    });
    layout->addWidget(m_printerRow);

    layout->addSpacing(10);
    m_networkCaption = caption();
    m_networkCaption->setObjectName(str("deviceNetworkCaption"));
    layout->addWidget(m_networkCaption);
    auto *mainTillRow = new QHBoxLayout;
    auto *mainTillTexts = new QVBoxLayout;
    mainTillTexts->setSpacing(2);
    m_mainTillTitle = new QLabel;
    m_mainTillTitle->setObjectName(str("deviceMainTillTitle"));
    m_mainTillHint = dim(new QLabel);
    mainTillTexts->addWidget(m_mainTillTitle);
    mainTillTexts->addWidget(m_mainTillHint);
    mainTillRow->addLayout(mainTillTexts, 1);
    m_mainTill = new SheetSwitch;
    m_mainTill->setObjectName(str("deviceMainTill"));
    // Uses clicked, which only a user's action emits here, and not toggled: rebuildLan() calls
    // setChecked() whenever the hub changes, and toggled would send that state back to the hub as
    // a new request.
    connect(m_mainTill, &QAbstractButton::clicked, this, [self](bool on) {
        if (self && self->m_hub)
            runInBackground(self->m_hub->setMainTill(on), lcDeviceSettings(), "main till");
    });
    mainTillRow->addWidget(m_mainTill, 0, Qt::AlignVCenter);
    layout->addLayout(mainTillRow);
    m_lanStatus = new QLabel;
    m_lanStatus->setObjectName(str("deviceLanStatus"));
    m_lanStatus->setWordWrap(true);
    layout->addWidget(m_lanStatus);

    m_addressRow = new QWidget;
    auto *addressColumn = new QVBoxLayout(m_addressRow);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(4);
    m_addressLabel = dim(new QLabel);
    m_addressLabel->setObjectName(str("deviceAddressLabel"));
    addressColumn->addWidget(m_addressLabel);
    auto *addressLine = new QHBoxLayout;
    m_address = new QLineEdit;
    m_address->setObjectName(str("deviceHubAddress"));
    m_address->setPlaceholderText(str("192.168.1.10"));
    m_address->setMinimumHeight(40);
    m_address->setStyleSheet(str("QLineEdit{background:#1FFFFFFF;color:#FFFFFF;border:none;"
                                 "border-radius:10px;padding:0 10px;font-size:15px;}"));
    setKeyboardInputType(m_address, InputConfiguration::Type::Url);
    // The field is filled only here. rebuildLan() leaves its text alone, so a change in the hub
    // never overwrites an address that is being typed.
    if (m_hub && m_hub->fixedAddress())
        m_address->setText(*m_hub->fixedAddress());
    // Enter keeps the address without a search.
    connect(m_address, &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->storeAddress();
    });
    addressLine->addWidget(m_address, 1);
    m_find = new QPushButton;
    m_find->setObjectName(str("deviceFindHub"));
    connect(m_find, &QPushButton::clicked, this, [self] {
        if (self)
            runInBackground(self->findHub(), lcDeviceSettings(), "find the main till");
    });
    addressLine->addWidget(m_find);
    addressColumn->addLayout(addressLine);
    layout->addWidget(m_addressRow);
    if (m_hub)
        connect(m_hub, &LanHubControl::changed, this, &DeviceSettingsSheet::rebuildLan);

    layout->addSpacing(10);
    m_aboutCaption = caption();
    m_aboutCaption->setObjectName(str("deviceAboutCaption"));
    layout->addWidget(m_aboutCaption);
    auto *grid = new QGridLayout;
    // The four rows are filled by index from the facts in retranslate(), so a new fact needs a new
    // row here as well.
    for (int row = 0; row < 4; ++row) {
        m_factNames << new QLabel;
        grid->addWidget(m_factNames.last(), row, 0);
        auto *value = new QLabel;
        value->setObjectName(str("deviceFact%1").arg(row));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        m_facts << value;
    }
    layout->addLayout(grid);

    applySheetLook(this);
    // Comes after all the rows are built, since it writes to nearly every label and, through
    // rebuildLan(), to the switch, the address row and the Find button.
    retranslate();
    kit_texts::onLocaleChange(this, [self] {
        if (self)
            self->retranslate();
    });
}

// What the unsaved-changes guard reads as the sheet's state. Only the address can be pending,
// because the other settings are applied when they are clicked; without a hub there is nothing to
// store it in.
QString DeviceSettingsSheet::snapshot() const
{
    if (!m_hub)
        return QString();
    return deviceAddressSnapshot(m_hub->mainTill(), m_address->text(), m_hub->fixedAddress());
}

void DeviceSettingsSheet::storeAddress()
{
    if (m_hub)
        runInBackground(
            m_hub->setFixedAddress(m_address->text()), lcDeviceSettings(), "main till address");
}

// Stores the typed address and then looks for the main till; both the Find button and the guard's
// save run it. While a search is running, a further call returns at once. Sheet and hub can each
// disappear during a wait, so each has its own guarded pointer.
QCoro::Task<> DeviceSettingsSheet::findHub()
{
    QPointer<DeviceSettingsSheet> self(this);
    QPointer<LanHubControl> hub = m_hub;
    if (m_searching || !hub)
        co_return;
    m_searching = true;
    rebuildLan();
    try {
        const QString typed = m_address->text();
        // Stored before the search, so the address is kept even when no main till answers.
        co_await hub->setFixedAddress(typed);
        if (hub)
            co_await hub->discover();
    } catch (const std::exception &e) {
        // A failed search is only logged. The code goes on below to end the searching state, and
        // the status line then shows what the hub knows.
        qCInfo(lcDeviceSettings) << "main till not found:" << e.what();
    }
    if (!self)
        co_return;
    // Without this reset the Find button would stay disabled, and every later search or save from
    // this sheet would be refused.
    m_searching = false;
    rebuildLan();
}

void DeviceSettingsSheet::rebuildSeparators()
{
    const MoneySeparator current = WorkplacePrefs::instance()->moneySeparator();
    for (int i = 0; i < m_separators.size(); ++i)
        m_separators.at(i)->setChecked(Separators[i] == current);
}

// Reads everything from the hub again, so it may run after any change to it. Without a hub the
// switch is off and disabled, the status says that no main till was found, and Find is disabled.
// The number of tills is asked for only on a main till, the one case in which the line uses it.
void DeviceSettingsSheet::rebuildLan()
{
    const DeviceL &t = deviceL(this);
    const bool mainTill = m_hub && m_hub->mainTill();
    m_mainTill->setChecked(mainTill);
    m_mainTill->setEnabled(m_hub != nullptr);
    const LanStatusLine line = m_hub ? lanStatusLine(t,
                                                     mainTill,
                                                     m_hub->error(),
                                                     mainTill ? m_hub->connectedTills() : 0,
                                                     m_hub->foundAddress(),
                                                     m_hub->fixedAddress())
                                     : LanStatusLine{t.noMainTillFound, false};
    m_lanStatus->setText(line.text);
    m_lanStatus->setStyleSheet(line.error ? str("color:#FF453A;") : QString());
    m_addressRow->setVisible(!mainTill);
    m_find->setEnabled(!m_searching && m_hub);
}

// Sets all texts that depend on the language, and refreshes the values next to them, so it serves
// both the first fill and each later change of language.
void DeviceSettingsSheet::retranslate()
{
    const DeviceL &t = deviceL(this);
    m_languageCaption->setText(t.interfaceLanguage);
    const QString code = LocaleScope::codeOf(this);
    for (int i = 0; i < m_languages.size(); ++i)
        m_languages.at(i)->setChecked(languageChoices().at(i).first == code);
    m_separatorCaption->setText(t.thousandsSeparator);
    rebuildSeparators();
    m_screenTitle->setText(t.screen);
    m_screenHint->setText(t.screenHint);
    m_printerTitle->setText(t.receiptPrinter);
    m_printerHint->setText(t.receiptPrinterHint);
    m_networkCaption->setText(t.localNetwork);
    m_mainTillTitle->setText(t.mainTill);
    m_mainTillHint->setText(t.mainTillHint);
    m_addressLabel->setText(t.mainTillAddressHint);
    m_find->setText(t.find);
    rebuildLan();
    m_aboutCaption->setText(t.aboutThisDevice);
    QString locationName;
    // The location's name comes from the stored menu; with no menu, or no name in it, the row
    // shows the "no value" text.
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        locationName = menu->locationName.value_or(QString());
    // The order is the order of the rows on screen, and the count must not exceed the rows made in
    // the constructor.
    const QList<std::pair<QString, QString>> facts{
        {t.location, locationName.isEmpty() ? t.noValue : locationName},
        {t.locationId, m_locationId},
        {t.server, apiBase()},
        {t.appVersion, m_version.value_or(t.noValue)}};
    for (int row = 0; row < facts.size(); ++row) {
        m_factNames.at(row)->setText(facts.at(row).first);
        m_facts.at(row)->setText(facts.at(row).second);
    }
}

namespace {

// A scroll area as tall as its sheet wants (a plain one caps its wish at a few hundred pixels);
// the dialog limits it to the window.
class SheetScroll final : public QScrollArea
{
public:
    explicit SheetScroll(QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("deviceSettingsScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    }
    QSize sizeHint() const override
    {
        // Adds the scroll bar's width to the sheet's own wish, so that the bar doesn't take room
        // from the rows when it appears: a sheet of 400 by 900 with a 12 pixel bar asks for 412 by
        // 900.
        if (!widget())
            return QScrollArea::sizeHint();
        return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
};

} // namespace

// Opens the sheet as a modal, waits until it closes and, if it closed for the printer, opens that
// page over the caller's screen. The hub is held by a guarded pointer, as it may be null or go
// away while the sheet is open.
QCoro::Task<> showDeviceSettings(QWidget *context, QString locationId)
{
    QPointer<QWidget> from(context);
    QPointer<LanHubControl> hub = startupLanHub();
    ModalBuilder builder = [locationId, hub](QWidget *dialog) -> QWidget * {
        // Made inside the card: its texts read the window's language from the start.
        auto *sheet = new DeviceSettingsSheet(locationId, hub, dialog);
        QPointer<DeviceSettingsSheet> guarded(sheet);
        // A sheet that is already gone reports the same empty string as one without a pending
        // address.
        FormSnapshot snapshot = [guarded]() -> QVariant {
            return guarded ? guarded->snapshot() : QString();
        };
        // Saving runs Find and then closes the sheet, whose field now equals the stored address.
        UnsavedGuard::SaveAction save = [guarded]() -> FormSave {
            // No save is given out during a search: findHub() would return at once, and the sheet
            // would close before the running search had ended.
            if (!guarded || guarded->searching())
                return nullptr;
            return [guarded]() -> QCoro::Task<void> {
                if (!guarded)
                    co_return;
                // Closes the sheet whether or not a main till was found, since findHub() handles a
                // failed search itself. The pointer is tested again because the sheet may have
                // closed during the search.
                co_await guarded->findHub();
                if (guarded)
                    closeModal(guarded.data());
            };
        };
        // Taller than a small window: the sheet scrolls instead of squeezing its rows together.
        auto *scroll = new SheetScroll(dialog);
        // The scroll area takes the sheet over from the dialog and switches on its background
        // filling, so the next line has to come after this call.
        scroll->setWidget(sheet);
        sheet->setAutoFillBackground(false); // the card's colour shows through
        auto *guard = new UnsavedGuard(
            UnsavedGuard::Scope::Modal, std::move(snapshot), std::move(save), scroll, dialog);
        return guard;
    };
    ModalOptions options;
    options.titleFor = [](const QWidget *c) {
        return deviceL(c).deviceSettings;
    };
    options.maxHeightFactor = 0.92;
    const std::optional<int> next
        = co_await showCenteredModal<int>(context, std::move(builder), 440, std::move(options));
    // The calling screen may have gone while the sheet was open, and a sheet that was simply
    // dismissed brings no value; in both cases no page is opened.
    if (!from || next != OpenPrinterSettings)
        co_return;
    const TovuApi api(locationId);
    const OfficeRoute *route = officeRoute(OfficeTile::receiptPrinter);
    // The route may be missing or have no page to open yet. The fallback then shows a page under
    // the printer's title, with the route's screen name if there is a route and a fixed name if
    // not.
    if (route && route->open) {
        route->open(OfficeTileRequest{.home = from.data(), .api = api});
    } else if (Navigator *navigator = Navigator::of(from)) {
        // Until the printer's page lands, a page names it.
        navigator->pushPage(
            new PendingScreenPage([](const QWidget *c) { return deviceL(c).receiptPrinterTitle; },
                                  route ? route->screen : str("PrinterSettingsScreen")));
    }
}

} // namespace tovu
