/*
 * Reads the payment types from the server, keeps them as JSON objects in a state object and draws
 * them as rows whose buttons write single changes back. Control runs in a loop: a button or field
 * calls PaymentMethodsState, which changes its members or awaits the api and emits changed(), and
 * the screen then builds its bar, body and footer anew from the state. So whatever must outlive a
 * redraw, such as typed text, has to live in the state and not in a widget. Nothing is drawn or
 * loaded before the first showEvent(), which sets the texts, builds the page and queues load().
 * The coroutines test a QPointer to their object after an await, since it can be destroyed while a
 * request runs.
 */
#include "payment_methods_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "i18n/payment_methods_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "settings_records.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tovu {

namespace payment_methods {

// Returns a copy of the whole object, so fields beyond the four checked ones stay in it; isCash()
// later reads `key` from that copy.
boost::json::object readMethod(const boost::json::value &value)
{
    const boost::json::object &o = json::asObject(value, "method");
    // Takes the type test as a member pointer, so one lookup serves strings and flags alike; a
    // missing key and a value of the wrong type both give false.
    const auto has = [&o](std::string_view key, bool (boost::json::value::*is)() const noexcept) {
        const auto it = o.find(key);
        return it != o.end() && (it->value().*is)();
    };
    if (!has("id", &boost::json::value::is_string) || !has("label", &boost::json::value::is_string)
        || !has("active", &boost::json::value::is_bool)
        || !has("isBuiltIn", &boost::json::value::is_bool))
        throw std::runtime_error("a payment type without its id, label, active or isBuiltIn");
    return o;
}

// Shares readMethod()'s check, so a row put in the list after a write has the same shape as one
// that came with load().
boost::json::object answeredMethod(const boost::json::object &answer)
{
    const auto it = answer.find("method");
    if (it == answer.end())
        throw std::runtime_error("an answer without its payment type");
    return readMethod(it->value());
}

// Goes by the `key` field and not the label, so renaming the type does not change the answer.
// makeRow() uses it to leave out the delete button.
bool isCash(const boost::json::object &method)
{
    return settings_records::text(method, "key") == QLatin1String("cash");
}

std::optional<QStringList> movedOrder(const QList<boost::json::object> &list, int index, int by)
{
    const int other = index + by;
    // Covers both ends: in a list of three, index 0 with by −1 gives other = −1, and index 2 with
    // by +1 gives other = 3, so both return nothing. A `by` of 0 would send an unchanged order.
    if (index < 0 || index >= list.size() || other < 0 || other >= list.size() || by == 0)
        return std::nullopt;
    QStringList ids;
    for (const boost::json::object &m : list)
        ids << settings_records::text(m, "id");
    // For ids a, b, c with index 2 and by −1 this gives a, c, b; the caller's list itself is not
    // touched.
    ids.swapItemsAt(index, other);
    return ids;
}

PaymentMethodsState::PaymentMethodsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

// Falls back to the English texts until setTexts() has been called, so an error can be worded even
// before the screen is shown. The pointer is borrowed, not owned.
const PaymentMethodsL &PaymentMethodsState::t() const
{
    return m_texts ? *m_texts : paymentMethodsL(QStringLiteral("en"));
}

QString PaymentMethodsState::errorText(std::exception_ptr error) const
{
    return officeErrorText(error, t().noConnection, nullptr);
}

void PaymentMethodsState::openAdd()
{
    m_adding = true;
    emit changed();
}

void PaymentMethodsState::closeAdd()
{
    m_adding = false;
    m_newName.clear();
    emit changed();
}

void PaymentMethodsState::openRename(const QString &id)
{
    if (!m_list)
        return;
    // An id that is not in the list changes nothing, and a rename already open stays open. Target
    // and text are both set before changed(), because the redraw reads the two together.
    for (const boost::json::object &m : *m_list)
        if (settings_records::text(m, "id") == id) {
            m_renameTarget = id;
            m_renameText = settings_records::text(m, "label");
            emit changed();
            return;
        }
}

void PaymentMethodsState::closeRename()
{
    m_renameTarget.reset();
    m_renameText.clear();
    emit changed();
}

// Overwrites the entry in place, so the row keeps its position; an unknown id is ignored. It emits
// nothing: saveLabel() and toggleActive() do that once the rest of their state is settled.
void PaymentMethodsState::replace(const boost::json::object &method)
{
    if (!m_list)
        return;
    const QString id = settings_records::text(method, "id");
    for (boost::json::object &m : *m_list)
        if (settings_records::text(m, "id") == id)
            m = method;
}

QCoro::Task<void> PaymentMethodsState::load()
{
    if (!m_user.has(u"settings.manage")) {
        // Asks the server nothing and marks the error as final: makeBody() offers no retry once
        // m_noAccess is set.
        m_noAccess = true;
        m_error = t().noSettingsAccess;
        emit changed();
        co_return;
    }
    // While this is set, add() and saveLabel() return at once. The first changed() also clears an
    // old error from the page, which shows the loading view if there is no list yet, or the
    // earlier list during a reload.
    m_busy = true;
    m_error.reset();
    emit changed();
    QPointer<PaymentMethodsState> self(this);
    std::exception_ptr failure;
    std::optional<QList<boost::json::object>> loaded;
    try {
        const boost::json::array rows = co_await m_api.paymentMethods(m_user.id);
        // Rows are collected in a local list and handed over only when the last one has been read,
        // so a bad row in the middle cannot leave m_list half filled.
        QList<boost::json::object> list;
        for (const boost::json::value &row : rows)
            list << readMethod(row); // a type of another shape makes the list unreadable
        loaded = std::move(list);
    } catch (...) {
        failure = std::current_exception();
    }
    // `this` may be gone after the await; no member may be touched before this test.
    if (!self)
        co_return;
    // A failure sets the error but leaves an earlier list in place. The page still shows the
    // error, because makeBody() looks at it first.
    if (loaded)
        m_list = std::move(loaded);
    else
        m_error = errorText(failure);
    m_busy = false;
    emit changed();
}

QCoro::Task<void> PaymentMethodsState::add()
{
    // "  Card " is sent as "Card", and a name of blanks alone sends nothing. The busy test also
    // stops a second Enter from adding the type twice.
    const QString label = m_newName.trimmed();
    if (label.isEmpty() || m_busy)
        co_return;
    m_busy = true;
    emit changed();
    QPointer<PaymentMethodsState> self(this);
    std::exception_ptr failure;
    std::optional<boost::json::object> added;
    try {
        added = answeredMethod(co_await m_api.addPaymentMethod(label, m_user.id));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The row is closed and emptied only on success; after a failure the typed name stays in the
    // state and the redrawn field shows it again. The new type goes to the end of the list without
    // a reload.
    if (added) {
        if (m_list)
            m_list->append(*added);
        m_adding = false;
        m_newName.clear();
    }
    m_busy = false;
    emit changed();
    // Sent last, when m_busy is cleared and the page redrawn, so a listener finds the state ready
    // for another try.
    if (failure)
        emit failed(errorText(failure));
}

QCoro::Task<void> PaymentMethodsState::saveLabel()
{
    const QString label = m_renameText.trimmed();
    if (!m_renameTarget || label.isEmpty() || m_busy)
        co_return;
    // Copied because the target can change while the request runs; the request and the test after
    // it must speak of the same type.
    const QString id = *m_renameTarget;
    m_busy = true;
    emit changed();
    QPointer<PaymentMethodsState> self(this);
    std::exception_ptr failure;
    std::optional<boost::json::object> renamed;
    try {
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<boost::json::object> renaming = m_api.editPaymentMethod(id, m_user.id, label);
        renamed = answeredMethod(co_await std::move(renaming));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (renamed) {
        replace(*renamed);
        // Closes the rename only if it is still the one that was saved. If the user opened another
        // type's field meanwhile, that field and its text stay.
        if (m_renameTarget == id) {
            m_renameTarget.reset();
            m_renameText.clear();
        }
    }
    m_busy = false;
    emit changed();
    if (failure)
        emit failed(errorText(failure));
}

// Takes the id by value: a reference would point into a button's callback, which can be destroyed
// by a redraw while the coroutine is suspended. remove() does the same.
QCoro::Task<void> PaymentMethodsState::toggleActive(QString id)
{
    if (!m_list)
        co_return;
    // Stays empty if no entry has this id, and then nothing is sent.
    std::optional<bool> active;
    for (const boost::json::object &m : *m_list)
        if (settings_records::text(m, "id") == id)
            active = json::boolOr(m, "active", true);
    if (!active)
        co_return;
    QPointer<PaymentMethodsState> self(this);
    // Passes no label, just the opposite of the flag now in the list: a type with active = true is
    // sent false. The row itself changes only when the answer arrives, through replace().
    QCoro::Task<boost::json::object> switching
        = m_api.editPaymentMethod(id, m_user.id, std::nullopt, !*active);
    try {
        const boost::json::object method = answeredMethod(co_await std::move(switching));
        if (self) {
            replace(method);
            emit changed();
        }
    } catch (...) {
        if (self)
            emit failed(errorText(std::current_exception()));
    }
}

QCoro::Task<void> PaymentMethodsState::move(int index, int by)
{
    if (!m_list)
        co_return;
    // Must be worked out before the swap below. Both swap the same two positions, so the ids sent
    // match the order shown; after the swap, the same call would give the old order back.
    const std::optional<QStringList> order = movedOrder(*m_list, index, by);
    if (!order)
        co_return;
    m_list->swapItemsAt(index, index + by);
    emit changed();
    QPointer<PaymentMethodsState> self(this);
    std::exception_ptr failure;
    try {
        co_await m_api.reorderPaymentMethods(*order, m_user.id);
    } catch (...) {
        // Kept for after the handler, because C++ does not allow co_await inside a catch block and
        // the recovery has to await load().
        failure = std::current_exception();
    }
    if (self && failure) {
        emit failed(errorText(failure));
        // The server's order again.
        co_await self->load();
    }
}

// The row leaves the list only once the server has accepted the deletion, so a failure needs no
// undoing.
QCoro::Task<void> PaymentMethodsState::remove(QString id)
{
    QPointer<PaymentMethodsState> self(this);
    try {
        co_await m_api.deletePaymentMethod(id, m_user.id);
        if (self && m_list) {
            m_list->removeIf([&id](const boost::json::object &m) {
                return settings_records::text(m, "id") == id;
            });
            emit changed();
        }
    } catch (...) {
        if (self)
            emit failed(errorText(std::current_exception()));
    }
}

QVariant PaymentMethodsState::snapshot() const
{
    const QString added = m_adding ? m_newName.trimmed() : QString();
    // An invalid QVariant means no pending rename, which is different from a valid but empty
    // string, meaning the field was emptied. A target whose row is no longer in the list also
    // counts as nothing pending.
    QVariant renamed;
    if (m_renameTarget && m_list)
        for (const boost::json::object &m : *m_list)
            if (settings_records::text(m, "id") == *m_renameTarget) {
                const QString typed = m_renameText.trimmed();
                // Compared after trimming: "Card " typed over the label "Card" is no change.
                if (typed != settings_records::text(m, "label"))
                    renamed = typed;
                break;
            }
    // saveOpenRows() reads the entries by position: 0 is the new name, 1 the rename.
    return QVariantList{added, renamed};
}

QCoro::Task<void> PaymentMethodsState::saveOpenRows()
{
    // Target and snapshot are taken before the first await, since the user can close or switch the
    // rename while the add runs; the test further down compares against this copy.
    const std::optional<QString> target = m_renameTarget;
    const QVariantList open = snapshot().toList();
    QPointer<PaymentMethodsState> self(this);
    // One after the other, not together: both calls give up while m_busy is set, so a parallel
    // rename would be dropped. add() catches a failed request itself, so the rename is tried even
    // then.
    if (!open.at(0).toString().isEmpty())
        co_await add();
    if (!self)
        co_return;
    // An emptied rename sends nothing: the guard then keeps the user here.
    if (open.at(1).isValid() && target && m_renameTarget == target)
        co_await saveLabel();
}

} // namespace payment_methods

namespace {

using payment_methods::PaymentMethodsState;

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);
const QColor TextColor = QColor::fromRgba(palette::OfficeText);

KitIcon arrow(bool up)
{
    return KitIcon([up](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        // Painter y grows downwards, so the up arrow's tip is at 5 and its base at 19. The down
        // arrow mirrors these about y = 12: 5 and 19 change places and the wings go from 11 to 13.
        const double tip = up ? 5 : 19, base = up ? 19 : 5, wing = up ? 11 : 13;
        p.drawLine(QPointF(12, base), QPointF(12, tip));
        p.drawLine(QPointF(6, wing), QPointF(12, tip));
        p.drawLine(QPointF(18, wing), QPointF(12, tip));
    });
}

KitIcon pencil()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        QPolygonF body;
        // Ends on its first point to close the outline. The stroke after it crosses the shaft from
        // edge to edge: (13, 7.5) lies on the side from (5, 15.5) to (15.5, 5), and (16.5, 11) on
        // the opposite one.
        body << QPointF(4, 20) << QPointF(5, 15.5) << QPointF(15.5, 5) << QPointF(19, 8.5)
             << QPointF(8.5, 19) << QPointF(4, 20);
        p.drawPolyline(body);
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
    });
}

