#pragma once

// The office list of the delivery aggregators the venue works with: added from scratch or from
// one of the server's presets, their name, fee and visibility on the till changed, or deleted, in
// a dialog. After every change the device syncs, so that the till's feed carries the list.

#include "api.h"
#include "api_records.h"
#include "guest_dialog.h"

#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace tovu {

class KitText;
class OfficeListPage;
class OfficeListState;
class OfficeSwitchRow;

// What the aggregator dialog closes with: the name trimmed, the fee as typed (trimmed), the
// switch, and whether the entry is to be deleted.
struct AggregatorFields
{
    QString name;
    QString fee;
    bool active = true;
    bool remove = false;

    bool operator==(const AggregatorFields &) const = default;
};

// Where the dialog starts: an entry being edited, or a preset, or nothing.
struct AggregatorSource
{
    std::optional<boost::json::object> existing;
    std::optional<boost::json::object> preset;

    AggregatorFields fields() const;
};

// The dialog's content: name, fee with "%", the switch "Show on the till", and Delete (editing
// only), Cancel and Save, inside the unsaved-changes guard over the trimmed values as opened.
class AggregatorForm final : public GuestDialogForm
{
    Q_OBJECT
public:
    AggregatorForm(AggregatorSource source,
                   std::optional<AggregatorFields> typed = std::nullopt,
                   QWidget *parent = nullptr);

    AggregatorFields fields() const;
    bool canSave() const override;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *feeField() const { return m_fee; }
    OfficeSwitchRow *activeSwitch() const { return m_active; }
    void save() override;
    // Asks first; a yes closes the dialog to delete.
    QCoro::Task<> askDelete();

protected:
    QVariant snapshot() const override;
    void retext() override;

private:
    AggregatorSource m_source;
    KitText *m_nameCaption = nullptr;
    KitText *m_feeCaption = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_fee = nullptr;
    OfficeSwitchRow *m_active = nullptr;
};

// Opens the dialog, 480 px wide, titled "New aggregator" (also from a preset) or "Aggregator".
QCoro::Task<std::optional<AggregatorFields>> openAggregatorForm(
    QWidget *context, AggregatorSource source, std::optional<AggregatorFields> typed);

class AggregatorsScreen final : public QWidget
{
    Q_OBJECT
public:
    AggregatorsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // Opens the dialog from a preset of the last load.
    void addFromPreset(boost::json::object preset);

    // ---- Injection (the server's calls and the dialog unless set)
    // The save's arguments: id (editing), preset key (a new entry from a preset), label, fee,
    // active.
    using Save = std::function<QCoro::Task<void>(std::optional<QString> id,
                                                 std::optional<QString> preset,
                                                 QString label,
                                                 double fee,
                                                 bool active)>;
    using Remove = std::function<QCoro::Task<void>(QString id)>;
    using Load = std::function<QCoro::Task<boost::json::object>()>;
    using Form = std::function<QCoro::Task<std::optional<AggregatorFields>>(
        QWidget *context, AggregatorSource source, std::optional<AggregatorFields> typed)>;
    void setLoad(Load load) { m_calls->load = std::move(load); }
    void setSave(Save save) { m_calls->save = std::move(save); }
    void setRemove(Remove remove) { m_calls->remove = std::move(remove); }
    void setForm(Form form) { m_calls->form = std::move(form); }

private:
    struct Calls
    {
        Load load;
        Save save;
        Remove remove;
        Form form;
    };
    QCoro::Task<bool> edit(QWidget *context, AggregatorSource source);

    std::shared_ptr<Calls> m_calls;
    // The preset a quick-add button opens the next new entry with.
    std::shared_ptr<std::optional<boost::json::object>> m_preset;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
