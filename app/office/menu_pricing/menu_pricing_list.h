#pragma once

// What the pricing lists (price lists, promotions, discount presets) share: rows named by `name`
// and greyed while switched off, their full-page editors opened over the list, and an editor's
// result sent to the server.

#include "menu_editor.h"
#include "office_list_page.h"

#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class OfficeFormPage;

// Only the value `false` marks a record switched off.
bool menuRecordOff(const boost::json::object &row);

// Opens a record's editor: through `open` when one is set (tests), else the page `make` builds,
// pushed on the context's navigator. None when it was left without a result.
using MenuEditorOpen = std::function<QCoro::Task<std::optional<MenuEditorResult>>(
    QWidget *context, std::optional<boost::json::object> row)>;
QCoro::Task<std::optional<MenuEditorResult>> openMenuEditor(QWidget *context,
                                                            std::optional<boost::json::object> row,
                                                            MenuEditorOpen open,
                                                            std::function<OfficeFormPage *()> make);

// Sends a result: a delete request deletes the edited row by its id; a record is saved with the
// edited row's id first (none for a new one) and then the result's fields. Failures are thrown.
struct MenuRecordCalls
{
    std::function<QCoro::Task<void>(QString id)> remove;
    std::function<QCoro::Task<void>(boost::json::object fields)> save;
};
QCoro::Task<void> sendMenuEditorResult(std::optional<boost::json::object> row,
                                       MenuEditorResult result,
                                       MenuRecordCalls calls);

// Opens the editor and sends its result; true when something was sent. Nothing is sent once the
// context is gone.
QCoro::Task<bool> editMenuRecord(QWidget *context,
                                 std::optional<boost::json::object> row,
                                 MenuEditorOpen open,
                                 std::function<OfficeFormPage *()> make,
                                 MenuRecordCalls calls);

// A pricing list's declaration: one column with the name, searched by name, greyed while off,
// Add and a tap on a row opening `edit`, a failed reload shown in the error view. The caller adds
// its texts, its second lines and what follows a change.
struct MenuPricingListParts
{
    QString title;
    std::function<QCoro::Task<boost::json::array>()> load;
    // True when something was sent.
    std::function<QCoro::Task<bool>(QWidget *context, std::optional<boost::json::object> row)> edit;
    std::function<bool()> allowed;
};
OfficeListDeclaration menuPricingDeclaration(MenuPricingListParts parts);

} // namespace tovu
