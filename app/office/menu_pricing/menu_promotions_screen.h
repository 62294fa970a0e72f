#pragma once

// The office list of the promotions the till offers (a gift from an order total, a combo of
// products at a bundle price, a suggestion when a trigger is in the cart) and the full-page
// editor of one. Saves go to the server at once; the till takes them with the menu feed of the
// store's next periodic sync, and nothing is queued.

#include "api.h"
#include "api_records.h"
#include "menu_editor.h"
#include "menu_pricing_list.h"
#include "menu_pricing_products.h"
#include "office_list_page.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>

namespace tovu {

struct PromotionsL;
class OfficeFormPage;

// "Gift", "Combo", and "Suggestion" for any other kind.
QString promotionKindLabel(const QString &kind, const PromotionsL &texts);
// The kind's description under the kind segments, the suggestion's for any other kind.
QString promotionKindHint(const QString &kind, const PromotionsL &texts);

// A whole-unit money field of a promotion: the stored amount shown rounded (empty when none is
// stored) and sent as stored until the field is edited; then the typed whole units, or null when
// left empty.
class PromotionMoneyField final
{
public:
    PromotionMoneyField() = default;
    explicit PromotionMoneyField(const boost::json::value *stored);
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    boost::json::value sent() const;

private:
    std::optional<boost::json::value> m_stored;
    QString m_text;
    bool m_edited = false;
};

class PromotionEditorState final : public QObject
{
    Q_OBJECT
public:
    // None: a new promotion (an active gift).
    explicit PromotionEditorState(std::optional<boost::json::object> row,
                                  QObject *parent = nullptr);

    bool isNew() const { return m_new; }
    QString name;
    bool active = true;
    // The fields of every kind stay while the kind changes; only the chosen kind's are sent.
    const QString &kind() const { return m_kind; }
    void setKind(const QString &kind);
    PromotionMoneyField minSubtotal;
    PromotionMoneyField rewardPrice;
    std::optional<QString> rewardProductId;
    OrderedIds comboIds;
    OrderedIds triggerIds;
    // The product chips' search text.
    QString chipsQuery;

    // A name; a chosen product for a gift or a suggestion; a product in a combo.
    bool valid() const;
    // What Save hands back, and the guard's snapshot.
    boost::json::object fields() const;

signals:
    // The kind changed: the page shows other fields.
    void changed();

private:
    bool m_new;
    QString m_kind;
};

// The full-page editor; it closes with a MenuEditorResult (the fields, or a delete request).
// Without products given it offers those of the cached menu feed.
OfficeFormPage *makePromotionEditor(std::optional<boost::json::object> row,
                                    QString title,
                                    std::shared_ptr<const PricingProducts> products = {});
PromotionEditorState *promotionEditorState(OfficeFormPage *page);

// The list of promotions (`promotions.manage`).
class MenuPromotionsState final : public MenuPricingListState
{
    Q_OBJECT
public:
    MenuPromotionsState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);
};

class MenuPromotionsScreen final : public MenuPricingListScreen
{
    Q_OBJECT
public:
    MenuPromotionsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    MenuPromotionsState *state() const;
};

} // namespace tovu
