/*
 * Lets staff pick a product from the cached menu, give it a barcode or replace the one it has, and
 * print labels for it. The state object turns the menu into searchable rows and holds the choice,
 * the copies, the sell-by text and the codes received in this session. The screen sends input to
 * it and redraws from it whenever it emits `changed`; results and errors arrive as `notice` and
 * are shown as toasts. Printing, generating and replacing are coroutines, so each one checks that
 * the state still exists after a wait before it touches members.
 */
#include "labels_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "format.h"
#include "i18n.h"
#include "i18n/barcode_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "printer.h"
#include "printer_settings.h"
#include "slip_view.h"
#include "tool_icons.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovu {

namespace {

Q_LOGGING_CATEGORY(lcLabels, "tovu.labels")

// The digits of a field as a whole number; none when it holds none.
std::optional<qint64> wholeNumber(const QString &text)
{
    // toLongLong fails on empty text and on a number beyond 64 bits alike; both come back as none,
    // so callers choose their own default.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A missing key and a value that isn't a string both give a null QString, so callers can test
// isEmpty() without looking at the JSON type.
QString jsonText(const boost::json::object &row, std::string_view key)
{
    const boost::json::value *v = row.if_contains(key);
    return v && v->is_string()
               ? QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size()))
               : QString();
}

} // namespace

// ---- state

LabelsState::LabelsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // One column without a heading; the code and the price are drawn through the row lines that
    // refillModel() sets.
    QList<OfficeListColumn> columns{OfficeListColumn{.label = QString(),
                                                     .flex = 1,
                                                     .alignment = Qt::AlignLeading,
                                                     .value = [](const boost::json::object &row) {
                                                         return jsonText(row, "name");
                                                     }}};
    m_model = new OfficeListModel(
        columns,
        [](const boost::json::object &row) {
            // Every language of the name, and the code as shown.
            QVariantList values;
            if (const boost::json::array *names
                = row.if_contains("names") ? row.at("names").if_array() : nullptr)
                for (const boost::json::value &n : *names)
                    if (n.is_string())
                        values << QString::fromUtf8(n.as_string().data(),
                                                    qsizetype(n.as_string().size()));
            values << jsonText(row, "code");
            return values;
        },
        this);
    m_filter = new OfficeListFilter(m_model, this);
    reload();
}

// Rebuilds the product list from the cached menu. It runs at construction, on each store change
// and on a language change, and it invalidates pointers obtained earlier from chosen(), because
// the list they point into is cleared.
void LabelsState::reload()
{
    m_products.clear();
    const Menu *menu = printMenu();
    m_hasFeed = menu != nullptr;
    m_currency = menu ? menu->currency : QString();
    // Labels are written in the receipt language of the menu, which may differ from the interface
    // language used in the list. Russian stands in while no menu is cached.
    m_paperLanguage = menu ? menu->receiptSettings.language : QStringLiteral("ru");
    if (menu) {
        for (const MenuProduct &p : menu->products)
            if (!p.isGiftCertificate)
                m_products.append(p);
    }
    // Must follow the refill: chosen() searches the new list, so a choice whose product has left
    // the menu is dropped here instead of lingering as an id that matches nothing.
    if (m_chosen && !chosen())
        m_chosen.reset();
    refillModel();
    emit changed();
}

