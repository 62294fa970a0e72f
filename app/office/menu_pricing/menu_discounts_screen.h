#pragma once

// The office list of the location's discount presets (a percent or a fixed amount the till offers
// in its discount picker) and the form that adds or changes one. Every save or delete goes to the
// server at once and starts the store's sync, so the till's picker follows; nothing is queued.

#include "api.h"
#include "api_records.h"
#include "menu_editor.h"
#include "menu_pricing_list.h"
#include "office_list_page.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class OfficeFormPage;

// A row's value as the list shows it: rounded to a whole number; an amount in whole currency
// units, grouped; a percent followed by "%".
QString discountValueLabel(const boost::json::object &row);

class DiscountFormState final : public QObject
{
    Q_OBJECT
public:
    // None: a new preset.
    explicit DiscountFormState(std::optional<boost::json::object> row, QObject *parent = nullptr);

    bool isNew() const { return !m_row.has_value(); }
    QString name;
    bool active = true;
    const QString &kind() const { return m_kind; }
    const QString &valueText() const { return m_value; }
    // A new kind empties the value.
    void setKind(const QString &kind);
    void setValueText(const QString &text);

    // What the value field holds: an amount in minor units (whole units typed), else a whole
    // percent; 0 when it is not a number. An untouched stored value is kept as it is stored.
    boost::json::value parsed() const;
    // A name, and a percent of 1 to 100 or an amount above 0.
    bool valid() const;
    // {name, kind, value, isActive}: what Save hands back, and the snapshot of the guard.
    boost::json::object fields() const;

signals:
    void changed();

private:
    std::optional<boost::json::object> m_row;
    QString m_kind;
    QString m_value;
    bool m_valueEdited = false;
};

// The full-page form; it closes with a MenuEditorResult (the fields, or a delete request).
OfficeFormPage *makeDiscountForm(std::optional<boost::json::object> row, QString title);
DiscountFormState *discountFormState(OfficeFormPage *page);

// The list of discount presets (`promotions.manage`); the till's picker follows each change.
class MenuDiscountsState final : public MenuPricingListState
{
    Q_OBJECT
public:
    MenuDiscountsState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);
};

class MenuDiscountsScreen final : public MenuPricingListScreen
{
    Q_OBJECT
public:
    MenuDiscountsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    MenuDiscountsState *state() const;
};

} // namespace tovu