// A type's name on at most two lines, cut with an ellipsis; struck through while hidden.
class MethodLabel final : public QWidget
{
public:
    MethodLabel(QString text, bool struck)
        : m_text(std::move(text))
        , m_struck(struck)
    {
        setObjectName(QStringLiteral("paymentTypeLabel"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::Medium);
        f.setStrikeOut(struck);
        setFont(f);
        setAccessibleName(m_text);
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        // Asks for the width of the whole name on one line, but for the height at the present
        // width, or at 400 while the width is 0.
        return {fontMetrics().horizontalAdvance(m_text) + 2,
                int(linesFor(width() > 0 ? width() : 400).size()) * fontMetrics().height()};
    }
    // Small on purpose of layout: a long name can be squeezed and cut instead of forcing the row
    // wider.
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same line breaking as paintEvent(), so the height reserved by a layout fits the
    // lines drawn.
    int heightForWidth(int w) const override
    {
        return int(linesFor(w).size()) * fontMetrics().height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setLayoutDirection(layoutDirection());
        p.setFont(font());
        p.setPen(m_struck ? Muted : TextColor);
        const QStringList lines = linesFor(width());
        const int h = fontMetrics().height();
        // Centres the block of lines: at height 60 with two lines of 18, top is 12 and the lines
        // start at 12 and 30.
        const int top = (height() - int(lines.size()) * h) / 2;
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(0, top + i * h, width(), h),
                       Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                       lines.at(i));
    }

private:
    // Lets QTextLayout find the breaks for this width and returns one or two strings, which set
    // both the height and the drawing.
    QStringList linesFor(int width) const
    {
        QStringList lines;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The second line takes all the text left from its start, not just what fits, so a
            // name that would need three lines ends in an ellipsis. A rest that fits comes back
            // unchanged.
            if (lines.size() == 1) {
                lines << fontMetrics().elidedText(
                    m_text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            // Trimming drops the space at which the line was broken.
            lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // At least one entry, so the label's height does not fall to zero.
        if (lines.isEmpty())
            lines << QString();
        return lines;
    }

    QString m_text;
    bool m_struck;
};

// The text is set before the callers connect textChanged, so filling the field does not write back
// to the state. Clearing it by the suffix does, as a user's edit would.
QLineEdit *editField(const QString &name, const QString &text, const QString &hint)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

KitButton::Look textLook(QRgb ink)
{
    KitButton::Look look;
    look.text = QColor::fromRgba(ink);
    look.minHeight = 40;
    look.fontPx = 15;
    look.paddingH = 10;
    return look;
}

} // namespace

PaymentMethodsScreen::PaymentMethodsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new PaymentMethodsState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("PaymentMethodsScreen"));
    QPointer<PaymentMethodsScreen> self(this);
    auto *inner = new QWidget;
    auto *l = new QVBoxLayout(inner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_bar = new QWidget;
    m_body = new QWidget;
    m_footer = new QWidget;
    // These three slots last as long as the screen. Only their contents are exchanged by
    // rebuild(), so the guard around them and its base survive each redraw.
    for (QWidget *slot : {m_bar, m_body, m_footer}) {
        auto *sl = new QVBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
    }
    l->addWidget(m_bar);
    l->addWidget(m_body, 1);
    l->addWidget(m_footer);
    // The base is taken once, now: no add text, no changed rename.
    m_guard = new UnsavedGuard(
        UnsavedGuard::Scope::Page,
        [self] { return self ? self->m_state->snapshot() : QVariant(); },
        [self]() -> FormSave {
            // No save while an add or a rename runs: the question then offers none.
            if (!self || self->m_state->busy())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_state->saveOpenRows();
            };
        },
        inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_guard);
    connect(m_state, &PaymentMethodsState::changed, this, &PaymentMethodsScreen::rebuild);
    connect(m_state, &PaymentMethodsState::failed, this, [self](const QString &message) {
        if (self)
            showTovuToast(self, message, {.kind = ToastKind::error});
    });
}

void PaymentMethodsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; the setup and the first load run once. m_started also
    // keeps rebuild() and the resize and language handlers idle until then.
    if (m_started)
        return;
    m_started = true;
    // Set before load(), so that even a refusal for lack of permission is worded in the screen's
    // language.
    m_state->setTexts(&paymentMethodsL(this));
    rebuild();
    // After the screen's setup, as the list page does.
    QPointer<PaymentMethodsScreen> self(this);
    // The returned task is dropped: a QCoro task starts when called and runs on without its
    // handle.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state->load();
    });
}

void PaymentMethodsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&paymentMethodsL(this));
        rebuild();
    }
    QWidget::changeEvent(event);
}

void PaymentMethodsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Redraws only when the width crosses the limit between the two row layouts; otherwise each
    // step of a resize would replace the fields being typed in.
    if (m_started && wantsOneLine() != m_oneLine)
        rebuild();
}

void PaymentMethodsScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

// The limit falls at a screen width of 536: 536 − 32 − 24 = 480 gives one line, 535 gives 479 and
// so two. Beyond 960 the result stays at 904.
bool PaymentMethodsScreen::wantsOneLine() const
{
    // The card's row inside the page's margins and the card's own.
    return qMin(width(), 960) - 2 * 16 - 2 * 12 >= payment_methods::OneLineWidth;
}

