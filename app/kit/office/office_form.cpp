/*
 * Provides the parts of an office form and the page that holds them. A form state keeps values by
 * key, checks them with rules and turns them into JSON; a body builds its sections again in the
 * event loop when asked. The page puts the body in a scroll area, wires Save, Delete and Back into
 * the footer and wraps it all in a guard for unsaved changes. Pickers, segments, switches and
 * chips report a user's choice through callbacks or signals. Several of them share paint functions
 * that take plain rectangles, so the same look can be painted without the widget.
 */
#include "office_form.h"

#include "api_json.h"
#include "chip.h"
#include "i18n/general_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "text_direction.h"
#include "theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cmath>

// Saving, going back and opening a picker start coroutines that nobody awaits; what they throw is
// caught there and logged under this category.
Q_LOGGING_CATEGORY(lcOfficeForm, "tovu.office_form")

namespace tovu {

// ---- form body --------------------------------------------------------------------------------

// A form's containers grow and shrink as sections are built again; each paints nothing of its own,
// so only what is newly uncovered is painted, not every field of the page.
OfficeFormBody::OfficeFormBody(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
}

// However many requests come in one turn of the event loop, one rebuild follows. The flag is
// cleared before rebuild() runs, so a request made during the build is queued again.
void OfficeFormBody::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        rebuild();
    });
}

void OfficeFormBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        scheduleRebuild();
}

void OfficeFormBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show builds; hiding the body and showing it again keeps the content it has.
    if (!m_shown) {
        m_shown = true;
        // Not now: the children are being shown.
        scheduleRebuild();
    }
}

// Needs a layout already set on the body. The old content is hidden at once but deleted in a later
// turn of the event loop, since one of its own widgets may have caused the replacement. Pointers
// into the old content must not be kept past this call.
void OfficeFormBody::replaceContent(QWidget *content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(m_content);
}

// An empty text leaves its label as it is, so a form without a Delete button can pass an empty
// one. A null page is accepted, which lets a body call this before it stands on a page.
void OfficeFormBody::relabelPage(OfficeFormPage *page,
                                 const QString &save,
                                 const QString &remove,
                                 const QString &back)
{
    if (!page)
        return;
    if (BarButton *b = page->saveButton(); b && !save.isEmpty())
        b->setLabel(save);
    if (BarButton *b = page->deleteButton(); b && !remove.isEmpty())
        b->setLabel(remove);
    if (auto *footer = page->findChild<OfficeFooterBar *>(); footer && !back.isEmpty())
        footer->setBackLabel(back);
}

// ---- form state -------------------------------------------------------------------------------

OfficeFormState::OfficeFormState(QObject *parent)
    : QObject(parent)
{}

// The base is a copy of the values as loaded; setValue() leaves it alone. The signal goes out even
// when the same values are loaded again.
void OfficeFormState::load(const QVariantMap &values)
{
    m_values = values;
    m_base = m_values;
    emit changed();
}

void OfficeFormState::setValue(const QString &key, const QVariant &value)
{
    // Setting an equal value sends no signal, which ends the loop of a field writing to the state
    // and the state writing back to the field. The key must also be present: otherwise an empty
    // value under a new key could look unchanged and never reach payload().
    if (m_values.contains(key) && sameValueTree(m_values.value(key), value))
        return;
    m_values.insert(key, value);
    emit changed();
}

// Rules of one key run in the order they were added, and the first that fails gives the message,
// so the required rule belongs before the number rules.
void OfficeFormState::addRule(const QString &key, Rule rule)
{
    m_rules[key].append(std::move(rule));
}

// The result holds failing keys only; an empty map means the form is valid. A key with rules but
// no value is checked with an invalid QVariant, which required() rejects and the number rules let
// pass.
QMap<QString, QString> OfficeFormState::validate() const
{
    QMap<QString, QString> messages;
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it)
        for (const Rule &rule : it.value()) {
            const QString m = rule(m_values.value(it.key()));
            if (!m.isEmpty()) {
                messages.insert(it.key(), m);
                break;
            }
        }
    return messages;
}

// Runs all the rules again at each call; to show the messages of many fields, call validate() once
// and read its map.
QString OfficeFormState::messageFor(const QString &key) const
{
    return validate().value(key);
}

namespace {

// Converts by the stored type and not by what a text looks like: the typed text " 12 " becomes the
// string "12", while an int 12 becomes a number. Lists and maps are converted element by element,
// to any depth.
boost::json::value toJsonValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toULongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // JSON has no NaN or infinity, so both are written as null.
        return std::isfinite(d) ? boost::json::value(d) : boost::json::value(nullptr);
    }
    default:
        break;
    }
    if (isVariantList(v)) {
        boost::json::array a;
        for (const QVariant &e : v.toList())
            a.push_back(toJsonValue(e));
        return a;
    }
    if (isVariantMap(v)) {
        boost::json::object o;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            o[json::jstr(it.key())] = toJsonValue(it.value());
        return o;
    }
    // Any type not handled above ends here as its trimmed text; a type that QVariant cannot turn
    // into a string gives an empty one.
    return json::jstr(v.toString().trimmed());
}

} // namespace

