#include "menu_pricing_list.h"

#include "api_json.h"
#include "navigator.h"
#include "office_form.h"

namespace tovu {

using boost::json::object;

bool menuRecordOff(const object &row)
{
    const auto it = row.find("isActive");
    return it != row.end() && it->value().is_bool() && !it->value().get_bool();
}

QCoro::Task<std::optional<MenuEditorResult>> openMenuEditor(QWidget *context,
                                                            std::optional<object> row,
                                                            MenuEditorOpen open,
                                                            std::function<OfficeFormPage *()> make)
{
    if (open)
        co_return co_await open(context, row);
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator || !make)
        co_return std::nullopt;
    OfficeFormPage *page = make();
    co_return co_await navigator->push<MenuEditorResult>(page);
}

QCoro::Task<void> sendMenuEditorResult(std::optional<object> row,
                                       MenuEditorResult result,
                                       MenuRecordCalls calls)
{
    const QString id = row ? menuText(*row, "id").value_or(QString()) : QString();
    if (result.remove) {
        co_await calls.remove(id);
        co_return;
    }
    object fields;
    if (row)
        fields["id"] = json::jstr(id);
    for (const auto &kv : result.record)
        fields[kv.key()] = kv.value();
    co_await calls.save(std::move(fields));
}

QCoro::Task<bool> editMenuRecord(QWidget *context,
                                 std::optional<object> row,
                                 MenuEditorOpen open,
                                 std::function<OfficeFormPage *()> make,
                                 MenuRecordCalls calls)
{
    QPointer<QWidget> shown(context);
    const std::optional<MenuEditorResult> result
        = co_await openMenuEditor(context, row, open, make);
    if (!shown || !result)
        co_return false;
    co_await sendMenuEditorResult(row, *result, calls);
    co_return true;
}

OfficeListDeclaration menuPricingDeclaration(MenuPricingListParts parts)
{
    OfficeListDeclaration d;
    d.title = std::move(parts.title);
    d.columns = {{QString(), 1, Qt::AlignLeading, [](const object &row) {
                      return menuText(row, "name").value_or(QString());
                  }}};
    d.searchKey = [](const object &row) {
        return QVariantList{menuText(row, "name").value_or(QString())};
    };
    d.dimmed = [](const object &row) {
        return menuRecordOff(row);
    };
    d.load = std::move(parts.load);
    auto edit = std::move(parts.edit);
    d.create = [edit](QWidget *context) -> QCoro::Task<bool> {
        co_return co_await edit(context, std::nullopt);
    };
    d.edit = [edit](QWidget *context, const object &row) -> QCoro::Task<bool> {
        std::optional<object> edited(row);
        co_return co_await edit(context, std::move(edited));
    };
    d.allowed = std::move(parts.allowed);
    d.errorViewOnFailedReload = true;
    return d;
}

} // namespace tovu