QList<QWidget *> PaymentMethodsScreen::rowWidgets() const
{
    QList<QWidget *> rows;
    // No card exists while the page shows loading or an error, and the list is then empty. The
    // order holds because makeBody() adds the rows in list order; the add row has another object
    // name.
    if (m_card)
        for (QWidget *w : m_card->findChildren<QWidget *>(QStringLiteral("paymentTypeRow")))
            rows << w;
    return rows;
}

namespace {

// Deletes the old content later, not at once: a redraw is often started from a button inside that
// content, whose handler is still running. Hiding it first keeps old and new from showing
// together. A layout item does not own its widget, so the two are released separately.
void replaceIn(QWidget *slot, QWidget *content)
{
    QLayout *layout = slot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    layout->addWidget(content);
}

} // namespace

void PaymentMethodsScreen::rebuild()
{
    if (!m_started)
        return;
    const PaymentMethodsL &t = paymentMethodsL(this);
    QPointer<PaymentMethodsScreen> self(this);
    // Set before makeBody(), since makeRow() reads it to choose the layout.
    m_oneLine = wantsOneLine();
    replaceIn(m_bar, officeAppBar(t.paymentTypes, {officeLockAction(this)}));
    replaceIn(m_body, makeBody());
    FooterBarOptions options;
    // Cleared first, because the old button lives on until its deferred deletion; the accessor
    // must not return it when no new one is made.
    m_addButton = nullptr;
    if (m_state->list() && !m_state->error() && !m_state->adding()) {
        auto *add = new BarButton(officeIcons::add(), t.add, {.onPressed = [self] {
                                      if (self)
                                          self->m_state->openAdd();
                                  }});
        add->setObjectName(QStringLiteral("paymentTypeAdd"));
        m_addButton = add;
        options.trailing << add;
    }
    replaceIn(m_footer,
              officeFooterBar(
                  [self] {
                      // Through the guard: open edits are asked about first.
                      if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                          nav->maybeCloseRoute(nav->routeOf(self));
                  },
                  options));
}