boost::json::object OfficeFormState::payload() const
{
    // The outermost value is a QVariantMap, so the conversion yields an object and as_object()
    // holds.
    return toJsonValue(QVariant(m_values)).as_object();
}

// Rejects null, a text of blanks only, and an empty list or map. The number 0 and the value false
// count as filled in.
OfficeFormState::Rule OfficeFormState::required(QString message)
{
    return [message](const QVariant &v) {
        if (!v.isValid() || v.isNull())
            return message;
        if (v.metaType() == QMetaType::fromType<QString>() && v.toString().trimmed().isEmpty())
            return message;
        if ((isVariantList(v) && v.toList().isEmpty()) || (isVariantMap(v) && v.toMap().isEmpty()))
            return message;
        return QString();
    };
}

// Blanks around the number are ignored. With a minimum of 1, " 3 " passes, while "0", "1.5" and a
// number too long for 64 bits give the message.
OfficeFormState::Rule OfficeFormState::wholeNumberAtLeast(qint64 min, QString message)
{
    return [min, message](const QVariant &v) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QString(); // emptiness is the required rule's business
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok && n >= min ? QString() : message;
    };
}

// An empty text passes here as well, so an optional amount needs only this rule and a mandatory
// one needs required() before it.
OfficeFormState::Rule OfficeFormState::decimalAtLeast(double min, QString message)
{
    return [min, message](const QVariant &v) {
        QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QString();
        // Accepts the decimal comma: "2,5" is read as 2.5. A thousands separator is not
        // understood: "1,234.5" becomes "1.234.5" and fails.
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && std::isfinite(d) && d >= min ? QString() : message;
    };
}

// ---- cards, fields, columns --------------------------------------------------------------------

OfficeFormCard::OfficeFormCard(const QString &title,
                               const QList<QWidget *> &children,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *l = new QVBoxLayout(this);
    // The bottom margin is only 4 px because an OfficeField brings 16 px of its own below it;
    // together they make 20, like the sides.
    l->setContentsMargins(20, 18, 20, 4);
    l->setSpacing(0);
    if (!title.isEmpty()) {
        auto *t = new KitText(title, 16, rgba(palette::OfficeText));
        t->setWeight(QFont::Bold);
        l->addWidget(t);
        l->addSpacing(14);
    }
    for (QWidget *c : children)
        l->addWidget(c);
    // A section growing inside the card repaints what it uncovers and the rounded edges only.
    setAttribute(Qt::WA_StaticContents);
}

void OfficeFormCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    constexpr int Corner = 12;
    const QSize was = event->oldSize();
    // The first resize has no earlier size, and the whole card is painted then anyway.
    if (!was.isValid())
        return;
    if (was.height() != height()) {
        // Starts a corner's height above the smaller bottom edge, so the old rounded corners are
        // painted over too. Growing from 200 to 260 px gives top 188 and an update of 72 px;
        // shrinking back gives the same top, with the part below the new edge cut off.
        const int top = std::min(was.height(), height()) - Corner;
        update(QRect(0, top, width(), std::max(was.height(), height()) - top));
    }
    if (was.width() != width())
        update(); // the rounded corners and what the text wraps to move sideways
}

void OfficeFormCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, rgba(palette::OfficeSurface));
}

// The child may be null, which leaves a label with room for an error. The error text is made up
// front and hidden, so showing a message adds no widget.
OfficeField::OfficeField(const QString &label, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 16);
    l->setSpacing(0);
    m_label = new KitText(label, 13, rgba(palette::OfficeSecondary));
    l->addWidget(m_label);
    l->addSpacing(6);
    if (child)
        l->addWidget(child);
    m_error = new KitText(QString(), 12, rgba(palette::Red));
    m_error->setObjectName(QStringLiteral("field-error"));
    m_error->setWrap(true);
    m_error->setMaxLines(0);
    m_error->hide();
    l->addWidget(m_error);
}

void OfficeField::setError(const QString &message)
{
    m_error->setText(message);
    // Hidden while empty, so a field without an error takes no room for the line.
    m_error->setVisible(!message.isEmpty());
}

QString OfficeField::error() const
{
    return m_error->text();
}

OfficeFormColumns::OfficeFormColumns(const QList<QWidget *> &left,
                                     const QList<QWidget *> &right,
                                     const QString &leftTitle,
                                     const QString &rightTitle,
                                     QWidget *parent)
    : QWidget(parent)
{
    m_left = new OfficeFormCard(leftTitle, left, this);
    // Without widgets for the right side there is no second card, and arrange() has to check
    // m_right before using it.
    if (!right.isEmpty())
        m_right = new OfficeFormCard(rightTitle, right, this);
    new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout()->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_StaticContents);
    arrange(false);
}

void OfficeFormColumns::resizeEvent(QResizeEvent *)
{
    // The change comes at exactly 840 px: 839 stacks the cards, 840 sets them side by side.
    arrange(width() >= 840);
}

