/*
 * Turns served size-scale rows into records, edits one of them in a form page and sends the
 * outcome back through the "size-scales" resource. The list page gets its column, texts and
 * loading from declaration(); edit() parses the chosen row, opens the form and waits for its
 * result, and apply() turns that into one delete or one save. What is typed lives in
 * ScaleFormState, so the form's widgets can be thrown away and laid out again while it is open.
 * The state or the page may be gone by the time the form answers, so edit() checks both before it
 * sends anything.
 */
#include "menu_size_scales_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "i18n/size_scales_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "menu_editor.h"
#include "menu_recipe.h"
#include "menu_record_form.h"
#include "navigator.h"
#include "office_form.h"
#include "office_resource.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcSizeScales, "tovu.office.sizescales")

using boost::json::array;
using boost::json::object;

namespace {

const QString Separator = QStringLiteral("  ·  ");

OfficeResource scalesOf(const TovuApi &api)
{
    return OfficeResource(api, OfficeResource::rowsOf("size-scales"));
}

} // namespace

// ---- the record ---------------------------------------------------------------------------------

SizeScale SizeScale::fromJson(const object &row)
{
    // Every field falls back to a plain default instead of failing: a missing or non-text id or
    // name becomes an empty string, and a count that is no finite number becomes 0.
    SizeScale s;
    s.id = menuText(row, "id").value_or(QString());
    s.name = menuText(row, "name").value_or(QString());
    if (const auto it = row.find("productCount"); it != row.end())
        s.productCount = qint64(json::finiteNumber(&it->value()).value_or(0));
    const auto sizes = row.find("sizes");
    // The scale itself is still returned with its id, name and count when the sizes can't be read.
    if (sizes == row.end() || !sizes->value().is_array())
        return s;
    for (const boost::json::value &v : sizes->value().get_array()) {
        const object *size = v.if_object();
        // Skipped entries leave no hole, so a position in `sizes` may be lower than the position
        // in the served list.
        if (!size)
            continue;
        SizeScaleSize out;
        out.id = menuText(*size, "id");
        // An empty id counts as none. ScaleFormState::fields() sends an id whenever one is set, so
        // keeping "" here would send it back with the size.
        if (out.id && out.id->isEmpty())
            out.id.reset();
        out.name = menuText(*size, "name").value_or(QString());
        // Left unset rather than 0 when absent or not a number, so an unknown amount stays
        // distinct from a real zero.
        if (const auto amount = size->find("amount"); amount != size->end())
            out.amount = json::finiteNumber(&amount->value());
        s.sizes << out;
    }
    return s;
}

// Rows that are no objects are dropped, but an object without an id or name still becomes a
// record, with those strings empty.
QList<SizeScale> SizeScale::listOf(const array &rows)
{
    QList<SizeScale> out;
    for (const boost::json::value &v : rows)
        if (const object *row = v.if_object())
            out << fromJson(*row);
    return out;
}

QString SizeScale::sizeNames() const
{
    QStringList names;
    for (const SizeScaleSize &size : sizes)
        names << size.name;
    return names.join(QStringLiteral(", "));
}

// ---- the form's state ---------------------------------------------------------------------------

ScaleFormState::ScaleFormState(std::optional<SizeScale> scale, QObject *parent)
    : QObject(parent)
    , m_scale(std::move(scale))
{
    // A new scale starts with one blank row, so the form opens with a size field to type in. An
    // existing scale without sizes starts with no row at all.
    if (!m_scale) {
        m_rows << Row{};
        return;
    }
    name = m_scale->name;
    // The id travels with the row, so a size whose text is changed is still sent under its own id;
    // one removed and typed again is sent without.
    for (const SizeScaleSize &size : m_scale->sizes)
        m_rows << Row{size.id, size.name};
}

void ScaleFormState::setName(const QString &text)
{
    name = text;
}

// Emits nothing: rowsChanged() lays the form out again, which would replace the field being typed
// in.
void ScaleFormState::setSizeText(int row, const QString &text)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].text = text;
}

void ScaleFormState::addSize()
{
    m_rows << Row{};
    emit rowsChanged();
}

void ScaleFormState::removeSize(int row)
{
    // The form calls this from the event loop with an index taken earlier, so the row may be gone
    // by now. With 3 rows, two quick taps on the last one call removeSize(2) twice; the second
    // finds only 2 rows and does nothing.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    emit rowsChanged();
}

