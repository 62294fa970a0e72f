/*
 * Collects lines of a single movement type in a form page and posts them one at a time. The state
 * object holds the type, the lines and the busy flag; its changed signal makes the body rebuild
 * its rows, tiles and buttons. Save runs submit(), which awaits post() and then either closes the
 * route with true or shows an error and leaves the unposted lines in place. A shared flag carries
 * the news of a posted line out to the opener, even when the page closes without a result.
 * Coroutines here hold weak pointers and test them after every wait before touching the object
 * again.
 */
#include "stock_document_screen.h"

#include "background_task.h"
#include "expiry_date_field.h"
#include "format.h"
#include "i18n/stock_levels_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "option_picker.h"
#include "stock_item_actions.h"
#include "stock_levels_screen.h"
#include "stock_movement_once.h"
#include "stock_tiles.h"
#include "theme.h"
#include "tovu_toast.h"
#include "uuid.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLoggingCategory>
#include <QResizeEvent>

namespace tovu {

Q_LOGGING_CATEGORY(lcStockDocument, "tovu.office.stock.document")

namespace {

const QString Supply = QStringLiteral("supply");

// The icon is a function pointer, called when a tile is built, so no icon is made during static
// initialisation. The type text is both the value handed to the poster and the tail of the tile's
// object name.
struct TypeEntry
{
    const char *type;
    KitIcon (*icon)();
    QRgb accent;
};

// Tiles are created in this order and retext() pairs them with these entries by index, so both
// must stay aligned. A new entry also needs its own case in typeLabel(), which otherwise gives it
// the balance adjustment label.
const TypeEntry Types[] = {
    {"supply", &stockIcons::plus, palette::Green},
    {"writeoff", &stockIcons::minus, palette::Red},
    {"inventory_adjust", &stockIcons::sliders, palette::AccentBlue},
};

QString typeLabel(const QObject *context, const QString &type)
{
    const StockLevelsL &t = stockLevelsL(context);
    if (type == Supply)
        return t.supply;
    if (type == QLatin1String("writeoff"))
        return t.writeOff;
    return t.adjustBalance;
}

// Replaces each occurrence of the key in braces: with key "done" and value "2", "Posted {done} of
// {total}" becomes "Posted 2 of {total}". Calls are nested to fill several keys, so a value put in
// first is searched again by the next call.
QString fill(QString text, const char *key, const QString &value)
{
    return text.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
}

} // namespace

// ---- state --------------------------------------------------------------------------------------

StockDocumentState::StockDocumentState(QObject *parent)
    : QObject(parent)
{}

// The type is fixed once a line exists, because post() sends the whole document under one type and
// a line's form was filled in for that type.
void StockDocumentState::setType(const QString &type)
{
    if (!canChangeType() || type == m_type)
        return;
    m_type = type;
    emit changed();
}

void StockDocumentState::addLine(StockDocumentLine line)
{
    if (m_busy)
        return;
    // A key that is already set is kept, since it is what lets a repeated post of the line be
    // recognised.
    if (line.key.isEmpty())
        line.key = newUuid();
    m_lines << std::move(line);
    emit changed();
}

void StockDocumentState::removeLine(int index)
{
    if (m_busy || index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    emit changed();
}

// Key, name and unit are left out. A missing cost or date becomes an invalid QVariant, so no cost
// differs from a cost of 0.
QVariant StockDocumentState::snapshot() const
{
    QVariantList lines;
    for (const StockDocumentLine &l : m_lines)
        lines << QVariant(QVariantList{l.productId,
                                       l.quantity,
                                       l.costPerUnit ? QVariant(*l.costPerUnit) : QVariant(),
                                       l.expiresAt ? QVariant(*l.expiresAt) : QVariant()});
    return QVariantList{m_type, QVariant(lines)};
}

// Takes lines off the front as they succeed. With three lines and a failure on the second, the
// outcome is done 1, total 3, and two lines stay; the next run starts from the failed line with
// the same key and a total of 2.
QCoro::Task<StockDocumentState::Outcome> StockDocumentState::post(Poster poster)
{
    QPointer<StockDocumentState> self(this);
    Outcome outcome;
    // A refused run returns done 0, total 0 and no failure, for which complete() is true; callers
    // must therefore check total as well.
    if (!canPost() || !poster)
        co_return outcome;
    m_busy = true;
    outcome.total = int(m_lines.size());
    emit changed();
    while (self && !m_lines.isEmpty()) {
        // Copies live in the coroutine's frame, so they stay valid while the poster runs even if
        // this object is destroyed.
        const StockDocumentLine line = m_lines.first();
        const QString type = m_type;
        try {
            co_await poster(line, type);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // The object may have gone during the wait, so this comes before any member is touched;
        // the outcome is a local and can still be returned.
        if (!self)
            co_return outcome;
        if (outcome.failure)
            break;
        // Removal waits for success: a line that failed must stay, with its key, for the retry.
        m_lines.removeFirst();
        m_postedAny = true;
        ++outcome.done;
        emit changed();
    }
    // Reached after a failure as well as after the last line, so the document becomes editable
    // again. The pointer is tested once more because a changed() handler could have destroyed the
    // state.
    if (self) {
        m_busy = false;
        emit changed();
    }
    co_return outcome;
}

// Once something was posted, the progress text replaces the error's own: done 1 of total 3 gives
// the "partly posted" message with those numbers.
QString stockDocumentFailureText(const QObject *context, const StockDocumentState::Outcome &outcome)
{
    const StockLevelsL &t = stockLevelsL(context);
    if (outcome.done > 0)
        return fill(fill(t.postedPartly, "done", QString::number(outcome.done)),
                    "total",
                    QString::number(outcome.total));
    return officeErrorText(outcome.failure, t.noConnection);
}

// ---- body ---------------------------------------------------------------------------------------

StockDocumentBody::StockDocumentBody(TovuApi api,
                                     RosterUser user,
                                     QList<boost::json::object> items,
                                     std::shared_ptr<bool> posted,
                                     QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_items(std::move(items))
    , m_posted(std::move(posted))
    , m_state(new StockDocumentState(this))
{
    setObjectName(QStringLiteral("stockDocumentBody"));
    // The poster captures copies, not the body, so a post under way does not depend on the page
    // staying open. As a coroutine lambda it reads its captures through the closure, which post()
    // keeps alive as a by-value parameter.
    const TovuApi postApi = m_api;
    const QString userId = m_user.id;
    m_poster = [postApi, userId](StockDocumentLine line, QString type) -> QCoro::Task<void> {
        // An expiry date goes out only with a supply; for the other types it is dropped here,
        // while the cost is passed on for all of them.
        const std::optional<QString> expiresAt = type == Supply ? line.expiresAt : std::nullopt;
        const std::optional<qint64> cost = line.costPerUnit;
        co_await postStockMovementOnce(
            postApi, line.key, line.productId, line.quantity, type, userId, cost, expiresAt);
    };

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    m_typeCaption = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
    l->addWidget(m_typeCaption);
    auto *tiles = new QWidget;
    m_tileRow = new QBoxLayout(QBoxLayout::LeftToRight, tiles);
    m_tileRow->setContentsMargins(0, 0, 0, 0);
    m_tileRow->setSpacing(8);
    QPointer<StockDocumentState> state(m_state);
    for (const TypeEntry &entry : Types) {
        auto *tile = new StockTypeTile(entry.icon(), rgba(entry.accent));
        const QString type = QString::fromLatin1(entry.type);
        // rebuild() reads the type back from this name by cutting off the prefix, so the prefix
        // must be the same in both places.
        tile->setObjectName(QStringLiteral("stockType-") + type);
        connect(tile, &QAbstractButton::clicked, this, [state, type] {
            if (state)
                state->setType(type);
        });
        m_tiles << tile;
        m_tileRow->addWidget(tile, 1);
    }
    l->addWidget(tiles);
    auto *linesHost = new QWidget;
    m_linesBox = new QVBoxLayout(linesHost);
    m_linesBox->setContentsMargins(0, 0, 0, 0);
    l->addWidget(linesHost);
    KitButton::Look look;
    look.outline = rgba(palette::OfficeBorder);
    look.text = rgba(palette::AccentBlue);
    look.minHeight = 52;
    QPointer<StockDocumentBody> self(this);
    // Starts without an action; rebuild(), reached through retext() below, sets it according to
    // the busy flag.
    m_line = new KitButton(QString(), look, {});
    m_line->setObjectName(QStringLiteral("stockDocumentLine"));
    l->addWidget(m_line);
    l->addStretch(1);
    connect(m_state, &StockDocumentState::changed, this, &StockDocumentBody::rebuild);
    kit_texts::onLocaleChange(this, [this] { retext(); });
    retext();
}

// Made before it joins the page's window: its texts are read again in the window's language.
void StockDocumentBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    retext();
    // Until the body joins a window, window() is the body itself, so the layout chosen earlier may
    // not match the real width.
    arrangeTiles();
}

// Walks up the parents, so it gives null until the body has been placed in its page; callers must
// handle that.
OfficeFormPage *StockDocumentBody::page() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *p = qobject_cast<OfficeFormPage *>(w))
            return p;
    return nullptr;
}

bool StockDocumentBody::tilesStacked() const
{
    return m_tileRow->direction() == QBoxLayout::TopToBottom;
}

// Measures the window rather than the body, as the page is given a maximum width of 960 and the
// body can be narrower than the window.
void StockDocumentBody::arrangeTiles()
{
    const QWidget *w = window();
    const bool stacked = stockNarrow(w ? w->width() : width());
    m_tileRow->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void StockDocumentBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeTiles();
}

void StockDocumentBody::retext()
{
    const StockLevelsL &t = stockLevelsL(this);
    m_typeCaption->setText(t.documentType);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setLabel(typeLabel(this, QString::fromLatin1(Types[i].type)));
    m_line->setLabel(QStringLiteral("+  ") + t.line);
    if (OfficeFormPage *p = page()) {
        if (auto *bar = p->findChild<OfficeAppBar *>())
            bar->title()->setText(t.newDocument);
        p->saveButton()->setLabel(t.postDocument);
    }
    // The rows and the empty text are translated too, so they are made anew in the current
    // language.
    rebuild();
}

QStringList StockDocumentBody::shownLines() const
{
    QStringList out;
    for (const StockDocumentLine &line : m_state->lines()) {
        QStringList parts{line.name};
        if (line.expiresAt)
            parts << dayKeyShown(*line.expiresAt);
        parts << fill(fill(stockLevelsL(this).quantityWithUnit, "qty", formatQty(line.quantity)),
                      "unit",
                      line.unit);
        out << parts.join(QStringLiteral(" · "));
    }
    return out;
}

// Searches the current view alone, so rows of an earlier view still waiting for deletion are not
// returned. The empty-document text has no such children and gives an empty list.
QList<QWidget *> StockDocumentBody::removeButtons() const
{
    return m_linesView ? m_linesView->findChildren<QWidget *>(QStringLiteral("stockLineRemove"))
                       : QList<QWidget *>();
}

void StockDocumentBody::rebuild()
{
    const StockLevelsL &t = stockLevelsL(this);
    for (StockTypeTile *tile : std::as_const(m_tiles)) {
        const QString type = tile->objectName().mid(QStringLiteral("stockType-").size());
        tile->setChosen(type == m_state->type());
        tile->setEnabled(m_state->canChangeType());
    }
    // A rebuild can start from a click on a remove button inside this very view, so deletion is
    // put off until that handler has returned. Hiding it keeps the old rows from showing beside
    // the new ones meanwhile.
    if (m_linesView) {
        m_linesView->hide();
        m_linesView->deleteLater();
    }
    if (m_state->lines().isEmpty()) {
        auto *empty = new KitText(t.addAtLeastOneLine, 15, rgba(palette::OfficeSecondary));
        empty->setObjectName(QStringLiteral("stockDocumentEmpty"));
        m_linesView = empty;
    } else {
        QList<QWidget *> rows;
        QPointer<StockDocumentState> state(m_state);
        for (int i = 0; i < m_state->lines().size(); ++i) {
            const StockDocumentLine &line = m_state->lines().at(i);
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("stockDocumentRow"));
            auto *rl = new QHBoxLayout(row);
            rl->setContentsMargins(16, 10, 16, 10);
            rl->setSpacing(8);
            auto *name = new KitText(line.name, 15, rgba(palette::OfficeText));
            name->setWeight(QFont::DemiBold);
            rl->addWidget(name, 1);
            if (line.expiresAt) {
                rl->addWidget(
                    new KitIconButton(icons::calendar(), 16, rgba(palette::OfficeSecondary), {}));
                rl->addWidget(
                    new KitText(dayKeyShown(*line.expiresAt), 13, rgba(palette::OfficeSecondary)));
            }
            rl->addWidget(new KitText(
                fill(fill(t.quantityWithUnit, "qty", formatQty(line.quantity)), "unit", line.unit),
                15,
                rgba(palette::OfficeText)));
            std::function<void()> remove;
            // The captured index matches the list because every added or removed line emits
            // changed(), which rebuilds the rows with fresh indexes. During posting the action
            // stays empty.
            if (!m_state->busy())
                remove = [state, i] {
                    if (state)
                        state->removeLine(i);
                };
            auto *x = new KitIconButton(icons::close(), 18, rgba(palette::OfficeSecondary), remove);
            x->setObjectName(QStringLiteral("stockLineRemove"));
            x->setEnabled(!m_state->busy());
            rl->addWidget(x);
            rows << row;
        }
        m_linesView = officeListPanel(rows);
    }
    m_linesBox->addWidget(m_linesView);
    QPointer<StockDocumentBody> self(this);
    if (m_state->busy())
        m_line->setAction({});
    else
        m_line->setAction([self] {
            if (self)
                runInBackground(self->addLine(), lcStockDocument(), "document line");
        });
    // The lines or the busy flag may have changed, and canSave depends on both.
    if (OfficeFormPage *p = page())
        p->refreshSave();
}