void OfficeFormColumns::arrange(bool two)
{
    // Called at every resize, so it returns unless the arrangement changes. m_arranged lets the
    // very first call through, when there is no earlier arrangement to compare with.
    if (m_arranged && two == m_two)
        return;
    m_arranged = true;
    m_two = two;
    auto *l = static_cast<QBoxLayout *>(layout());
    while (QLayoutItem *item = l->takeAt(0))
        delete item; // the widgets stay: only their layout items go
    l->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    l->setSpacing(16);
    if (two) {
        // With their own widths ignored and equal shares, both cards get the same width whatever
        // they contain. The stacked branch has to set Preferred again, or the cards would keep
        // ignoring their size hint there.
        m_left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->addWidget(m_left, 1, Qt::AlignTop);
        if (m_right) {
            m_right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->addWidget(m_right, 1, Qt::AlignTop);
        } else {
            // The stretch takes the place of the missing right card, so a single card keeps to
            // half the width.
            l->addStretch(1);
        }
    } else {
        m_left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        l->addWidget(m_left);
        if (m_right) {
            m_right->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            l->addWidget(m_right);
        }
    }
}

// ---- page ---------------------------------------------------------------------------------------

void OfficeField::setLabel(const QString &label)
{
    m_label->setText(label);
}

// Builds from the inside out: bar, scroll area and footer go into `content`, and the guard made
// last takes `content` in and fills the page. Body, snapshot and save functions come from the
// options, so these must be complete before construction; only the three texts can be changed
// later, by setTexts().
OfficeFormPage::OfficeFormPage(OfficeFormPageOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *content = new QWidget;
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    QList<QWidget *> actions{officeLockAction(this, true)};
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    actions << gap;
    m_bar = officeAppBar(m_options.title, actions, true);
    cl->addWidget(m_bar);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area and its widgets paint no background, so the colour filled in by paintEvent()
    // shows behind the cards.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *host = new QWidget;
    host->setAutoFillBackground(false);
    host->setAttribute(Qt::WA_StaticContents);
    // The body's inputs, buttons and texts take the office look from here, whatever screen
    // builds the form.
    applyOfficeLook(host);
    auto *hl = new QHBoxLayout(host);
    hl->setContentsMargins(16, 20, 16, 32);
    if (m_options.body) {
        m_options.body->setMaximumWidth(m_options.maxWidth);
        hl->addStretch(1);
        // The share of 1000 against 1 on each side gives the body nearly the whole width. Once it
        // reaches its maximum width, the rest is divided between the two stretches, which keeps it
        // centred.
        hl->addWidget(m_options.body, 1000, Qt::AlignTop);
        hl->addStretch(1);
    }
    scroll->setWidget(host);
    cl->addWidget(scroll, 1);

    FooterBarOptions footer;
    footer.backLabel = m_options.backLabel;
    footer.light = true;
    footer.keepTrailingWhileTyping = true;
    if (m_options.onDelete) {
        BarButton::Options d;
        d.onPressed = m_options.onDelete;
        d.light = true;
        d.color = rgba(palette::Red);
        m_delete = new BarButton(officeIcons::deleteOutline(), m_options.deleteLabel, d);
        footer.leading << m_delete;
    }
    footer.leading << m_options.leading;
    BarButton::Options s;
    // Without onSave the button is still made but has no action; m_pressSave stays empty and
    // refreshSave() then does nothing.
    if (m_options.onSave) {
        FormSave save = m_options.onSave;
        QPointer<OfficeFormPage> self(this);
        m_pressSave = [save, self] {
            // The inner lambda captures nothing and gets its values as parameters. A coroutine
            // copies its parameters into its own frame, whereas captures would live in a temporary
            // lambda that is destroyed while the save is still suspended.
            [](FormSave save, QPointer<OfficeFormPage> self) -> QCoro::Task<void> {
                try {
                    co_await save();
                } catch (const std::exception &e) {
                    qCWarning(lcOfficeForm) << "save failed:" << e.what();
                } catch (...) {
                    qCWarning(lcOfficeForm) << "save failed";
                }
                Q_UNUSED(self);
            }(save, self);
        };
        // Without canSave the button is on from the start. Otherwise it starts without an action
        // when saving is not possible yet, and refreshSave() gives it one later.
        if (!m_options.canSave || m_options.canSave())
            s.onPressed = m_pressSave;
    }
    s.light = true;
    s.color = rgba(palette::AccentBlue);
    m_save = new BarButton(icons::check(), m_options.saveLabel, s);
    footer.trailing << m_save;
    m_footer = officeFooterBar([this] { back(); }, footer);
    cl->addWidget(m_footer);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    UnsavedGuard::SaveAction saveAction = UnsavedGuard::always(m_options.onSave);
    // With canSave the guard's action is chosen at the moment it is asked for: the save function
    // while saving is possible, otherwise an empty one. A state read here, at construction, would
    // soon be out of date.
    if (saveAction && m_options.canSave)
        saveAction = [save = m_options.onSave, can = m_options.canSave] {
            return can() ? save : FormSave();
        };
    m_guard = new UnsavedGuard(UnsavedGuard::Scope::Page, m_options.snapshot, saveAction, content);
    l->addWidget(m_guard);
}

// Asks the navigator to close the route through maybeCloseRoute() instead of closing it directly.
// Both pointers are guarded and passed as parameters, for the same reason as in the save
// coroutine. Without a navigator nothing happens.
void OfficeFormPage::back()
{
    if (Navigator *nav = Navigator::of(this)) {
        [](QPointer<Navigator> nav, QPointer<OfficeFormPage> page) -> QCoro::Task<void> {
            try {
                if (nav && page)
                    co_await nav->maybeCloseRoute(page);
            } catch (...) {
                qCWarning(lcOfficeForm) << "back failed";
            }
        }(nav, this);
    }
}

