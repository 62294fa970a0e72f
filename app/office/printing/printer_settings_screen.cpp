/*
 * Keeps the form values in a state object and lets the widgets mirror them. Edits go from a widget
 * to a setter, which emits changed(), and the screen's refresh() then copies the state back into
 * the widgets. Loading, saving, test printing and scanning are coroutines on the state that report
 * back through signals. The baseline() signal tells the unsaved-changes guard to take the present
 * values as its reference. The coroutines can outlive the screen, so they check a QPointer to the
 * state after a wait before touching it again.
 */
#include "printer_settings_screen.h"

#include "format.h"
#include "i18n/device_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "printer.h"
#include "tool_icons.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovu {

namespace {

Q_LOGGING_CATEGORY(lcPrinterScreen, "tovu.printer.settings")

const QColor Green(0x34, 0xC7, 0x59);

} // namespace

// ---- state

PrinterSettingsState::PrinterSettingsState(QObject *parent)
    : QObject(parent)
{}

// The early return for equal text ends the loop between field and state: refresh() may call
// setText(), whose textChanged lands here again with the value the state already holds. Without it
// each echo would emit changed() and start another refresh. setPortText() relies on the same rule.
void PrinterSettingsState::setAddress(const QString &text)
{
    if (text == m_address)
        return;
    m_address = text;
    emit changed();
}

void PrinterSettingsState::setPortText(const QString &text)
{
    if (text == m_portText)
        return;
    m_portText = text;
    emit changed();
}

// Emits nothing when the width is unchanged, so a caller that needs the chips redrawn in that case
// has to call refresh() itself.
void PrinterSettingsState::setWidth(qint64 width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit changed();
}

// Blanks around the number are dropped, so " 9101 " gives 9101, while an empty field or "91a"
// fails to parse and gives the default port. The field's own text is left as typed.
qint64 PrinterSettingsState::portOf(const QString &text)
{
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    return ok ? port : PrinterSettings::DefaultPort;
}

// The Windows printer choice has no control on this form. It is carried from load() through here
// into each save, so that saving an address or width does not reset it.
PrinterSettings PrinterSettingsState::current() const
{
    PrinterSettings s;
    s.useWindows = m_useWindows;
    s.windowsPrinter = m_windowsPrinter;
    s.host = m_address;
    s.port = portOf(m_portText);
    s.width = m_width;
    return s;
}

// Trimming means that a space typed after the address does not count as a change. The port is
// compared as text, not as a number: clearing a field that held "9100" counts as a change,
// although portOf() reads both as the same port.
QVariant PrinterSettingsState::snapshot() const
{
    return QVariantList{
        m_useWindows, m_windowsPrinter, m_address.trimmed(), m_portText.trimmed(), m_width};
}

// The text is fixed and does not follow the interface language. It mixes Cyrillic, Uzbek letters
// in both scripts and digits, so that one page shows which characters the printer can print. The
// two dashed rules are exactly `width` characters long, 32 or 48 for the two chips, so a wrong
// paper width shows as a wrapped or short line.
QStringList PrinterSettingsState::testLines(qint64 width, const QDateTime &now)
{
    // A negative width is raised to 0 and gives an empty rule.
    const QString rule(qsizetype(std::max<qint64>(width, 0)), QLatin1Char('-'));
    return {ReceiptPrinter::bigLine(QStringLiteral("Tovu POS")),
            QStringLiteral("Тестовая печать"),
            rule,
            QStringLiteral("Принтер подключен и печатает."),
            QStringLiteral("АБВГДЕЁЖЗИЙ абвгдеёжзий"),
            QStringLiteral("Ўзбекча: Тошкент, Oʻzbekcha: Toshkent"),
            QStringLiteral("0123456789 UZS"),
            fmtDateTime(now),
            rule};
}