// Rows keep their order on the form, and blank ones are left out. Rows "  230 ml ", "" and "300
// ml" give two sizes, "230 ml" and "300 ml".
object ScaleFormState::fields() const
{
    array sizes;
    for (const Row &row : m_rows) {
        const QString text = row.text.trimmed();
        if (text.isEmpty())
            continue;
        object size;
        if (row.id)
            size["id"] = json::jstr(*row.id);
        // Cut here too, because a served name longer than the limit can still be in the state: the
        // field shows it shortened, but the state hears only of later edits.
        size["name"] = json::jstr(text.left(SizeNameMax));
        sizes.push_back(std::move(size));
    }
    return object{{"name", json::jstr(name.trimmed().left(ScaleNameMax))},
                  {"sizes", std::move(sizes)}};
}

// Applies the same blank test as fields(), so a valid form sends a name and at least one size.
bool ScaleFormState::valid() const
{
    return !name.trimmed().isEmpty()
           && std::any_of(m_rows.begin(), m_rows.end(), [](const Row &row) {
                  return !row.text.trimmed().isEmpty();
              });
}

// ---- the form page ------------------------------------------------------------------------------

namespace {

QLineEdit *limitedField(const QString &text, const QString &hint, int max, const char *name)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    // Also shortens a longer text already in the field. The callers connect textChanged
    // afterwards, so this does not count as an edit.
    field->setMaxLength(max);
    return field;
}

// The form's body: the name on the left, the sizes on the right; laid out again when a row is
// added or removed and on a language change. What was typed lives in the state.
class ScaleFormBody final : public RecordFormBody
{
public:
    ScaleFormBody(ScaleFormState *state, OfficeFormPage **page)
        : RecordFormBody(page)
        , m_state(state)
    {
        setObjectName(QStringLiteral("scaleFormBody"));
        QObject::connect(state, &ScaleFormState::rowsChanged, this, [this] { scheduleRebuild(); });
        // Called here and not from the base constructor, because the columns and labels come from
        // this class's overrides and read m_state, which must be set first.
        rebuild();
    }

    QString title() const override
    {
        const SizeScalesL &t = sizeScalesL(this);
        return m_state->isNew() ? t.newScale : t.sizeScale;
    }

protected:
    Labels labels() const override
    {
        const SizeScalesL &t = sizeScalesL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

    QList<QWidget *> leftColumn() override
    {
        const SizeScalesL &t = sizeScalesL(this);
        ScaleFormState *s = m_state;
        QLineEdit *name = limitedField(s->name, t.scaleNameHint, ScaleNameMax, "scaleName");
        // Connected after the field has its text, so only later edits reach the state. The save
        // button is refreshed on each of them, as validity depends on the name.
        QObject::connect(name, &QLineEdit::textChanged, this, [this, s](const QString &text) {
            s->setName(text);
            refreshSave();
        });
        // An existing scale opens without the focus in its name.
        if (s->isNew())
            focusOnce(name);
        auto *help = new KitText(t.sizeScalesHelp, 12, rgba(palette::OfficeSecondary));
        help->setWrap(true);
        help->setMaxLines(0);
        return {new OfficeField(t.scaleName, name), help};
    }

    QList<QWidget *> rightColumn() override
    {
        const SizeScalesL &t = sizeScalesL(this);
        // Guarded, since the callbacks below may run after the state is gone.
        QPointer<ScaleFormState> s(m_state);
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("scaleSizes"));
        auto *l = new QVBoxLayout(rows);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        for (int i = 0; i < m_state->rows().size(); ++i) {
            QLineEdit *field
                = limitedField(m_state->rows().at(i).text, t.sizeHint, SizeNameMax, "scaleSize");
            // The callbacks hold the row's index as it was when this column was built. Adding or
            // removing a row shifts the indexes, which is why rowsChanged() must lead to a new
            // layout.
            QObject::connect(
                field, &QLineEdit::textChanged, this, [this, s, i](const QString &text) {
                    if (s)
                        s->setSizeText(i, text);
                    refreshSave();
                });
            auto *line = new QWidget;
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            h->addWidget(field, 1);
            auto *remove
                = new KitIconButton(icons::close(), 20, rgba(palette::OfficeSecondary), [s, i] {
                      // From the event loop: the button lives in the row it removes.
                      QTimer::singleShot(0, s, [s, i] {
                          if (s)
                              s->removeSize(i);
                      });
                  });
            remove->setObjectName(QStringLiteral("scaleRemoveSize"));
            h->addWidget(remove);
            l->addWidget(line);
        }
        l->addWidget(addLineButton(
            t.size,
            [s] {
                if (s)
                    s->addSize();
            },
            "scaleAddSize"));
        return {new OfficeField(t.sizes, rows)};
    }

private:
    ScaleFormState *m_state;
};

} // namespace