void OfficeFormPage::setTexts(const QString &title,
                              const QString &saveLabel,
                              const QString &backLabel)
{
    // The options are kept in step with the labels, so m_options holds the texts that are shown.
    m_options.title = title;
    m_options.saveLabel = saveLabel;
    m_options.backLabel = backLabel;
    m_bar->title()->setText(title);
    m_save->setLabel(saveLabel);
    m_footer->setBackLabel(backLabel);
}

// Asks canSave again; the constructor connects nothing to the form's state, so whoever changes the
// state has to call this.
void OfficeFormPage::refreshSave()
{
    if (!m_pressSave)
        return;
    const bool can = !m_options.canSave || m_options.canSave();
    // The button is touched only when the answer differs from its present state, which makes the
    // call cheap enough for each keystroke. An empty function switches the button off.
    if (can != m_save->isButtonEnabled())
        m_save->setOnPressed(can ? m_pressSave : std::function<void()>());
}

// Turns a JSON record into nested maps and lists that can be compared as values. Null becomes an
// invalid QVariant, which toJsonValue() would write as null again.
QVariant officeSnapshotOf(const boost::json::value &record)
{
    switch (record.kind()) {
    case boost::json::kind::object: {
        QVariantMap out;
        for (const auto &kv : record.get_object())
            out.insert(QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())),
                       officeSnapshotOf(kv.value()));
        return out;
    }
    case boost::json::kind::array: {
        QVariantList out;
        for (const auto &v : record.get_array())
            out << officeSnapshotOf(v);
        return out;
    }
    case boost::json::kind::string:
        return QString::fromUtf8(record.get_string().data(), qsizetype(record.get_string().size()));
    case boost::json::kind::bool_:
        return record.get_bool();
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
        // All numbers become doubles, so 5 and 5.0 in two records give equal snapshots. Whole
        // numbers beyond 2^53 can lose their last digits this way.
        return record.to_number<double>();
    case boost::json::kind::null:
        break;
    }
    return QVariant();
}

void OfficeFormPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

// ---- search picker ------------------------------------------------------------------------------

OfficeSearchPicker::OfficeSearchPicker(std::optional<QVariant> selected,
                                       OfficeOptions options,
                                       std::function<void(const QVariant &)> onChanged,
                                       QString hint,
                                       QWidget *parent)
    : QWidget(parent)
    , m_selected(std::move(selected))
    , m_options(std::move(options))
    , m_onChanged(std::move(onChanged))
    , m_hint(std::move(hint))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// True when nothing is selected and also when the selected value is not among the options. The
// optional keeps "nothing selected" apart from an option whose value is itself a null QVariant:
// such an option can be selected and is then not empty.
bool OfficeSearchPicker::isEmpty() const
{
    if (!m_selected)
        return true;
    for (const auto &[v, label] : m_options)
        if (sameValueTree(v, *m_selected))
            return false;
    return true;
}

// Uses the same comparison as isEmpty(), so the hint appears exactly when that returns true,
// unless a label equals the hint. With equal values in the options, the first one's label is
// shown.
QString OfficeSearchPicker::shownText() const
{
    if (m_selected)
        for (const auto &[v, label] : m_options)
            if (sameValueTree(v, *m_selected))
                return label;
    return m_hint;
}

// Filters with the same officeSearchMatch() test as OfficePickerModel::setQuery(), so the labels
// and their order agree with the opened list.
QStringList OfficeSearchPicker::matching(const QString &query) const
{
    QStringList out;
    for (const auto &[v, label] : m_options)
        if (officeSearchMatch(query, {label}))
            out << label;
    return out;
}

QSize OfficeSearchPicker::sizeHint() const
{
    return {240, 44};
}

// Takes the font by value and puts the painter's state back at the end, so a caller painting many
// boxes need not set either again.
void paintOfficePickerBox(QPainter &p,
                          const QRectF &box,
                          const QString &text,
                          bool empty,
                          QFont font,
                          Qt::LayoutDirection direction)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, withOpacity(rgba(palette::OfficeText), 0.06));
    p.setPen(rgba(palette::OfficeBorder));
    p.drawPath(path);
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(empty ? rgba(palette::OfficeSecondary) : rgba(palette::OfficeText));
    // The 40 px at the right keep the text clear of the arrow. In a box 240 px wide the text runs
    // from 12 to 200 and the arrow's area from 204 to 234.
    const QRectF shown = box.adjusted(12, 0, -40, 0);
    p.drawText(shown,
               Qt::AlignVCenter | Qt::AlignLeft,
               elideText(QFontMetricsF(font), text, shown.width(), direction));
    icons::arrowDropDown().paint(p,
                                 QRectF(box.right() - 36, box.top(), 30, box.height()),
                                 24,
                                 rgba(palette::OfficeSecondary));
    p.restore();
}

void OfficeSearchPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintOfficePickerBox(p, QRectF(rect()), shownText(), isEmpty(), font(), layoutDirection());
}