QCoro::Task<void> StockDocumentBody::addLine()
{
    QPointer<StockDocumentBody> self(this);
    if (m_state->busy() || m_items.isEmpty())
        co_return;
    // Held in the coroutine's frame, so the list lasts until the picker answers even if the body
    // is destroyed first.
    const QList<boost::json::object> items = m_items;
    std::function<QString(const boost::json::object &)> label = [](const boost::json::object &i) {
        return stockText(i, "name");
    };
    const std::optional<boost::json::object> item
        = co_await pickOption<boost::json::object>(this, label, items, stockLevelsL(this).pickItem);
    if (!self || !item)
        co_return;
    StockFormSetup setup;
    setup.kind = StockFormKind::DocumentLine;
    setup.type = m_state->type();
    setup.unit = stockText(*item, "unit");
    const std::optional<StockFormInput> input
        = co_await openStockForm(this, setup, stockText(*item, "name"));
    if (!self || !input)
        co_return;
    // Turns the form's input into a checked request; without one no line is added. The line takes
    // its quantity, cost and date from the request, not from the raw input.
    const std::optional<StockMovementRequest> request = stockMovementRequest(setup, *input);
    if (!request)
        co_return;
    StockDocumentLine line;
    line.productId = stockText(*item, "id");
    line.name = stockText(*item, "name");
    line.unit = setup.unit;
    line.quantity = request->quantity;
    line.costPerUnit = request->costPerUnit;
    line.expiresAt = request->expiresAt;
    // The key was left empty, so the state gives the line a new one here.
    m_state->addLine(std::move(line));
}

