#pragma once

// The new purchase order: one supplier, a note and lines of stock items with a quantity and an
// optional unit price in whole currency units. The form checks what was typed, shows each line's
// amount and the total, and creates the order in one request; the server numbers it.

#include "api.h"
#include "api_records.h"
#include "i18n/purchase_orders_l10n.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QListView;
class QVBoxLayout;

namespace tovu {

class KitText;
class OfficeFormPage;

namespace purchasing {

// The price a new line starts with: the item's `costPerUnit` (minor units) in whole units, to four
// decimals, grouped ("1 234 567.89"); empty when it is missing, 0 or below.
QString prefilledPrice(const boost::json::object &item);
// quantity × price of typed texts, an unreadable or missing one counting as 0.
double lineAmount(const QString &quantity, const QString &price);
// An amount in whole units as the form shows it: ×100 rounded to minor units, then formatMoney.
QString amountText(double wholeUnits);

} // namespace purchasing

// At most this many suggestions show under the item search.
inline constexpr int PurchaseOrderSuggestionCap = 30;
// Below this window width the lines are laid out narrow.
inline constexpr int PurchaseOrderNarrowBelow = 600;

struct PurchaseOrderLine
{
    boost::json::object item;
    QString quantity; // as typed
    QString price;    // as typed
};

class PurchaseOrderFormState final : public QObject
{
    Q_OBJECT
public:
    enum class Problem { None, ChooseSupplier, AddLine, EnterQuantity };

    // The only supplier is chosen at once.
    explicit PurchaseOrderFormState(QList<boost::json::object> suppliers,
                                    QObject *parent = nullptr);

    const QList<boost::json::object> &suppliers() const { return m_suppliers; }
    const std::optional<QString> &supplierId() const { return m_supplierId; }
    void setSupplierId(const QString &id);
    const QString &note() const { return m_note; }
    void setNote(const QString &note);

    // None while loading.
    const std::optional<QList<boost::json::object>> &items() const { return m_items; }
    void setItems(QList<boost::json::object> items);
    // The items whose name holds the trimmed query, in their order, at most the cap; none for a
    // blank query.
    QList<int> suggestions(const QString &query) const;

    const QList<PurchaseOrderLine> &lines() const { return m_lines; }
    // The line of the item, added at the end when there is none yet; its index.
    int addItem(const boost::json::object &item);
    void removeLine(int index);
    void setQuantity(int index, const QString &text);
    void setPrice(int index, const QString &text);
    double amount(int index) const;
    // The unrounded amounts summed.
    double total() const;

    // The first problem that keeps the order from being sent.
    Problem problem() const;
    static QString problemText(Problem problem, const PurchaseOrdersL &t);
    // Once a save was refused by the check, problems are shown.
    bool tried() const { return m_tried; }
    // The line's quantity is shown as wrong (only once tried).
    bool quantityFlagged(int index) const;
    bool saving() const { return m_saving; }
    bool canSave() const { return !m_saving && !m_suppliers.isEmpty(); }

    // What the unsaved-changes guard compares: the supplier, the note and each line's item,
    // quantity and price, trimmed.
    QVariant snapshot() const;
    // The order as sent: `supplierId`, `note`, `lines` (`unitCost` only for a readable price).
    boost::json::object body() const;