void OfficeSearchPicker::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the box, so a press can be called off by dragging away. The
    // coroutine lambda again captures nothing and holds the picker by a guarded pointer.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        [](QPointer<OfficeSearchPicker> self) -> QCoro::Task<void> {
            try {
                if (self)
                    co_await self->open();
            } catch (...) {
                qCWarning(lcOfficeForm) << "picker failed";
            }
        }(this);
}

OfficePickerModel::OfficePickerModel(OfficeOptions options,
                                     std::optional<QVariant> selected,
                                     QObject *parent)
    : QAbstractListModel(parent)
    , m_options(std::move(options))
    , m_selected(std::move(selected))
{
    // Fills the list of shown rows through the same path as a search, here with no text typed.
    setQuery(QString());
}

// Keeps the indexes of the matching options instead of copying them. If options 0 and 2 of three
// match, m_shown is {0, 2} and row 1 stands for option 2. Any row number from before the call is
// out of date, which the model reset tells the view.
void OfficePickerModel::setQuery(const QString &query)
{
    beginResetModel();
    m_shown.clear();
    for (int i = 0; i < m_options.size(); ++i)
        if (officeSearchMatch(query, {m_options.at(i).second}))
            m_shown << i;
    endResetModel();
}

int OfficePickerModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant OfficePickerModel::data(const QModelIndex &index, int role) const
{
    // Rows are positions in m_shown, not in m_options, so the bound is the filtered count.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const auto &[value, label] = m_options.at(m_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return label;
    case Qt::UserRole:
        return value;
    case SelectedRole:
        return m_selected && sameValueTree(value, *m_selected);
    default:
        return {};
    }
}

// A row out of range gives an invalid QVariant, which looks the same as an option whose value is
// null; callers should pass rows that exist.
QVariant OfficePickerModel::valueAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_options.at(m_shown.at(row)).first : QVariant();
}

namespace {

// One option per row: its label (bold with a check while chosen) and a divider under it.
class PickerRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, rgba(palette::PressTint));
        const bool chosen = index.data(OfficePickerModel::SelectedRole).toBool();
        QFont f = option.font;
        f.setPixelSize(15);
        f.setBold(chosen);
        p->setFont(f);
        p->setPen(rgba(palette::OfficeText));
        const bool rtl = option.direction == Qt::RightToLeft;
        QRect text = r.adjusted(16, 0, chosen ? -48 : -16, 0);
        p->drawText(
            text,
            Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
            elideText(QFontMetricsF(f), index.data().toString(), text.width(), option.direction));
        if (chosen) {
            const QRectF mark(rtl ? r.left() + 12 : r.right() - 36, r.center().y() - 12, 24, 24);
            icons::check().paint(*p, mark, 20, rgba(palette::AccentBlue));
        }
        p->setPen(QPen(rgba(palette::OfficeBorder), 1));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // pickOfficeOption() multiplies this height of 52 px by the number of options for the
        // list's minimum height; the two have to change together.
        return {240, 52};
    }
};

} // namespace

QListView *officePickerList(OfficePickerModel *model)
{
    auto *list = new QListView;
    list->setObjectName(QStringLiteral("picker-list"));
    // A Qt view does not take ownership of its model, so the caller must keep the model alive as
    // long as the list.
    list->setModel(model);
    list->setItemDelegate(new PickerRowDelegate(list));
    // All rows are equally high, so the view need not ask the delegate for the size of each
    // option.
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return list;
}

QCoro::Task<std::optional<QVariant>> pickOfficeOption(QWidget *context,
                                                      OfficeOptions options,
                                                      std::optional<QVariant> selected,
                                                      QString hint)
{
    const QString nothing = generalL(context).nothingFound;
    // The builder owns copies of all it needs, including the translated text read from the context
    // beforehand, so it does not touch the context when it runs.
    ModalBuilder builder = [options, selected, nothing](QWidget *dialog) -> QWidget * {
        auto *body = new QWidget;
        auto *l = new QVBoxLayout(body);
        l->setContentsMargins(20, 16, 20, 20);
        l->setSpacing(0);
        // A model with painted rows: thousands of options cost what a screenful costs.
        auto *model = new OfficePickerModel(options, selected, body);
        QListView *list = officePickerList(model);
        list->setMaximumHeight(380);
        // Room for the full list up to the cap: one option gives 52 px, three give 156, and eight
        // would give 416 but stay at 380. An empty list is counted as one row.
        list->setMinimumHeight(std::min(380, 52 * int(std::max<qsizetype>(1, options.size()))));
        auto *empty = new KitText(nothing, 15, rgba(palette::OfficeSecondary));
        empty->setObjectName(QStringLiteral("picker-nothing"));
        empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        QPointer<QWidget> d(dialog);
        // The row is resolved to its value while the dialog is open, because the model belongs to
        // the dialog's body and goes with it.
        QObject::connect(list, &QListView::clicked, list, [d, model](const QModelIndex &index) {
            if (d)
                closeModalWith(d.data(), model->valueAt(index.row()));
        });
        // Runs at each change of the search text and shows either the list or the message, never
        // both. The three pointers it holds all belong to the same body as the search field.
        const auto fill = [model, list, empty](const QString &query) {
            model->setQuery(query);
            const bool any = model->rowCount() > 0;
            list->setVisible(any);
            empty->setVisible(!any);
        };
        l->addWidget(new OfficeSearchField(fill, QString(), true));
        l->addSpacing(8);
        l->addWidget(list);
        l->addSpacing(24 - 8);
        l->addWidget(empty);
        // Sets the first state by hand, so that an empty set of options shows the message before
        // anything is typed.
        fill(QString());
        return body;
    };
    co_return co_await showOfficeDialog<QVariant>(context, builder, hint, 480);
}

