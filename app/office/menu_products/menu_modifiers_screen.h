#pragma once

// The location's modifier groups: named sets of options a dish offers at the till, each with a
// price add-on, an optional stock item that selling it writes off and per-size multipliers of
// that write-off. The list screen alone talks to the server; the group editor works on copies and
// hands a record back.

#include "api.h"
#include "api_records.h"
#include "menu_recipe.h"
#include "menu_size_scales_screen.h"
#include "office_list_page.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class OfficeFormPage;
struct MenuEditorResult;

// One option of a group as edited. What the server sent is kept until a field changes it, so an
// untouched option goes back as it came.
struct GroupOption
{
    QString name;
    qint64 priceDelta = 0;
    std::optional<QString> componentId;
    boost::json::value componentQty; // null or a number
    boost::json::object sizeMultipliers;

    // Members of another kind count as absent.
    static GroupOption fromJson(const boost::json::object &option);
    boost::json::object toJson() const;
};

// A pick field's whole number ("-2" → -2); `fallback` for anything else ("1.5", "abc", "").
qint64 modifierPickNumber(const QString &text, qint64 fallback);

// The group editor's state, apart from its widgets.
class ModifierGroupFormState final : public QObject
{
    Q_OBJECT
public:
    ModifierGroupFormState(std::optional<boost::json::object> group,
                           QList<SizeScale> scales,
                           MenuComponents components,
                           QObject *parent = nullptr);

    bool isNew() const { return m_new; }
    const QList<SizeScale> &scales() const { return m_scales; }
    const MenuComponents &components() const { return m_components; }
    const QList<GroupOption> &options() const { return m_options; }

    // The three group fields as typed.
    QString name;
    QString minText;
    QString maxText;

    void setOptionName(int option, const QString &text);
    // The whole-unit price field's text; its digits times 100 become the add-on.
    void setPriceText(int option, const QString &text);
    QString priceText(int option) const;
    void setComponent(int option, const QString &id);
    // Null for a text that is no number.
    void setQuantityText(int option, const QString &text);
    QString quantityText(int option) const;
    // Takes the component and its quantity off; the multipliers stay.
    void clearComponent(int option);
    // Only a number above 0 other than 1 is kept; anything else removes the size's entry.
    void setMultiplierText(int option, const QString &sizeId, const QString &text);
    QString multiplierText(int option, const QString &sizeId) const;
    void addOption();
    void removeOption(int option);

    // What Save sends: name (trimmed), minSelect, maxSelect and the options with a name.
    boost::json::object fields() const;
    // A name and at least one named option.
    bool valid() const;

signals:
    // An option was added or removed, or its component changed (the rows are built again).
    void optionsChanged();

private:
    GroupOption *at(int option);
    const GroupOption *at(int option) const;

    bool m_new;
    QList<SizeScale> m_scales;
    MenuComponents m_components;
    QList<GroupOption> m_options;
};

// The group editor page (none: a new group); it closes with a MenuEditorResult.
OfficeFormPage *makeModifierGroupForm(std::optional<boost::json::object> group,
                                      QList<SizeScale> scales,
                                      MenuComponents components);
ModifierGroupFormState *modifierGroupFormState(OfficeFormPage *page);

class MenuModifiersState final : public QObject
{
    Q_OBJECT
public:
    MenuModifiersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    bool mayManage() const { return m_user.has(u"menu.manage"); }
    const QString &title() const { return m_title; }
    const QList<SizeScale> &scales() const { return m_scales; }
    const MenuComponents &components() const { return m_components; }

    // The groups, then the scales (none when they fail) and the components, one after another.
    QCoro::Task<boost::json::array> load();
    // What the search looks in: the group's name and its options' names.
    static QVariantList searchKeys(const boost::json::object &group);
    // "{count} options · min–max" with the picks as the server sent them.
    QString subline(const boost::json::object &group) const;
    // Opens the editor on a group (none: a new one) and sends what it hands back; true when
    // something was sent. Failures of the send are thrown.
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> group);
    // Sends an editor's result; the success toast's text when there is one.
    QCoro::Task<std::optional<QString>> apply(std::optional<boost::json::object> group,
                                              MenuEditorResult result);

    using OpenForm = std::function<QCoro::Task<std::optional<MenuEditorResult>>(
        QWidget *context, std::optional<boost::json::object> group)>;
    void setOpenForm(OpenForm open) { m_openForm = std::move(open); }

    OfficeListDeclaration declaration();

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    QList<SizeScale> m_scales;
    MenuComponents m_components;
    OpenForm m_openForm;
};

class MenuModifiersScreen final : public QWidget
{
    Q_OBJECT
public:
    MenuModifiersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    MenuModifiersState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;

private:
    MenuModifiersState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