// Builds the rows again from m_products. Call it after a change of the choice, a code or the
// language, since rows hold finished text and the tint is fixed when the row lines are set.
void LabelsState::refillModel()
{
    const QString language = LocaleScope::codeOf(this);
    const QString chosenId = m_chosen.value_or(QString());
    OfficeListRowLines lines;
    lines.subline = [](const boost::json::object &row) {
        return jsonText(row, "code");
    };
    lines.hasSubline = [](const boost::json::object &row) {
        return !jsonText(row, "code").isEmpty();
    };
    lines.trailing = [](const boost::json::object &row) {
        return jsonText(row, "price");
    };
    // The chosen id is captured by value, so a new choice shows in the list once refillModel() has
    // installed a new callback.
    lines.rowView = [chosenId](const boost::json::object &row) {
        OfficeListRowView view;
        if (jsonText(row, "id") == chosenId)
            view.tint = QColor(0x1F, 0x3A, 0x5F);
        return view;
    };
    m_model->setRowLines(std::move(lines));
    QList<boost::json::object> rows;
    rows.reserve(m_products.size());
    for (const MenuProduct &p : m_products) {
        boost::json::array names;
        // Entries without a text are left out, so `names` holds just the languages the product is
        // really named in.
        for (const LanguageMap::Entry &e : p.name.entries)
            if (e.text)
                names.emplace_back(e.text->toStdString());
        boost::json::object row;
        row["id"] = p.id.toStdString();
        row["name"] = p.label(language).toStdString();
        row["names"] = std::move(names);
        // Goes through barcodeOf(), so a code generated a moment ago appears in the list before
        // the menu feed carries it.
        row["code"] = barcodeOf(p).value_or(QString()).toStdString();
        row["price"] = formatMoney(p.basePrice).toStdString();
        rows.append(std::move(row));
    }
    m_model->setRows(rows);
}

// The filter changes the rows by itself; `changed` is still needed because the screen decides from
// the filter's row count whether to show the "nothing found" text.
void LabelsState::setQuery(const QString &query)
{
    m_filter->setQuery(query);
    emit changed();
}

// Ids in the order the filter shows them. Filter rows are not model rows, so each index is mapped
// back to the source before its record is read.
QStringList LabelsState::shownIds() const
{
    QStringList out;
    for (int i = 0; i < m_filter->rowCount(); ++i)
        out << jsonText(m_model->record(m_filter->mapToSource(m_filter->index(i, 0)).row()), "id");
    return out;
}

// Looks the id up on each call and returns a pointer into m_products, or null. The pointer lasts
// until the next reload(), so copy what you need from it before a co_await.
const MenuProduct *LabelsState::chosen() const
{
    if (!m_chosen)
        return nullptr;
    for (const MenuProduct &p : m_products)
        if (p.id == *m_chosen)
            return &p;
    return nullptr;
}

void LabelsState::choose(const QString &productId)
{
    m_chosen = productId;
    refillModel();
    emit changed();
}

void LabelsState::clearChoice()
{
    m_chosen.reset();
    refillModel();
    emit changed();
}

// The raw text is kept, and copies() interprets it on demand. Setting the same text again emits
// nothing, which spares a redraw.
void LabelsState::setCopiesText(const QString &text)
{
    if (text == m_copies)
        return;
    m_copies = text;
    emit changed();
}

void LabelsState::setSellByText(const QString &text)
{
    if (text == m_sellBy)
        return;
    m_sellBy = text;
    emit changed();
}

// Empty text counts as 1, "0" is raised to 1, and a number above MaxCopies is lowered to it, so
// the result lies within 1 to MaxCopies.
int LabelsState::copies() const
{
    const qint64 n = wholeNumber(m_copies).value_or(1);
    return int(std::clamp<qint64>(n, 1, MaxCopies));
}

// None means a label without a sell-by date. An empty field, "0" and a number above MaxSellByDays
// all lead there; sellByTooLarge() singles out the last case so the screen can explain it.
std::optional<int> LabelsState::sellByDays() const
{
    const std::optional<qint64> n = wholeNumber(m_sellBy);
    if (!n || *n < 1 || *n > MaxSellByDays)
        return std::nullopt;
    return int(*n);
}

bool LabelsState::sellByTooLarge() const
{
    const std::optional<qint64> n = wholeNumber(m_sellBy);
    return n && *n > MaxSellByDays;
}

// A code from this session wins over the one in the menu, which may lag behind until a sync. An
// empty entry in m_generated marks a code that was removed on the server, so it yields none rather
// than falling back to the old code in the feed.
std::optional<QString> LabelsState::barcodeOf(const MenuProduct &product) const
{
    const auto generated = m_generated.constFind(product.id);
    if (generated != m_generated.constEnd())
        return generated->isEmpty() ? std::nullopt : std::optional<QString>(*generated);
    return product.barcode;
}