QCoro::Task<void> OfficeSearchPicker::open()
{
    // Members are copied before the wait, and the pointer is checked after it: the picker can be
    // destroyed while the dialog is open.
    QPointer<OfficeSearchPicker> self(this);
    const OfficeOptions options = m_options;
    const std::optional<QVariant> selected = m_selected;
    const QString hint = m_hint;
    const std::optional<QVariant> chosen = co_await pickOfficeOption(this, options, selected, hint);
    if (!self || !chosen)
        co_return;
    // m_selected is not changed here. The choice goes to the callback alone, and the box keeps
    // showing the old value until its owner reacts.
    if (m_onChanged)
        m_onChanged(*chosen);
}

// ---- segments -------------------------------------------------------------------------------

OfficeSegments::OfficeSegments(std::function<void(const QVariant &)> onChanged,
                               OfficeOptions options,
                               QVariant selected,
                               QWidget *parent)
    : QWidget(parent)
{
    // Measures with the size and weight given to the labels below, since the widest one decides in
    // resizeEvent() whether a row is possible. Both places have to change together.
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(f);
    for (const auto &[value, label] : options) {
        m_widest = std::max(m_widest, fm.horizontalAdvance(label));
        const bool isSelected = sameValueTree(value, selected);
        auto *seg = new PressInk(this);
        seg->setFixedHeight(52);
        // The colours are fixed at construction: a tap reports a value but does not recolour the
        // segments, so showing another selection takes a new widget.
        seg->setFill(isSelected ? rgba(palette::ActionBlue)
                                : withOpacity(rgba(palette::OfficeText), 0.06));
        seg->setSelected(false);
        seg->setAccessibleName(label);
        auto *content = new QWidget;
        auto *cl = new QHBoxLayout(content);
        cl->setContentsMargins(12, 0, 12, 0);
        auto *t
            = new KitText(label, 14, isSelected ? QColor(Qt::white) : rgba(palette::OfficeText));
        t->setWeight(QFont::DemiBold);
        t->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        cl->addWidget(t);
        seg->setContent(content);
        seg->setProperty("selectedSegment", isSelected);
        // The selected segment gets no tap action, so the callback runs only for a value other
        // than the present one.
        if (!isSelected && onChanged) {
            const QVariant v = value;
            seg->setOnTap([onChanged, v] { onChanged(v); });
        }
        m_segments << seg;
    }
    new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout()->setContentsMargins(1, 1, 1, 1);
    layout()->setSpacing(1);
    arrange(false);
}

void OfficeSegments::resizeEvent(QResizeEvent *)
{
    const double share = m_segments.isEmpty() ? 0 : double(width()) / m_segments.size();
    // Stacks when the widest label and 32 px, of which 24 are the content's side margins, exceed
    // one segment's share. Three segments in 360 px have 120 each: a label of 88 px still fits in
    // a row, one of 90 does not.
    arrange(m_widest + 32 > share);
}

void OfficeSegments::arrange(bool stacked)
{
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    auto *l = static_cast<QBoxLayout *>(layout());
    while (QLayoutItem *item = l->takeAt(0))
        delete item;
    l->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (PressInk *s : m_segments) {
        // In a row the segments ignore their own width and share it equally; stacked, they take
        // their preferred width. The height stays at the fixed 52 px either way.
        s->setSizePolicy(stacked ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                         QSizePolicy::Fixed);
        l->addWidget(s, 1);
    }
}

void OfficeSegments::paintEvent(QPaintEvent *)
{
    // The border colour shows through the 1 px gaps as dividers.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, rgba(palette::OfficeBorder));
}

QWidget *officeSegments(std::function<void(const QVariant &)> onChanged,
                        OfficeOptions options,
                        QVariant selected)
{
    return new OfficeSegments(std::move(onChanged), std::move(options), std::move(selected));
}

// ---- switch row and filter chip ----------------------------------------------------------------

namespace {

constexpr int TrackWidth = 44;
constexpr int TrackHeight = 26;
constexpr int FocusWidth = 2;

// The accent ring, white over the accent fill of a selected chip where blue would not show.
void paintFocusRing(QPainter &p,
                    const QRectF &rect,
                    double radius,
                    QRgb color = palette::AccentBlue)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(color), FocusWidth));
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

// What the switch row and the filter chip share: a checkable button named by its text, focused
// by Tab only (a tap takes no focus, as with the kit's other touch areas), sized again when the
// text scale changes.
void setUpToggle(QAbstractButton *button, const QString &text, bool checked)
{
    button->setCheckable(true);
    button->setChecked(checked);
    button->setText(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::TabFocus);
    watchKitScope(button, [button] { button->updateGeometry(); });
}

} // namespace

QSize officeSwitchSize()
{
    return {TrackWidth, TrackHeight};
}