QWidget *PaymentMethodsScreen::makeBody()
{
    const PaymentMethodsL &t = paymentMethodsL(this);
    QPointer<PaymentMethodsScreen> self(this);
    // Reset on each pass, as the early returns below build no card. m_card is a plain pointer and
    // would otherwise be left pointing at the card about to be deleted.
    m_card = nullptr;
    m_addField = nullptr;
    m_renameField = nullptr;
    // The order of the tests matters: an error wins over a list kept from an earlier load, and a
    // missing list without an error means loading. Without access the retry stays empty.
    if (m_state->error()) {
        std::function<void()> retry;
        if (!m_state->noAccess())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        return new OfficeLoadError(*m_state->error(), std::move(retry));
    }
    if (!m_state->list())
        return officeLoading();

    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("paymentTypesCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        QStringLiteral("QWidget#paymentTypesCard{background:#2C2C2E;border-radius:14px;}"));
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(4);
    auto *hint = new KitText(t.paymentTypesHelp, 13, Muted);
    hint->setObjectName(QStringLiteral("paymentTypesHint"));
    hint->setWrap(true);
    l->addWidget(hint);
    const QList<boost::json::object> &list = *m_state->list();
    for (int i = 0; i < list.size(); ++i)
        l->addWidget(makeRow(list.at(i), i, int(list.size())));
    if (m_state->adding()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("paymentTypeAddRow"));
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 0);
        QLineEdit *field
            = editField(QStringLiteral("paymentTypeNewName"), m_state->newName(), t.name);
        // Stores each keystroke without emitting changed(); a redraw here would replace the field
        // under the user's hands.
        connect(field, &QLineEdit::textChanged, this, [self](const QString &text) {
            if (self)
                self->m_state->setNewName(text);
        });
        connect(field, &QLineEdit::returnPressed, this, [self] {
            if (self)
                self->m_state->add();
        });
        KitButton::Look filled = textLook(palette::White);
        filled.fill = QColor::fromRgba(palette::AccentBlue);
        filled.disabledFill = withOpacity(QColor::fromRgba(palette::AccentBlue), 0.35);
        auto *save = new KitButton(t.save, filled, {});
        save->setObjectName(QStringLiteral("paymentTypeSaveNew"));
        // While a request runs the button gets no action. Enter in the field still calls add(),
        // which does its own busy test.
        if (!m_state->busy())
            save->setAction([self] {
                if (self)
                    self->m_state->add();
            });
        auto *close = new KitIconButton(icons::close(), 20, Muted, [self] {
            if (self)
                self->m_state->closeAdd();
        });
        close->setObjectName(QStringLiteral("paymentTypeCloseNew"));
        rl->addWidget(field, 1);
        rl->addWidget(save);
        rl->addWidget(close);
        l->addWidget(row);
        m_addField = field;
        // Focus waits for the event loop, as the field is not yet placed in the window here. With
        // the field as context, the call is dropped if another redraw deletes it first. The rename
        // field does the same.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    }
    m_card = card;

    auto *inner = new QWidget;
    auto *il = new QVBoxLayout(inner);
    il->setContentsMargins(16, 16, 16, 16);
    il->addWidget(card);
    il->addStretch(1);
    auto *scroll = transparentScrollArea();
    // The page's ground shows through the area and the column it holds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    scroll->setWidget(officePageWidth(inner));
    scroll->setWidgetResizable(true);
    return scroll;
}