    // Checks and sends; true when the order was created. A refusal by the check sets tried; a
    // failed request is thrown after saving was cleared.
    using Sender = std::function<QCoro::Task<void>(boost::json::object body)>;
    QCoro::Task<bool> save(Sender send);

signals:
    // Lines came or went, or the items arrived: the rows are laid out again.
    void linesChanged();
    // A value changed: amounts, the total, the problem and the marks follow.
    void edited();

private:
    QList<boost::json::object> m_suppliers;
    std::optional<QString> m_supplierId;
    QString m_note;
    std::optional<QList<boost::json::object>> m_items;
    QStringList m_foldedNames;
    QList<PurchaseOrderLine> m_lines;
    bool m_tried = false;
    bool m_saving = false;
};

// The suggestions under the item search: the item's name with its unit in grey at the right, the
// highlighted one tinted.
class PurchaseOrderSuggestions final : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PurchaseOrderSuggestions(QObject *parent = nullptr);
    void setRows(QList<boost::json::object> items);
    const boost::json::object &itemAt(int row) const { return m_items.at(row); }
    int highlighted() const { return m_highlighted; }
    void setHighlighted(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<boost::json::object> m_items;
    int m_highlighted = 0;
};

class PurchaseOrderFormBody final : public QWidget
{
    Q_OBJECT
public:
    PurchaseOrderFormBody(TovuApi api,
                          RosterUser user,
                          QList<boost::json::object> suppliers,
                          QWidget *parent = nullptr);

    PurchaseOrderFormState *state() const { return m_state; }
    // The items of the stock, else of the ingredients, else none; a late answer is dropped.
    QCoro::Task<void> loadItems();
    // Save, from the button or the unsaved-changes question.
    QCoro::Task<void> submit();
    void setSender(PurchaseOrderFormState::Sender send) { m_send = std::move(send); }

    bool isNarrow() const { return m_narrow; }
    QLineEdit *searchField() const { return m_search; }
    QListView *suggestionList() const { return m_suggestionView; }
    PurchaseOrderSuggestions *suggestionModel() const { return m_suggestions; }
    QLineEdit *quantityField(int line) const;
    QLineEdit *priceField(int line) const;
    // The shown amount of a line (empty while it is 0) and the total.
    QString amountShown(int line) const;
    QString totalShown() const;
    // The problem text of the footer (empty while none is shown).
    KitText *problemLabel() const { return m_problem; }
    // Picks a suggestion as a tap would.
    void pick(int suggestion);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct LineWidgets
    {
        QPointer<QLineEdit> quantity;
        QPointer<QLineEdit> price;
        QPointer<KitText> amount;
    };

    void buildTop();
    void rebuildLines();
    void refreshValues();
    void refreshSuggestions();
    void arrangeTop();
    void rebuildPicker();
    void retext();
    QWidget *lineRow(int index);
    QLineEdit *numberField(const QString &text, const char *name);
    OfficeFormPage *page() const;

    TovuApi m_api;
    RosterUser m_user;
    PurchaseOrderFormState *m_state;
    PurchaseOrderFormState::Sender m_send;
    bool m_narrow = false;
    QVBoxLayout *m_layout = nullptr;
    QBoxLayout *m_topRow = nullptr;
    QWidget *m_top = nullptr;
    KitText *m_supplierCaption = nullptr;
    KitText *m_noteCaption = nullptr;
    QWidget *m_pickerSlot = nullptr;
    QLineEdit *m_noteField = nullptr;
    QWidget *m_panel = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_suggestionView = nullptr;
    PurchaseOrderSuggestions *m_suggestions = nullptr;
    QWidget *m_totalRow = nullptr;
    KitText *m_totalLabel = nullptr;
    KitText *m_totalValue = nullptr;
    KitText *m_problem = nullptr;
    KitText *m_empty = nullptr;
    QList<LineWidgets> m_lineWidgets;
    bool m_shownOnce = false;
    std::optional<QString> m_pickerFor; // the choice the picker shows
};

// The page ("New purchase order", "Cancel", "Save") over the suppliers of the list.
OfficeFormPage *makePurchaseOrderPage(TovuApi api,
                                      RosterUser user,
                                      QList<boost::json::object> suppliers);
PurchaseOrderFormBody *purchaseOrderBody(OfficeFormPage *page);

// Pushes the page; true when an order was created.
QCoro::Task<bool> openPurchaseOrderForm(QWidget *context,
                                        TovuApi api,
                                        RosterUser user,
                                        QList<boost::json::object> suppliers);

} // namespace tovu