// Builds the printable lines for both preview and print. The preview passes 1 to show a single
// label; print() passes nothing and so gets the number typed by the user.
QStringList LabelsState::lines(const MenuProduct &product, std::optional<int> copies) const
{
    return ReceiptPrinter::buildLabels(ReceiptPrinter::LabelInputs{
        .barcode = barcodeOf(product),
        .copies = copies.value_or(this->copies()),
        .currency = m_currency,
        .name = product.label(m_paperLanguage),
        .price = product.basePrice,
        .sellByDays = sellByDays(),
        .width = m_width,
    });
}

// Reads the paper width from the printer settings. If loading fails, the width stays as it was and
// the failure is just logged.
QCoro::Task<> LabelsState::loadWidth()
{
    QPointer<LabelsState> self(this);
    try {
        const PrinterSettings s = co_await PrinterSettings::load();
        if (!self)
            co_return;
        // Clamped while still 64 bits wide, so the cast to int can't overflow: a stored 0 becomes
        // 1 and 5000 becomes 1000.
        m_width = int(std::clamp<qint64>(s.width, 1, 1000));
        emit changed();
    } catch (const std::exception &e) {
        qCWarning(lcLabels) << "printer settings not loaded:" << e.what();
    }
}

// Prints the labels of the chosen product and reports the outcome through `notice`. Without a
// choice it does nothing.
QCoro::Task<> LabelsState::print()
{
    const MenuProduct *product = chosen();
    if (!product)
        co_return;
    QPointer<LabelsState> self(this);
    // Copied now: the choice may change while the settings load.
    const QStringList document = lines(*product);
    // Taken together with the document, so the message names the number sent even if the field is
    // edited while printing runs.
    const int n = copies();
    try {
        const PrinterSettings settings = co_await PrinterSettings::load();
        if (!self)
            co_return;
        // Checked after loading and before any printing, so a missing printer setup gets its own
        // message instead of a connection error.
        if (!settings.configured()) {
            emit notice(barcodeL(this).receiptPrinterNotSetUp, true);
            co_return;
        }
        co_await ReceiptPrinter::printLines(settings, document);
        if (self)
            emit notice(
                fmt(barcodeL(this).sentToPrinter, {{QStringLiteral("n"), QString::number(n)}}),
                false);
    } catch (const PrinterException &e) {
        if (self)
            emit notice(e.message, true);
    } catch (const std::exception &e) {
        // Not a printer's refusal: logged, and the screen stays.
        qCWarning(lcLabels) << "labels not printed:" << e.what();
    }
}

// Picks the text shown for a failed request by rethrowing it. A rejection below 500, say 409,
// shows the server's own words; a 503, a lost connection or any other exception gives the general
// "no connection" text.
QString LabelsState::failureText(const std::exception_ptr &failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRejected &e) {
        if (e.status < 500)
            return e.text();
    } catch (...) {
    }
    return barcodeL(this).noConnectionBarcodeOnline;
}

// Uses the injected sync if one is set, else the store's own. Failures end here, because the code
// is already saved on the server and shown from m_generated.
void LabelsState::startSync()
{
    // Not awaited: the cached feed takes the new code when the sync lands.
    [](Sync sync) -> QCoro::Task<> {
        try {
            if (sync)
                co_await sync();
            else
                co_await OfflineStore::instance().sync();
        } catch (const std::exception &e) {
            qCInfo(lcLabels) << "sync after a new barcode failed:" << e.what();
        } catch (...) {
        }
    }(m_sync);
}

QCoro::Task<> LabelsState::generate()
{
    const MenuProduct *product = chosen();
    if (!product || m_busy)
        co_return;
    // The id is passed by value, so a reload that replaces m_products during the request can't
    // affect it.
    co_await generateFor(product->id);
}