QCoro::Task<> PrinterSettingsState::load()
{
    // The state may be destroyed while the load is suspended. The pointer then turns null, and no
    // member may be touched from that point on.
    QPointer<PrinterSettingsState> self(this);
    try {
        const PrinterSettings s = co_await PrinterSettings::load();
        if (!self)
            co_return;
        m_address = s.host;
        m_portText = QString::number(s.port);
        m_width = s.width;
        m_useWindows = s.useWindows;
        m_windowsPrinter = s.windowsPrinter;
    } catch (const std::exception &e) {
        // The form keeps its starting values; Save writes them.
        qCWarning(lcPrinterScreen) << "printer settings not loaded:" << e.what();
        if (!self)
            co_return;
    }
    // Reached after a failed load as well, so the form becomes usable with its starting values and
    // the guard still gets a baseline. The members are filled before the signals go out, because
    // refresh() and the guard's snapshot both read them.
    m_loaded = true;
    emit changed();
    emit baseline();
}

// Errors are not caught here. They pass to whoever awaits the task, and neither baseline() nor
// saved() is emitted, so the form still counts as changed after a failed save.
QCoro::Task<> PrinterSettingsState::save()
{
    QPointer<PrinterSettingsState> self(this);
    // The settings are copied into the coroutine before it suspends, so the write does not depend
    // on this object staying alive.
    const PrinterSettings s = current();
    co_await s.save();
    if (!self)
        co_return;
    emit baseline();
    emit saved();
}

// Saves, then prints, with m_busy set throughout; the flag turns away a second call and disables
// Save and Test through refresh(). If printing fails after the save, the new settings stay stored
// and the baseline stays moved.
QCoro::Task<> PrinterSettingsState::testPrint()
{
    if (m_busy)
        co_return;
    QPointer<PrinterSettingsState> self(this);
    m_busy = true;
    emit changed();
    const PrinterSettings s = current();
    try {
        // A test print saves first, so the page shows what the device will use.
        co_await s.save();
        // Only baseline() is emitted, not saved(), so a test print does not also show the "saved"
        // toast.
        if (self)
            emit baseline();
        // Works from the local copy, so a page already on its way is still printed when the screen
        // has been closed; only the signals are skipped.
        co_await ReceiptPrinter::printLines(s, testLines(s.width, printNow()));
        if (self)
            emit sent();
    } catch (const PrinterException &e) {
        // A printer error carries a message that is shown to the user, while other errors go to
        // the log alone.
        if (self)
            emit printFailed(e.message);
    } catch (const std::exception &e) {
        qCWarning(lcPrinterScreen) << "test print failed:" << e.what();
    }
    if (!self)
        co_return;
    // Both handlers fall through to this point, so a failed print also frees the buttons again.
    m_busy = false;
    emit changed();
}

// Searches on the port now in the form, saved or not. It has its own flag instead of m_busy, so
// Save and Test stay available during a search.
QCoro::Task<> PrinterSettingsState::scan()
{
    if (m_scanning)
        co_return;
    QPointer<PrinterSettingsState> self(this);
    m_scanning = true;
    // Back to "no result yet", which is different from an empty list: the old rows and the "none
    // found" text both disappear while the new search runs.
    m_results.reset();
    emit changed();
    QStringList found;
    try {
        found = co_await PrinterDiscovery::scan(portOf(m_portText), m_sources);
    } catch (const std::exception &e) {
        // Shown as a search that found nothing.
        qCWarning(lcPrinterScreen) << "network interfaces not listed:" << e.what();
    }
    if (!self)
        co_return;
    m_scanning = false;
    m_results = found;
    // A single hit is filled in without a click; with two or more the address stays as it was
    // until the user picks a row. No baseline() follows, so a newly filled address counts as an
    // unsaved change.
    if (found.size() == 1)
        m_address = found.first();
    emit changed();
}

// ---- screen

namespace {

// The chips are not in an exclusive group. refresh() sets both from the width, which keeps them
// from being checked together.
QPushButton *chipButton(QWidget *parent)
{
    auto *chip = new QPushButton(parent);
    chip->setCheckable(true);
    chip->setMinimumSize(88, 40);
    chip->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #C7C7CC;border-radius:20px;padding:6px 16px;"
                       "background:white;color:#1C1C1E;}"
                       "QPushButton:checked{background:#D6E4FF;border-color:#0A84FF;color:#0A3D91;"
                       "font-weight:600;}"));
    return chip;
}