void paintOfficeSwitch(
    QPainter &p, const QRectF &track, bool on, const QColor &onColor, bool rightToLeft)
{
    // The thumb stands at the end while on.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? onColor : rgba(palette::OfficeBorder));
    const double radius = track.height() / 2.0;
    p.drawRoundedRect(track, radius, radius);
    const double thumb = track.height() - 4;
    // Off is the mirror of on, and right-to-left mirrors both: on is at the right in left-to-right
    // and at the left in right-to-left. For the 44 by 26 track the thumb is 22 px wide and starts
    // at 20 or at 2.
    const bool thumbAtRight = on != rightToLeft;
    const double thumbX = thumbAtRight ? track.right() - 2 - thumb : track.left() + 2;
    p.setBrush(rgba(palette::White));
    p.drawEllipse(QRectF(thumbX, track.top() + 2, thumb, thumb));
    p.restore();
}

OfficeSwitchRow::OfficeSwitchRow(QString title, bool on, QString subline, QWidget *parent)
    : QAbstractButton(parent)
    , m_subline(std::move(subline))
    , m_sublineColor(rgba(palette::OfficeSecondary))
    , m_onColor(rgba(palette::Green))
{
    setUpToggle(this, title, on);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Connected to clicked, which setChecked() does not send: a state set from code moves the
    // switch without reporting it as the user's choice.
    connect(this, &QAbstractButton::clicked, this, &OfficeSwitchRow::switched);
}

void OfficeSwitchRow::setTitle(const QString &title)
{
    setText(title);
    setAccessibleName(title);
    update();
}

void OfficeSwitchRow::setSubline(const QString &subline, QColor color, KitIcon icon)
{
    // The row's height depends on whether there is a subline, not on its words, so the layout is
    // asked again only when the line appears or goes. An invalid colour falls back to the
    // secondary text colour.
    const bool lines = m_subline.isEmpty() != subline.isEmpty();
    m_subline = subline;
    m_sublineColor = color.isValid() ? color : rgba(palette::OfficeSecondary);
    m_sublineIcon = std::move(icon);
    if (lines)
        updateGeometry();
    update();
}

void OfficeSwitchRow::setOnColor(const QColor &color)
{
    m_onColor = color;
    update();
}

// With a title 18 px high and a subline of 16, the height is 18 + 2 + 16 + 20 = 56; a title alone
// would need 38 and gets the minimum of 52. The subline's width is left out, as paintEvent()
// shortens it when it does not fit.
QSize OfficeSwitchRow::sizeHint() const
{
    const QFontMetrics title(kitFont(this, 15, QFont::Medium));
    int height = title.height();
    if (!m_subline.isEmpty())
        height += 2 + QFontMetrics(kitFont(this, 13)).height();
    return {title.horizontalAdvance(text()) + TrackWidth + 40, std::max(52, height + 20)};
}

QSize OfficeSwitchRow::minimumSizeHint() const
{
    // Narrower than the title may need: the row can shrink to 124 px and the title is then
    // shortened, but the height is kept.
    return {TrackWidth + 80, sizeHint().height()};
}

void OfficeSwitchRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF all(rect());
    if (isDown())
        p.fillRect(all, withOpacity(rgba(palette::OfficeText), 0.06));

    // The switch at the end.
    const double trackX = rtl ? 8 : width() - 8 - TrackWidth;
    // In a row 300 px wide the track runs from 248 to 292, or from 8 to 52 in right-to-left,
    // centred in height.
    paintOfficeSwitch(p,
                      QRectF(trackX, (height() - TrackHeight) / 2.0, TrackWidth, TrackHeight),
                      isOn(),
                      m_onColor,
                      rtl);

    // The texts between the start and the switch.
    QRectF texts = all.adjusted(rtl ? TrackWidth + 20 : 4, 0, rtl ? -4 : -(TrackWidth + 20), 0);
    // The fonts must match those in sizeHint(), or the block of title and subline would no longer
    // fit the height reserved there.
    const QFont titleFont = kitFont(this, 15, QFont::Medium);
    const QFont subFont = kitFont(this, 13);
    const QFontMetricsF tm(titleFont), sm(subFont);
    const double block = tm.height() + (m_subline.isEmpty() ? 0 : 2 + sm.height());
    // Title and subline are centred together as one block, so a title without a subline sits in
    // the middle of the row.
    double y = (height() - block) / 2;
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(titleFont);
    p.setPen(rgba(palette::OfficeText));
    p.drawText(QRectF(texts.left(), y, texts.width(), tm.height()),
               align,
               elideText(QFontMetricsF(tm), text(), texts.width(), layoutDirection()));
    if (!m_subline.isEmpty()) {
        y += tm.height() + 2;
        QRectF line(texts.left(), y, texts.width(), sm.height());
        if (!m_sublineIcon.isNull()) {
            const double size = 14;
            const QRectF icon(
                rtl ? line.right() - size : line.left(), line.center().y() - size / 2, size, size);
            m_sublineIcon.paint(p, icon, size, m_sublineColor, rtl);
            // The subline gives up 18 px, the icon and a gap of 4, on the side where the icon
            // stands, so the text is shortened against the room that is really left.
            line.adjust(rtl ? 0 : size + 4, 0, rtl ? -(size + 4) : 0, 0);
        }
        p.setFont(subFont);
        p.setPen(m_sublineColor);
        p.drawText(
            line, align, elideText(QFontMetricsF(sm), m_subline, line.width(), layoutDirection()));
    }
    if (hasFocus())
        paintFocusRing(p, all, 8);
}

