#pragma once

// Goods taken back without a sales receipt: the cashier picks the products from the menu, sets
// quantities and prices, how the money goes back, a reason and whether the goods go back into
// stock, and sends the return for the open cash shift. A return needs the server: it is never
// queued. A return sent again unchanged keeps the id of its first attempt, so the server takes
// it once; an edited one is a new return.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "kit_widgets.h"
#include "shift_action_context.h"
#include "till_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tovu {

class ReturnsPrompts
{
public:
    virtual ~ReturnsPrompts() = default;
    virtual void toast(const QString &text, bool error) = 0;
    virtual QCoro::Task<bool> confirm(ShiftQuestion question) = 0;
    virtual QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options)
        = 0;
    // The return was made: the screen closes with true.
    virtual void done() = 0;
};

struct ReturnLine
{
    MenuProduct product;
    double qty = 1;
    qint64 price = 0; // minor units
    QString qtyField; // the texts of its two fields
    QString priceField;
    qint64 total() const;
};

class ReturnsState final : public QObject
{
    Q_OBJECT
public:
    ReturnsState(TovuApi api,
                 RosterUser user,
                 std::shared_ptr<ReturnsPrompts> prompts,
                 QObject *parent = nullptr);

    // "1" for 1, "1.25" for 1.25: three decimals at most, trailing zeros dropped.
    static QString qtyText(double qty);
    // The quantity typed ("," read as "."), or none when it is no number above 0.
    static std::optional<double> typedQty(const QString &text);
    // The price typed in whole units, in minor units (0 when no digit is left).
    static qint64 typedPrice(const QString &text);

    const std::vector<ReturnLine> &lines() const { return m_lines; }
    qint64 total() const;
    QString method();
    bool restock() const { return m_restock; }
    const QString &reason() const { return m_reason; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &clientUuid() const { return m_clientUuid; }
    bool canSubmit() const { return !m_busy && total() >= 1; }
    // The products offered for the query: the menu's, gift certificates left out.
    QList<MenuProduct> products(const QString &query) const;
    // The form's values that decide whether leaving asks first.
    QVariant snapshot() const;

    void add(const MenuProduct &product);
    void setQty(int line, double qty);
    void typeQty(int line, const QString &text);
    void typePrice(int line, const QString &text);
    void plus(int line);
    void minus(int line);
    bool minusEnabled(int line) const;
    void remove(int line);
    void setMethod(QString key);
    void setRestock(bool on);
    void setReason(QString reason);
    QCoro::Task<> pickMethod();
    QCoro::Task<> submit();

    // The body sent for the lines (without `clientUuid`).
    boost::json::object body() const;
    void setShown(std::function<bool()> shown) { m_shown = std::move(shown); }

signals:
    void changed();
    // Lines were added or removed: the rows are built anew.
    void linesChanged();
    // A line's quantity field was rewritten.
    void qtyRewritten(int line);

private:
    bool shown() const { return !m_shown || m_shown(); }
    ReturnLine *lineAt(int line);

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<ReturnsPrompts> m_prompts;
    std::function<bool()> m_shown;
    std::vector<ReturnLine> m_lines;
    std::optional<QString> m_method;
    bool m_restock = false;
    QString m_reason;
    bool m_busy = false;
    std::optional<QString> m_clientUuid;
    std::optional<std::string> m_lastBody;
};

class WidgetReturnsPrompts final : public ReturnsPrompts
{
public:
    explicit WidgetReturnsPrompts(QWidget *screen);
    void toast(const QString &text, bool error) override;
    QCoro::Task<bool> confirm(ShiftQuestion question) override;
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options) override;
    void done() override;

private:
    QPointer<QWidget> m_screen;
    std::shared_ptr<TillDialogs> m_dialogs;
};

class ReturnsScreen final : public QWidget
{
    Q_OBJECT
public:
    ReturnsScreen(TovuApi api,
                  RosterUser user,
                  std::shared_ptr<ReturnsPrompts> prompts = {},
                  QWidget *parent = nullptr);

    ReturnsState &state() { return *m_state; }
    bool sideBySide() const { return m_sideBySide; }
    KitButton *submitButton() const { return m_submit; }
    // Stands in the submit button's label while the return is being sent.
    KitSpinner *submitSpinner() const { return m_submitSpinner; }
    // Every text shown (tests and readers).
    QStringList shownTexts() const;
    QList<QLineEdit *> qtyFields() const { return m_qtyFields; }
    QList<QLineEdit *> priceFields() const { return m_priceFields; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void rebuildLines();
    void refreshTotals();
    QWidget *productsPane();
    QWidget *linesPane();
    void start(QCoro::Task<> task, const char *what);

    ReturnsState *m_state;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_linesHost;
    QPointer<QWidget> m_productsHost;
    QPointer<QWidget> m_productsList;
    QPointer<KitButton> m_submit;
    QPointer<KitSpinner> m_submitSpinner;
    QString m_query;
    bool m_sideBySide = false;
    int m_tab = 0;
    QList<QLineEdit *> m_qtyFields;
    QList<QLineEdit *> m_priceFields;
    QList<KitText *> m_lineTotals;
    QList<KitButton *> m_minusButtons;
    bool m_built = false;
};

} // namespace tovu