QLabel *caption(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color:#636366;font-weight:600;"));
    return label;
}

QLineEdit *field(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setClearButtonEnabled(true);
    edit->setMinimumHeight(44);
    return edit;
}

} // namespace

PrinterSettingsScreen::PrinterSettingsScreen(QWidget *parent)
    : QWidget(parent)
    , m_state(new PrinterSettingsState(this))
{
    setObjectName(QStringLiteral("printerSettingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = officeAppBar(QString(), {officeLockAction(this)});
    outer->addWidget(m_bar);

    auto *column = new QWidget;
    column->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    m_hint = new QLabel(column);
    m_hint->setObjectName(QStringLiteral("printerHint"));
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);

    auto *findRow = new QHBoxLayout;
    m_find = new QPushButton(column);
    m_find->setObjectName(QStringLiteral("printerFind"));
    m_find->setMinimumHeight(44);
    m_find->setIcon(QIcon(icons::search().pixmap(20, QColor(0x0A, 0x84, 0xFF))));
    m_spinner = new KitSpinner(18, 2, QColor(0x0A, 0x84, 0xFF), column);
    findRow->addWidget(m_spinner);
    findRow->addWidget(m_find, 1);
    layout->addLayout(findRow);

    m_noneFound = new QLabel(column);
    m_noneFound->setObjectName(QStringLiteral("printerNoneFound"));
    m_noneFound->setWordWrap(true);
    m_noneFound->setStyleSheet(QStringLiteral("color:#FF3B30;"));
    layout->addWidget(m_noneFound);
    m_foundCaption = caption(column);
    m_foundCaption->setObjectName(QStringLiteral("printerFoundCaption"));
    layout->addWidget(m_foundCaption);
    // A scan of a few /24 networks finds a handful of printers: a row each.
    m_rows = new QWidget(column);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    layout->addWidget(m_rows);

    m_addressLabel = caption(column);
    layout->addWidget(m_addressLabel);
    m_address = field(QStringLiteral("printerAddress"), column);
    m_address->setPlaceholderText(QStringLiteral("192.168.1.50"));
    layout->addWidget(m_address);
    m_portLabel = caption(column);
    layout->addWidget(m_portLabel);
    m_port = field(QStringLiteral("printerPort"), column);
    m_port->setPlaceholderText(QStringLiteral("9100"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_port);

    m_widthLabel = caption(column);
    layout->addWidget(m_widthLabel);
    auto *chips = new QHBoxLayout;
    m_narrow = chipButton(column);
    m_narrow->setObjectName(QStringLiteral("printerWidth58"));
    m_wide = chipButton(column);
    m_wide->setObjectName(QStringLiteral("printerWidth80"));
    chips->addWidget(m_narrow);
    chips->addWidget(m_wide);
    chips->addStretch();
    layout->addLayout(chips);

    auto *buttons = new QHBoxLayout;
    m_save = new QPushButton(column);
    m_save->setObjectName(QStringLiteral("printerSave"));
    m_save->setMinimumHeight(44);
    m_save->setStyleSheet(QStringLiteral(
        "QPushButton{background:#0A84FF;color:white;border:none;border-radius:10px;"
        "padding:0 20px;font-weight:600;}QPushButton:disabled{background:#C7C7CC;}"));
    m_test = new QPushButton(column);
    m_test->setObjectName(QStringLiteral("printerTest"));
    m_test->setMinimumHeight(44);
    m_test->setIcon(QIcon(icons::printer().pixmap(20, QColor(0x0A, 0x84, 0xFF))));
    buttons->addWidget(m_save);
    buttons->addWidget(m_test);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();

    auto *scroll = transparentScrollArea();
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch();
    // The column takes the free width up to its maximum of 520 pixels, and the stretches on either
    // side share what is left, which centres it on wide screens.
    centred->addWidget(column, 1);
    centred->addStretch();
    scroll->setWidget(page);

    QPointer<PrinterSettingsScreen> self(this);
    m_guard = new UnsavedGuard(
        UnsavedGuard::Scope::Page,
        [this] { return m_state->snapshot(); },
        [self]() -> FormSave {
            // No save is offered while a test print is running, since that already writes the
            // settings.
            if (!self || self->m_state->busy())
                return {};
            // The screen is checked again here because the guard may call this later than the
            // moment it was handed out.
            return [self]() -> QCoro::Task<> {
                if (self)
                    co_await self->m_state->save();
            };
        },
        scroll,
        this);
    outer->addWidget(m_guard, 1);
    m_footer = officeFooterBar([this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->maybeCloseRoute(this);
    });
    outer->addWidget(m_footer);

    connect(m_port, &QLineEdit::textChanged, m_state, &PrinterSettingsState::setPortText);
    connect(m_address, &QLineEdit::textChanged, m_state, &PrinterSettingsState::setAddress);
    connect(m_narrow, &QPushButton::clicked, this, [this] {
        m_state->setWidth(PrinterSettingsState::NarrowWidth);
        // Needed when the chip that is already selected is clicked: Qt unchecks it, setWidth()
        // sees no change and emits nothing, and without this call neither chip would be checked.
        refresh();
    });
    connect(m_wide, &QPushButton::clicked, this, [this] {
        m_state->setWidth(PrinterSettingsState::WideWidth);
        refresh();
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_find, &QPushButton::clicked, this, [this] { m_state->scan(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The pointer is passed as a parameter, not captured. Parameters are copied into the
        // coroutine frame, while captures would vanish with this temporary lambda at the first
        // suspension.
        [](QPointer<PrinterSettingsState> state) -> QCoro::Task<> {
            try {
                if (state)
                    co_await state->save();
            } catch (const std::exception &e) {
                qCWarning(lcPrinterScreen) << "printer settings not saved:" << e.what();
            }
        }(m_state);
    });
    connect(m_test, &QPushButton::clicked, this, [this] { m_state->testPrint(); });
    connect(m_state, &PrinterSettingsState::changed, this, &PrinterSettingsScreen::refresh);
    connect(m_state, &PrinterSettingsState::baseline, this, [this] { m_guard->rebaseNow(); });
    connect(m_state, &PrinterSettingsState::saved, this, [this] {
        showTovuToast(this, deviceL(this).saved);
    });
    connect(m_state, &PrinterSettingsState::sent, this, [this] {
        showTovuToast(this, deviceL(this).sentToPrinter);
    });
    connect(m_state, &PrinterSettingsState::printFailed, this, [this](const QString &message) {
        showTovuToast(this, message, ToastOptions{.kind = ToastKind::error});
    });

    retranslate();
    refresh();
    // Started last, when the widgets, guard and connections exist, so that changed() and
    // baseline() find their receivers however soon the load finishes.
    m_state->load();
}

// Looks at direct children only, which come in the order they were created, the same order as the
// scan's list.
QList<QPushButton *> PrinterSettingsScreen::resultRows() const
{
    return m_rows->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList PrinterSettingsScreen::shownTexts() const
{
    QStringList out{m_bar->title()->text()};
    for (const QWidget *w : {static_cast<const QWidget *>(m_hint),
                             static_cast<const QWidget *>(m_find),
                             static_cast<const QWidget *>(m_noneFound),
                             static_cast<const QWidget *>(m_foundCaption)}) {
        // Asks whether the widget would show if the screen did, so the answer is right even before
        // the screen itself is on display.
        if (!w->isVisibleTo(this))
            continue;
        if (auto *label = qobject_cast<const QLabel *>(w))
            out << label->text();
        else if (auto *button = qobject_cast<const QPushButton *>(w))
            out << button->text();
    }
    for (const QPushButton *row : resultRows())
        out << row->text();
    for (const QWidget *w : {m_addressLabel, m_portLabel, m_widthLabel})
        out << static_cast<const QLabel *>(w)->text();
    out << m_narrow->text() << m_wide->text() << m_save->text() << m_test->text();
    return out;
}

void PrinterSettingsScreen::changeEvent(QEvent *event)
{
    // Made before it is pushed: the scope it lands in may read another language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PrinterSettingsScreen::retranslate()
{
    const DeviceL &t = deviceL(this);
    m_bar->title()->setText(t.receiptPrinterTitle);
    m_hint->setText(t.networkPrinterHint);
    m_noneFound->setText(t.noPrintersFound);
    m_foundCaption->setText(t.printersFoundPickYours);
    m_addressLabel->setText(t.printerIpAddress);
    m_portLabel->setText(t.port);
    m_widthLabel->setText(t.paperWidth);
    m_narrow->setText(QStringLiteral("58 ") + t.millimetres);
    m_wide->setText(QStringLiteral("80 ") + t.millimetres);
    m_save->setText(t.save);
    m_test->setText(t.testPrint);
    // The find button's text depends on whether a search is running, so it is set in refresh() and
    // has to be redone after a language change.
    refresh();
}

void PrinterSettingsScreen::refresh()
{
    const DeviceL &t = deviceL(this);
    const PrinterSettingsState &s = *m_state;
    m_find->setText(s.scanning() ? t.searchingForPrinters : t.findPrinterOnNetwork);
    m_find->setEnabled(!s.scanning());
    m_spinner->setVisible(s.scanning());
    m_find->setIcon(s.scanning() ? QIcon()
                                 : QIcon(icons::search().pixmap(20, QColor(0x0A, 0x84, 0xFF))));
    // Three cases: no result yet hides both texts, an empty list shows "none found", and a filled
    // list shows the caption above the rows.
    const bool shown = s.results().has_value();
    m_noneFound->setVisible(shown && s.results()->isEmpty());
    m_foundCaption->setVisible(shown && !s.results()->isEmpty());
    rebuildResults();
    // Written only when they differ, so the cursor stays where the user types.
    if (m_address->text() != s.address())
        m_address->setText(s.address());
    if (m_port->text() != s.portText())
        m_port->setText(s.portText());
    // A stored width other than 32 or 48 leaves both chips unchecked, and that width is kept until
    // one of them is clicked.
    m_narrow->setChecked(s.width() == PrinterSettingsState::NarrowWidth);
    m_wide->setChecked(s.width() == PrinterSettingsState::WideWidth);
    m_save->setEnabled(!s.busy());
    m_test->setEnabled(!s.busy());
}

// Runs on each refresh, so also on each key typed into a field. Rows are recreated only when the
// list differs; otherwise just their icons and "chosen" marks are updated.
void PrinterSettingsScreen::rebuildResults()
{
    const QStringList results = m_state->results().value_or(QStringList());
    const QString chosen = m_state->address().trimmed();
    // This test also protects a row during its own click: the click sets the address, which leads
    // back here through changed() while the button is still emitting. The list is the same then,
    // so the row is not deleted under its own signal.
    if (results != m_shownResults) {
        m_shownResults = results;
        // Deleted at once and not with deleteLater(), because resultRows() looks up live children
        // and would still return the old rows in the loop below.
        for (QPushButton *row : resultRows())
            delete row;
        for (const QString &address : results) {
            auto *row = new QPushButton(address, m_rows);
            row->setObjectName(QStringLiteral("printerResult"));
            row->setMinimumHeight(40);
            row->setStyleSheet(QStringLiteral("text-align:left;padding:0 12px;"));
            connect(row, &QPushButton::clicked, this, [this, address] {
                m_state->setAddress(address);
            });
            m_rowsLayout->addWidget(row);
        }
    }
    for (QPushButton *row : resultRows()) {
        const bool isChosen = row->text() == chosen;
        row->setIcon(QIcon(isChosen ? icons::check().pixmap(20, Green)
                                    : icons::printer().pixmap(20, QColor(0x63, 0x63, 0x66))));
        row->setProperty("chosen", isChosen);
    }
    m_rows->setVisible(!results.isEmpty());
}

} // namespace tovu