OfficeFilterChip::OfficeFilterChip(QString label, bool selected, QWidget *parent)
    : QAbstractButton(parent)
{
    setUpToggle(this, label, selected);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // As in the switch row, only a click is reported; setChecked() from code stays silent.
    connect(this, &QAbstractButton::clicked, this, &OfficeFilterChip::selectionChanged);
}

void OfficeFilterChip::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    // The chip has a fixed size policy and its width comes from the text, so the layout has to ask
    // for the new size.
    updateGeometry();
    update();
}

QFont OfficeFilterChip::labelFont() const
{
    return officeFilterChipFont(this);
}

QFont officeFilterChipFont(const QWidget *w)
{
    return kitFont(w, 14, QFont::Medium);
}

// A label of 50 px gives a chip of 96 px: 24 for the two sides, 18 for the check and 4 for the
// gap.
double officeFilterChipWidth(double textWidth)
{
    // The check's room is kept either way, so a chip keeps its width when it is selected.
    return textWidth + 24 + 18 + 4;
}

// The caller sets the font on the painter first and measures textWidth with that same font; the
// label is neither measured nor shortened here. Pen and brush are left changed, so a caller
// painting more has to set its own.
void paintOfficeFilterChip(QPainter &p,
                           const QRectF &box,
                           const QString &label,
                           double textWidth,
                           bool selected,
                           bool down,
                           bool rtl)
{
    const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 8;
    QColor fill
        = selected ? rgba(palette::ActionBlue) : withOpacity(rgba(palette::OfficeText), 0.06);
    if (down)
        fill = pressedFill(fill);
    p.setBrush(fill);
    p.setPen(selected ? QPen(Qt::NoPen) : QPen(rgba(palette::OfficeBorder), 1));
    p.drawRoundedRect(shape, radius, radius);

    const QColor fg = selected ? rgba(palette::White) : rgba(palette::OfficeText);
    const double iconSize = 18;
    // In a chip of 96 px, a selected label of 50 px makes a block of 72 with 12 px at each side;
    // unselected, the 50 px are centred with 23 at each side.
    const double block = textWidth + (selected ? iconSize + 4 : 0);
    double x = box.left() + (box.width() - block) / 2;
    if (selected) {
        const double iconX = rtl ? x + textWidth + 4 : x;
        icons::check().paint(
            p,
            QRectF(iconX, box.top() + (box.height() - iconSize) / 2, iconSize, iconSize),
            iconSize,
            fg,
            rtl);
        // In right-to-left the check follows the text, so the text stays at the block's left edge;
        // otherwise it moves past the check.
        if (!rtl)
            x += iconSize + 4;
    }
    p.setPen(fg);
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignCenter, label);
}

QSize OfficeFilterChip::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    return {int(officeFilterChipWidth(fm.horizontalAdvance(text()))),
            std::max(36, fm.height() + 16)};
}

void OfficeFilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Set here because paintOfficeFilterChip() draws with the painter's present font, and the
    // width passed below is measured with it.
    p.setFont(labelFont());
    const QFontMetricsF fm(labelFont());
    paintOfficeFilterChip(
        p, QRectF(rect()), text(), fm.horizontalAdvance(text()), isSelected(), isDown(), rtl);
    if (hasFocus())
        paintFocusRing(p,
                       QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                       8,
                       isSelected() ? palette::White : palette::AccentBlue);
}

// The slot must already have a layout. All of its items are removed, not just one; the widgets are
// hidden at once and deleted later, so content can be replaced from one of its own handlers.
void replaceSlotContent(QWidget *slot, QWidget *content)
{
    QLayout *layout = slot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it does not delete the
        // widget.
        delete item;
    }
    layout->addWidget(content);
}

// The texts come grouped by kind of widget, labels first and bar buttons last, not in the order
// seen on screen. Visibility is asked relative to `root`, so the result is the same while the root
// itself is hidden.
QStringList shownOfficeTexts(const QWidget *root)
{
    QStringList out;
    const auto shown = [root](const QWidget *w) {
        return w->isVisibleTo(root);
    };
    for (const QLabel *w : root->findChildren<QLabel *>())
        if (shown(w))
            out << w->text();
    for (const KitText *w : root->findChildren<KitText *>())
        if (shown(w))
            out << w->text();
    for (const QPushButton *w : root->findChildren<QPushButton *>())
        if (shown(w))
            out << w->text();
    for (const Chip *w : root->findChildren<Chip *>())
        if (shown(w))
            out << w->label();
    for (const OfficeSwitchRow *w : root->findChildren<OfficeSwitchRow *>())
        if (shown(w))
            out << w->title();
    for (const OfficeSearchPicker *w : root->findChildren<OfficeSearchPicker *>())
        if (shown(w))
            out << w->shownText();
    for (const BarButton *w : root->findChildren<BarButton *>())
        if (shown(w))
            out << w->label();
    return out;
}

} // namespace tovu
