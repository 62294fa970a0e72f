#pragma once

// What the staff and positions screens share: the lenient reading of their loosely typed records
// and the declaration of a list that only holders of staff.manage may open.

#include "api_json.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>
#include <string_view>

namespace tovu::staff_records {

// A member as text; empty when it is none or not a text.
inline QString text(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().as_string())
                                                    : QString();
}

// A member list; empty when it is none or not a list.
inline const boost::json::array &list(const boost::json::object &o, std::string_view key)
{
    static const boost::json::array none;
    const auto it = o.find(key);
    return it != o.end() && it->value().is_array() ? it->value().as_array() : none;
}

// The texts of a member list, each once; other entries are skipped.
inline QStringList texts(const boost::json::object &o, std::string_view key)
{
    QStringList out;
    for (const boost::json::value &v : list(o, key))
        if (v.is_string() && !out.contains(json::qstr(v.as_string())))
            out << json::qstr(v.as_string());
    return out;
}

// The list's gate, its texts in the page's language and its editors: `edit` opens the form for
// a record (none: a new one) and gives true when something was sent. `R` is the screen's text
// record, read through `record`.
template<typename R, typename Edit>
void declareStaffList(OfficeListDeclaration &d,
                      const RosterUser &user,
                      const R &(*record)(const QObject *),
                      QString R::*emptyText,
                      Edit edit)
{
    d.create = [edit](QWidget *context) {
        return edit(context, std::nullopt);
    };
    d.edit = [edit](QWidget *context, const boost::json::object &row) {
        return edit(context, row);
    };
    // The role is given no pass: the key itself is needed.
    d.allowed = [user] {
        return user.has(u"staff.manage");
    };
    d.errorViewOnFailedReload = true;
    d.retext = [record, emptyText](OfficeListDeclaration &declared, const QObject *context) {
        const R &t = record(context);
        declared.emptyText = t.*emptyText;
        declared.noConnectionText = t.noConnection;
        declared.noAccessText = t.noStaffAccess;
    };
}

// The page as the screen's only child.
inline OfficeListPage *holdPage(QWidget *screen, OfficeListDeclaration d)
{
    auto *page = new OfficeListPage(std::move(d));
    auto *l = new QVBoxLayout(screen);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);
    return page;
}

} // namespace tovu::staff_records