QCoro::Task<void> StockDocumentBody::submit()
{
    QPointer<StockDocumentBody> self(this);
    // A copy in this frame, so the poster does not depend on the body's member during the wait.
    auto poster = m_poster;
    const StockDocumentState::Outcome outcome = co_await m_state->post(poster);
    if (!self)
        co_return;
    // Set before the page can close, and after a partial run too, so the opener learns of the
    // change even if the user then goes back.
    if (m_state->postedAny() && m_posted)
        *m_posted = true;
    ToastOptions options;
    // The total test keeps out a refused run, which counts as complete with nothing posted; such a
    // run shows no message.
    if (outcome.complete() && outcome.total > 0) {
        const QString text
            = fill(stockLevelsL(this).documentPosted, "n", QString::number(outcome.done));
        OfficeFormPage *p = page();
        showTovuToast(p ? static_cast<QWidget *>(p) : this, text, options);
        if (p)
            if (Navigator *nav = Navigator::of(p))
                nav->closeRoute(p, std::any(true));
        co_return;
    }
    if (outcome.failure) {
        options.kind = ToastKind::error;
        showTovuToast(this, stockDocumentFailureText(this, outcome), options);
    }
}

// ---- page ---------------------------------------------------------------------------------------

OfficeFormPage *makeStockDocumentPage(TovuApi api,
                                      RosterUser user,
                                      QList<boost::json::object> items,
                                      std::shared_ptr<bool> posted)
{
    auto *body = new StockDocumentBody(std::move(api), std::move(user), std::move(items), posted);
    // The page's callbacks go through a weak pointer, so one that runs after the body is gone
    // yields an empty snapshot, saves nothing or reports that saving is not possible.
    QPointer<StockDocumentBody> b(body);
    OfficeFormPageOptions o;
    o.title = stockLevelsL(body).newDocument;
    o.body = body;
    o.snapshot = [b] {
        return b ? b->state()->snapshot() : QVariant();
    };
    o.saveLabel = stockLevelsL(body).postDocument;
    o.onSave = [b]() -> QCoro::Task<void> {
        if (b)
            co_await b->submit();
    };
    o.canSave = [b] {
        return b && b->state()->canPost();
    };
    o.maxWidth = 960;
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(QStringLiteral("stockDocument"));
    // The body's first rebuild ran before it had a page to refresh, so the Save button's starting
    // state is set here.
    page->refreshSave();
    return page;
}

StockDocumentBody *stockDocumentBody(OfficeFormPage *page)
{
    return page ? page->findChild<StockDocumentBody *>() : nullptr;
}

QCoro::Task<bool> openStockDocument(QWidget *context,
                                    TovuApi api,
                                    RosterUser user,
                                    QList<boost::json::object> items)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return false;
    auto posted = std::make_shared<bool>(false);
    OfficeFormPage *page
        = makeStockDocumentPage(std::move(api), std::move(user), std::move(items), posted);
    const std::optional<bool> result = co_await navigator->push<bool>(page);
    // Leaving without a result counts as false, so the flag decides: after two of three lines were
    // posted and the user went back, this still returns true.
    co_return result.value_or(false) || *posted;
}

} // namespace tovu
