#pragma once

// What the office forms that write a document of lines share (a purchase order, a sales invoice,
// a transfer): one line per item, with its quantity (and price) as typed; a line's removal; the
// red frame of a wrong quantity; and the wide layout of a line: its cells by their shares, the
// remove button at its end.

#include "kit_chrome.h"
#include "office_form.h"
#include "office_list_page.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <utility>

namespace tovu {

class KitIconButton;

namespace document_lines {

// The `id` of a line's item; empty when it has none.
QString itemId(const boost::json::object &item);

// The index of the item's line, or -1.
template<typename Line>
int indexOf(const QList<Line> &lines, const QString &id)
{
    for (int i = 0; i < lines.size(); ++i)
        if (itemId(lines.at(i).item) == id)
            return i;
    return -1;
}

// Removes the line at `index`; false when there is none.
template<typename Line>
bool remove(QList<Line> &lines, int index)
{
    if (index < 0 || index >= lines.size())
        return false;
    lines.removeAt(index);
    return true;
}

// Sets one typed text of the line at `index`; false when there is no such line or the text is
// the same.
template<typename Line>
bool setText(QList<Line> &lines, int index, QString Line::*text, const QString &value)
{
    if (index < 0 || index >= lines.size() || lines.at(index).*text == value)
        return false;
    lines[index].*text = value;
    return true;
}

} // namespace document_lines

// The room at a wide line's end for its remove button (40 px) and the row's end margin.
inline constexpr int DocumentLineRemoveSlot = 56;

// The style of a quantity field: a red frame while it is shown as wrong.
QString documentFieldMark(bool wrong);
// The button that removes a line.
KitIconButton *documentLineRemoveButton(std::function<void()> remove,
                                        const QString &name,
                                        const QWidget *context);
// A line laid out wide in `row`: the cells by their shares (the first without padding), then the
// remove button in its slot.
void layOutDocumentLine(QWidget *row,
                        const QList<std::pair<QWidget *, int>> &cells,
                        QWidget *remove);
// The heads over wide lines, with the remove buttons' room at the end.
QWidget *documentLinesHeader(const QList<TableColumn> &heads);

// The page of a document form over `body`: the guard compares its state's snapshot(), and Save,
// on while the state's canSave(), runs its submit().
template<typename Body>
OfficeFormPageOptions documentFormPage(
    Body *body, QString title, QString saveLabel, QString backLabel, int maxWidth)
{
    QPointer<Body> b(body);
    OfficeFormPageOptions o;
    o.title = std::move(title);
    o.body = body;
    o.snapshot = [b] {
        return b ? b->state()->snapshot() : QVariant();
    };
    o.saveLabel = std::move(saveLabel);
    o.backLabel = std::move(backLabel);
    o.onSave = [b]() -> QCoro::Task<void> {
        if (b)
            co_await b->submit();
    };
    o.canSave = [b] {
        return b && b->state()->canSave();
    };
    o.maxWidth = maxWidth;
    return o;
}

// A list of documents: Add goes to the state's create(context), a tapped row to its
// openDetail(context, key(row)), both telling whether anything changed; mayManage() gates it, and
// a failed reload shows the error view. Nothing runs once the state is gone.
template<typename State, typename Key>
void declareDocumentList(OfficeListDeclaration &d, State *state, Key key)
{
    QPointer<State> s(state);
    d.create = [s](QWidget *context) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await s->create(context);
    };
    d.edit = [s, key](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await s->openDetail(context, key(row));
    };
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
}

// Pushes the page `make` builds on the context's navigator (none without one); true when it
// closed with true. Callers hand in a named function: with g++ 12 a lambda converted in place
// inside the co_await corrupted the heap.
QCoro::Task<bool> openOfficePage(QWidget *context, std::function<QWidget *()> make);

} // namespace tovu
