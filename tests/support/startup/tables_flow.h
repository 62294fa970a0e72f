#pragma once

// The waiter's way onto the tables screen through the real root view: the sample waiter's PIN,
// the office home's Orders button (clocking in on the way), the tables in waiter mode; and the
// taps a waiter makes there.

#include "startup/startup_fixture.h"

#include "floor_tables_screen.h"

namespace tovu::test {

class WaiterTablesFlow : public StartupFlow
{
protected:
    QWidget *topModal() const { return root->navigator()->topModal(); }
    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        QWidget *modal = topModal();
        return modal ? modal->findChild<W *>(name) : nullptr;
    }
    // Waits until the widget is shown, then clicks it.
    void press(QWidget *widget);
    // The sample waiter through the Orders button to the tables; a manager opened the cash shift
    // on another till first.
    TablesScreen *openTablesAsWaiter();
    void tapTable(TablesScreen *tables, const char *id);
};

} // namespace tovu::test