QWidget *PaymentMethodsScreen::makeRow(const boost::json::object &method, int index, int count)
{
    const PaymentMethodsL &t = paymentMethodsL(this);
    QPointer<PaymentMethodsScreen> self(this);
    const QString id = json::optionalString(method, "id").value_or(QString());
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("paymentTypeRow"));
    row->setProperty("methodId", id);

    // An unset target equals no id. The row being renamed shows only the field with save and
    // close; its move, hide and delete buttons return with the next redraw after closing.
    if (m_state->renameTarget() == id) {
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 4);
        QLineEdit *field
            = editField(QStringLiteral("paymentTypeRename"), m_state->renameText(), t.name);
        connect(field, &QLineEdit::textChanged, this, [self](const QString &text) {
            if (self)
                self->m_state->setRenameText(text);
        });
        connect(field, &QLineEdit::returnPressed, this, [self] {
            if (self)
                self->m_state->saveLabel();
        });
        auto *check
            = new KitIconButton(icons::check(), 22, QColor::fromRgba(palette::AccentBlue), [self] {
                  if (self)
                      self->m_state->saveLabel();
              });
        check->setObjectName(QStringLiteral("paymentTypeRenameSave"));
        auto *close = new KitIconButton(icons::close(), 20, Muted, [self] {
            if (self)
                self->m_state->closeRename();
        });
        close->setObjectName(QStringLiteral("paymentTypeRenameClose"));
        rl->addWidget(field, 1);
        rl->addWidget(check);
        rl->addWidget(close);
        m_renameField = field;
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        return row;
    }

    const bool active = json::boolOr(method, "active", true);
    auto *up = new KitIconButton(arrow(true), 20, TextColor, {});
    up->setObjectName(QStringLiteral("paymentTypeUp"));
    auto *down = new KitIconButton(arrow(false), 20, TextColor, {});
    down->setObjectName(QStringLiteral("paymentTypeDown"));
    // With three rows, index 0 can only go down and index 2 only up; a single row can do neither.
    up->setEnabled(index > 0);
    down->setEnabled(index < count - 1);
    // The captured index is right only for this build. move() emits changed() straight after its
    // swap, so the rows are rebuilt with new indexes, and it checks the range again itself.
    if (index > 0)
        up->setOnTap([self, index] {
            if (self)
                self->m_state->move(index, -1);
        });
    if (index < count - 1)
        down->setOnTap([self, index] {
            if (self)
                self->m_state->move(index, 1);
        });

    auto *labels = new QWidget;
    auto *ll = new QVBoxLayout(labels);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    ll->addWidget(
        new MethodLabel(json::optionalString(method, "label").value_or(QString()), !active));
    if (json::boolOr(method, "isBuiltIn", false)) {
        auto *builtIn = new KitText(t.builtIn, 12, Muted);
        builtIn->setObjectName(QStringLiteral("paymentTypeBuiltIn"));
        ll->addWidget(builtIn);
    }
    // Captures a copy of the id and not `method`, which refers to an entry of the state's list and
    // may be replaced or removed before the tap.
    auto *rename = new KitIconButton(pencil(), 20, Muted, [self, id] {
        if (self)
            self->m_state->openRename(id);
    });
    rename->setObjectName(QStringLiteral("paymentTypeRenameOpen"));
    rename->setToolTip(t.rename);
    // The caption names what a tap will do, not the present state: an active type offers hiding.
    auto *toggle
        = new KitButton(active ? t.hide : t.show, textLook(palette::AccentBlue), [self, id] {
              if (self)
                  self->m_state->toggleActive(id);
          });
    toggle->setObjectName(QStringLiteral("paymentTypeToggle"));
    QWidget *bin = nullptr;
    if (payment_methods::isCash(method)) {
        bin = new QWidget; // the same width, so the columns stay in line
        bin->setFixedSize(40, 40);
        bin->setObjectName(QStringLiteral("paymentTypeNoBin"));
    } else {
        auto *remove = new KitIconButton(
            officeIcons::deleteOutline(), 20, QColor::fromRgba(palette::Red), [self, id] {
                if (self)
                    self->m_state->remove(id);
            });
        remove->setObjectName(QStringLiteral("paymentTypeRemove"));
        remove->setToolTip(t.deleteButton);
        remove->setBoxSize(40);
        bin = remove;
    }
    for (KitIconButton *b : {up, down, rename})
        b->setBoxSize(40);

    // The stretch shares out the spare width: here the name takes it, while in the two-line form
    // the name has its own line and the toggle takes it, pushing the bin to the far end.
    if (m_oneLine) {
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 4);
        rl->setSpacing(4);
        rl->addWidget(up);
        rl->addWidget(down);
        rl->addWidget(labels, 1);
        rl->addWidget(rename);
        rl->addWidget(toggle);
        rl->addWidget(bin);
    } else {
        auto *vl = new QVBoxLayout(row);
        vl->setContentsMargins(0, 6, 0, 6);
        vl->setSpacing(2);
        vl->addWidget(labels);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addWidget(up);
        buttons->addWidget(down);
        buttons->addWidget(rename);
        buttons->addWidget(toggle, 1);
        buttons->addWidget(bin);
        vl->addLayout(buttons);
    }
    return row;
}

} // namespace tovu