// Shared by generate() and the second half of replace(). It doesn't test m_busy, since replace()
// arrives with it already set; it clears the flag at the end on success and failure alike.
QCoro::Task<> LabelsState::generateFor(QString productId)
{
    QPointer<LabelsState> self(this);
    m_busy = true;
    emit changed();
    std::exception_ptr failure;
    try {
        const QString code = (co_await m_api.generateBarcode(productId, m_user.id)).trimmed();
        if (!self)
            co_return;
        // A blank answer must not reach m_generated, where an empty entry means "code removed";
        // throwing sends it down the failure path instead.
        if (code.isEmpty())
            throw std::runtime_error("the barcode answer holds no code");
        m_generated.insert(productId, code);
        refillModel();
        emit notice(fmt(barcodeL(this).barcodeSaved, {{QStringLiteral("code"), code}}), false);
        startSync();
    } catch (...) {
        // Kept for later rather than handled here, because the state may have been destroyed while
        // the request ran and that has to be checked before a message is emitted.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        emit notice(failureText(failure), true);
    m_busy = false;
    emit changed();
}

// Replaces a code in two requests: the first clears it on the server, the second asks for a new
// one. Nothing is sent unless the confirmation returns true; an empty `confirm` or one that throws
// a std::exception counts as a no.
QCoro::Task<> LabelsState::replace(Confirm confirm)
{
    const MenuProduct *product = chosen();
    if (!product || m_busy || !mayChangeCodes())
        co_return;
    // Copied before the question is asked: while the dialog is open a store change may rebuild
    // m_products and leave `product` dangling.
    const QString productId = product->id;
    QPointer<LabelsState> self(this);
    bool confirmed = false;
    try {
        confirmed = confirm && co_await confirm();
    } catch (const std::exception &e) {
        qCWarning(lcLabels) << "replace question failed:" << e.what();
    }
    if (!self || !confirmed)
        co_return;
    // Stays set across both requests, so the buttons remain disabled in between. generateFor()
    // clears it, or the failure branch below does if the first request fails.
    m_busy = true;
    emit changed();
    std::exception_ptr failure;
    try {
        boost::json::object fields;
        fields["id"] = productId.toStdString();
        // An explicit null asks for the code to be cleared; the other product fields are not sent.
        fields["barcode"] = nullptr;
        co_await m_api.updateProduct(std::move(fields), m_user.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        emit notice(failureText(failure), true);
        m_busy = false;
        emit changed();
        co_return;
    }
    // The server's product has no code now: shown so until a new one comes.
    m_generated.insert(productId, QString());
    // If the second request then fails, the empty entry remains, and the screen offers the
    // generate button for this product so the user can try again.
    refillModel();
    co_await generateFor(productId);
}

// ---- screen

namespace {

QLabel *wrapped(const QString &objectName, QWidget *parent, const QString &style = {})
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// The validator restricts typing to digits, and its `*` also accepts an empty field, so the user
// can clear it. The input hint merely asks a touch keyboard for its digit layout.
QLineEdit *digitsField(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFixedWidth(200);
    edit->setMinimumHeight(44);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    return edit;
}

} // namespace

// Builds the list pane, the card pane and the footer once; later changes go through refresh() and
// arrange(), which set texts and visibility. The connections come before retranslate(), whose
// reload emits the `changed` that fills the screen for the first time.
LabelsScreen::LabelsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new LabelsState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("labelsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#labelsScreen{background:#1C1C1E;}"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = officeAppBar(QString(), {officeLockAction(this)});
    outer->addWidget(m_bar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_listPane = new QWidget;
    auto *listLayout = new QVBoxLayout(m_listPane);
    listLayout->setContentsMargins(12, 12, 12, 12);
    m_search = new OfficeSearchField([this](const QString &q) { m_state->setQuery(q); });
    m_search->setObjectName(QStringLiteral("labelsSearch"));
    listLayout->addWidget(m_search);
    m_listEmpty
        = wrapped(QStringLiteral("labelsListEmpty"), m_listPane, QStringLiteral("color:#AEAEB2;"));
    m_listEmpty->setAlignment(Qt::AlignCenter);
    listLayout->addWidget(m_listEmpty);
    OfficeListView::Options options;
    options.onTap = [this](int row) {
        m_state->choose(jsonText(m_state->model()->record(row), "id"));
    };
    m_list = new OfficeListView(m_state->model(), m_state->filter(), options);
    m_list->setObjectName(QStringLiteral("labelsList"));
    auto *scroll = transparentScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(officeListPanel({m_list}));
    listLayout->addWidget(scroll, 1);
    body->addWidget(m_listPane, 2);

    m_divider = new QWidget;
    m_divider->setFixedWidth(1);
    m_divider->setStyleSheet(QStringLiteral("background:#3A3A3C;"));
    body->addWidget(m_divider);

    m_cardPane = new QWidget;
    auto *cardOuter = new QVBoxLayout(m_cardPane);
    cardOuter->setContentsMargins(16, 16, 16, 16);
    m_pick = wrapped(QStringLiteral("labelsPick"), m_cardPane, QStringLiteral("color:#AEAEB2;"));
    m_pick->setAlignment(Qt::AlignCenter);
    cardOuter->addWidget(m_pick, 1);
    m_card = new QWidget(m_cardPane);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(10);
    m_name = wrapped(QStringLiteral("labelsName"),
                     m_card,
                     QStringLiteral("font-size:22px;font-weight:700;color:#F2F2F7;"));
    card->addWidget(m_name);
    auto *codeRow = new QHBoxLayout;
    m_noCode = wrapped(QStringLiteral("labelsNoCode"), m_card, QStringLiteral("color:#AEAEB2;"));
    codeRow->addWidget(m_noCode, 1);
    m_generate = new QPushButton(m_card);
    m_generate->setObjectName(QStringLiteral("labelsGenerate"));
    m_generate->setMinimumHeight(40);
    codeRow->addWidget(m_generate);
    m_replace = new QPushButton(m_card);
    m_replace->setObjectName(QStringLiteral("labelsReplace"));
    m_replace->setFlat(true);
    m_replace->setStyleSheet(QStringLiteral("color:#64D2FF;font-weight:600;"));
    codeRow->addWidget(m_replace, 0, Qt::AlignRight);
    card->addLayout(codeRow);

    // Labels over their fields, the sell-by error under its field.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(16);
    m_copiesLabel = wrapped(QStringLiteral("labelsCopiesLabel"),
                            m_card,
                            QStringLiteral("color:#AEAEB2;font-weight:600;"));
    m_copies = digitsField(QStringLiteral("labelsCopies"), m_card);
    // Set before textChanged is connected, so showing the initial value isn't reported back as an
    // edit.
    m_copies->setText(m_state->copiesText());
    m_sellByLabel = wrapped(QStringLiteral("labelsSellByLabel"),
                            m_card,
                            QStringLiteral("color:#AEAEB2;font-weight:600;"));
    m_sellBy = digitsField(QStringLiteral("labelsSellBy"), m_card);
    m_sellByError
        = wrapped(QStringLiteral("labelsSellByError"), m_card, QStringLiteral("color:#FF453A;"));
    m_sellByError->setFixedWidth(200);
    m_copiesLabel->setFixedWidth(200);
    m_sellByLabel->setFixedWidth(200);
    fields->addWidget(m_copiesLabel, 0, 0, Qt::AlignBottom);
    fields->addWidget(m_sellByLabel, 0, 1, Qt::AlignBottom);
    fields->addWidget(m_copies, 1, 0);
    fields->addWidget(m_sellBy, 1, 1);
    fields->addWidget(m_sellByError, 2, 1, Qt::AlignTop);
    fields->setColumnStretch(2, 1);
    card->addLayout(fields);

    m_previewCaption
        = wrapped(QStringLiteral("labelsPreviewCaption"), m_card, QStringLiteral("color:#AEAEB2;"));
    card->addWidget(m_previewCaption);
    m_previewHolder = new QVBoxLayout;
    card->addLayout(m_previewHolder);
    card->addStretch();
    auto *cardScroll = transparentScrollArea();
    cardScroll->setWidgetResizable(true);
    cardScroll->setWidget(m_card);
    cardOuter->addWidget(cardScroll, 1);
    m_card->setAutoFillBackground(false);
    body->addWidget(m_cardPane, 3);
    outer->addLayout(body, 1);

    m_print = new QPushButton;
    m_print->setObjectName(QStringLiteral("labelsPrint"));
    m_print->setMinimumHeight(44);
    m_print->setIcon(QIcon(icons::printer().pixmap(20, QColor(0x0A, 0x84, 0xFF))));
    FooterBarOptions footer;
    footer.trailing = {m_print};
    footer.keepTrailingWhileTyping = true;
    footer.light = true;
    m_footer = officeFooterBar([this] { back(); }, footer);
    outer->addWidget(m_footer);

    connect(m_copies, &QLineEdit::textChanged, m_state, &LabelsState::setCopiesText);
    connect(m_sellBy, &QLineEdit::textChanged, m_state, &LabelsState::setSellByText);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and results come back through the state's signals.
    connect(m_generate, &QPushButton::clicked, this, [this] { m_state->generate(); });
    connect(m_replace, &QPushButton::clicked, this, [this] {
        QPointer<LabelsScreen> self(this);
        // The closure is itself a coroutine that reads its capture. replace() holds it by value in
        // its own frame while awaiting it, which keeps `self` valid throughout the question.
        m_state->replace([self]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            const BarcodeL &t = barcodeL(self);
            ConfirmOptions options;
            options.danger = true;
            options.light = true;
            co_return co_await confirmAction(
                self, t.replace, t.replaceBarcodeWarning, t.replaceBarcodeTitle, options);
        });
    });
    connect(m_print, &QPushButton::clicked, this, [this] { m_state->print(); });
    connect(m_state, &LabelsState::changed, this, &LabelsScreen::refresh);
    connect(m_state, &LabelsState::notice, this, [this](const QString &message, bool error) {
        showTovuToast(
            this, message, ToastOptions{.kind = error ? ToastKind::error : ToastKind::success});
    });
    // The state is the receiver, so the link ends with it. A sync that updates the store thereby
    // refreshes the products and the preview.
    connect(&OfflineStore::instance(), &OfflineStore::changed, m_state, &LabelsState::reload);

    retranslate();
    // The first preview uses the initial width; when the stored one arrives, `changed` makes
    // refresh() build it again if the width differs.
    m_state->loadWidth();
}

// isVisibleTo() answers for the pane within this screen, so the result is right even while the
// window itself isn't shown.
bool LabelsScreen::listShown() const
{
    return m_listPane->isVisibleTo(this);
}

bool LabelsScreen::cardShown() const
{
    return m_cardPane->isVisibleTo(this);
}

// Collects the texts visible inside the screen, starting with the title. Hidden widgets and empty
// texts are skipped, and list rows come in the order shown.
QStringList LabelsScreen::shownTexts() const
{
    QStringList out{m_bar->title()->text()};
    const auto add = [&](const QWidget *w, const QString &text) {
        if (w->isVisibleTo(this) && !text.isEmpty())
            out << text;
    };
    add(m_listEmpty, m_listEmpty->text());
    if (m_list->isVisibleTo(this))
        for (int i = 0; i < m_list->rowCount(); ++i)
            out << m_list->cellText(i, 0);
    add(m_pick, m_pick->text());
    add(m_name, m_name->text());
    add(m_noCode, m_noCode->text());
    add(m_generate, m_generate->text());
    add(m_replace, m_replace->text());
    add(m_copiesLabel, m_copiesLabel->text());
    add(m_sellByLabel, m_sellByLabel->text());
    add(m_sellByError, m_sellByError->text());
    add(m_previewCaption, m_previewCaption->text());
    add(m_print, m_print->text());
    return out;
}

void LabelsScreen::changeEvent(QEvent *event)
{
    // Made before it is pushed: the scope it lands in may read another language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        retranslate();
    QWidget::changeEvent(event);
}

void LabelsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Sets the fixed texts, then reloads the state. That reload emits `changed`, so refresh() updates
// the texts that depend on the product.
void LabelsScreen::retranslate()
{
    const BarcodeL &t = barcodeL(this);
    m_bar->title()->setText(t.barcodeLabels);
    m_footer->setBackLabel(t.back);
    m_search->setHint(t.searchByNameOrBarcode);
    m_pick->setText(t.pickProduct);
    m_noCode->setText(t.productHasNoBarcode);
    m_generate->setText(t.generate);
    m_replace->setText(t.replaceBarcode);
    m_copiesLabel->setText(t.numberOfLabels);
    m_sellByLabel->setText(t.sellByDays);
    m_sellBy->setPlaceholderText(t.emptyNoSellByDate);
    m_sellByError->setText(t.tooManyDays);
    m_previewCaption->setText(t.labelPreview);
    m_print->setText(t.print);
    // The rows show the names in the interface language.
    m_state->reload();
}

// From WideFrom upwards both panes stand side by side. Below it one pane is shown: the list until
// a product is chosen, then its card.
void LabelsScreen::arrange()
{
    const bool wide = width() >= WideFrom;
    const bool chosen = m_state->chosen() != nullptr;
    m_listPane->setVisible(wide || !chosen);
    m_divider->setVisible(wide);
    m_cardPane->setVisible(wide || chosen);
}

// In the narrow layout the first press returns from the card to the list by clearing the choice,
// and the next one asks to close the screen. In the wide layout it asks to close straight away.
void LabelsScreen::back()
{
    if (width() < WideFrom && m_state->chosen()) {
        m_state->clearChoice();
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->maybeCloseRoute(this);
}

// Brings the widgets in line with the state. It runs on each `changed`, including one per typed
// character, so it should stay cheap and must not change the state.
void LabelsScreen::refresh()
{
    const BarcodeL &t = barcodeL(this);
    const LabelsState &s = *m_state;
    // Kept apart from a missing feed because the two need different texts: a search without hits
    // says "nothing found", while no cached menu says it isn't loaded.
    const bool noMatches = s.hasFeed() && m_state->filter()->rowCount() == 0;
    m_listEmpty->setText(s.hasFeed() ? t.nothingFound : t.menuNotLoaded);
    m_listEmpty->setVisible(!s.hasFeed() || noMatches);
    m_list->setVisible(s.hasFeed() && !noMatches);

    const MenuProduct *product = s.chosen();
    m_pick->setVisible(!product);
    // setWidget() moved the card into the scroll area's viewport, so two parents up is the scroll
    // area. Hiding the card alone would leave an empty scroll area sharing the space with the
    // "pick a product" text. Another wrapper around the card would break this step.
    m_card->parentWidget()->parentWidget()->setVisible(product != nullptr);
    m_print->setEnabled(product && !s.busy());
    if (product) {
        const std::optional<QString> code = s.barcodeOf(*product);
        m_name->setText(product->label(LocaleScope::codeOf(this)));
        m_noCode->setVisible(!code);
        m_generate->setVisible(!code);
        m_generate->setEnabled(!s.busy() && s.mayChangeCodes());
        // Exactly one of the two buttons fits the code's state: generate when there is none,
        // replace when there is one. Replace is hidden from a user who may not change codes,
        // whereas generate stays visible but disabled.
        m_replace->setVisible(code && s.mayChangeCodes());
        m_replace->setEnabled(!s.busy());
        m_sellByError->setVisible(s.sellByTooLarge());
        const QStringList preview = s.lines(*product, 1);
        // The preview is rebuilt when its lines or the width differ, or when none exists yet.
        // Editing the number of copies leaves it alone, since it is built for a single copy.
        if (preview != m_previewLines || s.lineWidth() != m_previewWidth || !m_preview) {
            m_previewLines = preview;
            m_previewWidth = s.lineWidth();
            // Deleting the old view also takes it out of the holder layout; on the first pass the
            // pointer is null and delete does nothing.
            delete m_preview;
            // The style is fitted to the same 360 pixels that cap the widget's width below; change
            // both together.
            const SlipStyle style = SlipStyle::monospace().fittedTo(s.lineWidth(), 360);
            m_preview = new SlipView(preview, s.lineWidth(), style, false);
            m_preview->setObjectName(QStringLiteral("labelsPreview"));
            m_preview->setMaximumWidth(360);
            m_preview->setAutoFillBackground(true);
            QPalette palette = m_preview->palette();
            palette.setColor(QPalette::Window, Qt::white);
            m_preview->setPalette(palette);
            m_previewHolder->addWidget(m_preview, 0, Qt::AlignLeading);
        }
    }
    // Comes last because a choice made or cleared may swap the visible pane in the narrow layout.
    arrange();
}

} // namespace tovu
