#pragma once

// The till dialog fixture with a fresh offline store that holds a menu feed: the money dialogs
// read the service charge, tips, rounded totals and payment methods from it.

#include "offline/offline_fixture.h"
#include "order_model.h"
#include "printer.h"
#include "till/till_dialogs_fixture.h"

#include <string>
#include <string_view>

namespace tovu::test {

class TillMoneyDialogTest : public TillDialogTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A loopback address where nothing listens: a sync fails at once.
    static QString closedBase();
    // Holds a feed with the given extra top-level members (a JSON object's inside, may be empty).
    void holdFeed(std::string_view members = {});
};

} // namespace tovu::test