OfficeFormPage *makeScaleForm(std::optional<SizeScale> scale)
{
    // The body is built before its page exists, so it gets the address of a slot that is still
    // null. It holds a bare pointer into the slot, which therefore has to outlive it.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state = new ScaleFormState(std::move(scale));
    auto *body = new ScaleFormBody(state, slot.get());
    return makeRecordFormPage(
        slot,
        state,
        body,
        !state->isNew(),
        [](const QObject *context) {
            const SizeScalesL &t = sizeScalesL(context);
            return RecordFormTexts{
                t.save, t.cancel, t.deleteButton, t.deleteScaleConfirm, t.deleteScaleWarning};
        },
        "scaleForm",
        lcSizeScales());
}

// Finds the state through the page's object tree; null when there is no page or no such state
// under it.
ScaleFormState *scaleFormState(OfficeFormPage *page)
{
    return page ? page->findChild<ScaleFormState *>() : nullptr;
}

// ---- the list -----------------------------------------------------------------------------------

MenuSizeScalesState::MenuSizeScalesState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

// Yields false when the form closes without a result, when there is neither a form opener nor a
// navigator, or when this state or the widget died while the form was open.
QCoro::Task<bool> MenuSizeScalesState::edit(QWidget *context, std::optional<object> row)
{
    QPointer<MenuSizeScalesState> self(this);
    QPointer<QWidget> shown(context);
    std::optional<SizeScale> scale;
    if (row)
        scale = SizeScale::fromJson(*row);
    std::optional<MenuEditorResult> result;
    if (m_openForm) {
        // A copy, so the function being awaited stays alive even if m_openForm is replaced or this
        // state is destroyed meanwhile.
        auto open = m_openForm;
        result = co_await open(context, scale);
    } else if (QPointer<Navigator> navigator = Navigator::of(context)) {
        result = co_await navigator->push<MenuEditorResult>(makeScaleForm(scale));
    }
    if (!self || !shown || !result)
        co_return false;
    // No member is touched after this wait, so the state may go away while the request runs.
    co_await apply(std::move(row), std::move(*result));
    co_return true;
}

QCoro::Task<void> MenuSizeScalesState::apply(std::optional<object> row, MenuEditorResult result)
{
    // The resource and the ids are locals taken before the first wait, so the rest of the
    // coroutine does not depend on this object.
    const OfficeResource scales = scalesOf(m_api);
    const QString userId = m_user.id;
    const QString id = row ? menuText(*row, "id").value_or(QString()) : QString();
    // A delete wins over any fields in the result, and nothing is saved after it.
    if (result.remove) {
        co_await scales.remove(id, userId);
        co_return;
    }
    co_await scales.save(menuSavedFields(row, result), userId);
}

OfficeListDeclaration MenuSizeScalesState::declaration()
{
    QPointer<MenuSizeScalesState> s(this);
    OfficeListDeclaration d;
    d.title = sizeScalesL(this).sizeScales;
    d.columns = {{QString(), 1, Qt::AlignLeading, [](const object &row) {
                      return menuText(row, "name").value_or(QString());
                  }}};
    // Parses the row anew for each line: a scale with the sizes "S" and "M" and a productCount of
    // 4 gives "S, M", the separator, then the dish text with {count} replaced by 4.
    d.subline = [s](const object &row) -> QString {
        const SizeScale scale = SizeScale::fromJson(row);
        QString line = scale.sizeNames();
        line += Separator;
        line += QString(sizeScalesL(s).dishCount)
                    .replace(QStringLiteral("{count}"), QString::number(scale.productCount));
        return line;
    };
    d.above = [](OfficeListState *list) -> QWidget * {
        auto *help = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
        help->setObjectName(QStringLiteral("scalesHelp"));
        help->setWrap(true);
        help->setMaxLines(0);
        return new OfficeListFollower(
            list, help, [help] { help->setText(sizeScalesL(help).sizeScalesHelp); });
    };
    loadAndRemoveThrough(d, scalesOf(m_api), m_user.id);
    // Deleting is the form's: the rows carry no remove button.
    d.remove = nullptr;
    editThrough(d, this);
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const SizeScalesL &t = sizeScalesL(context);
        d.title = t.sizeScales;
        // The page's bar was made with the title before the page joined its language scope.
        if (const auto *page = qobject_cast<const QWidget *>(context))
            if (OfficeAppBar *bar = page->findChild<OfficeAppBar *>())
                bar->title()->setText(t.sizeScales);
        d.emptyText = t.noScalesYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noMenuAccess;
    };
    // Fills the texts once now. This state is no widget, so the cast inside yields null and the
    // bar is left alone; a later call with the page as context updates the bar too.
    d.retext(d, this);
    // Denies access once the state is gone.
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.errorViewOnFailedReload = true;
    return d;
}

MenuSizeScalesScreen::MenuSizeScalesScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuSizeScalesState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("menuSizeScalesScreen"));
    m_page = new OfficeListPage(m_state->declaration());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *MenuSizeScalesScreen::list() const
{
    return m_page->state();
}

} // namespace tovu
