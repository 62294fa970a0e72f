#pragma once

// What the tables screen offers when a tab is rearranged or paid guest by guest: the lines of a tab
// one can move, with their labels, and the guests of a split bill with what each still owes.

#include "till_state.h"

#include <QList>
#include <QString>

#include <boost/json.hpp>

namespace tovu {

// One line of a tab as the move offers it.
struct TabLineChoice
{
    boost::json::object line;
    QString itemId;  // empty: the server does not know the line yet
    QString name;    // in the language tab names are shown in
    QString orderId; // empty: the order has not reached the server
    double quantity = 1;
};

// Every line of every order of the tab, in order; lines and orders that are not objects are left
// out, a quantity that is no finite number counts as 1.
QList<TabLineChoice> tabLineChoices(const boost::json::object &tab, QStringView language);

// "2 x Плов", "0.5 x Чай": the quantity as a plain number with a point.
QString tabLineLabel(const TabLineChoice &choice);

// A guest of a split bill.
struct TabGuest
{
    qint64 guest = 0;
    qint64 remaining = 0; // rounded to whole minor units
    bool settled = false; // owed 0 or less as the server gave it
};

// The tab's `guests` that are objects, in order.
QList<TabGuest> tabGuests(const boost::json::object &tab);

// The guest list of the split: "Guest 2: owes 50 UZS" (the share with the service charge at
// `servicePercent` on it, as the guest pays it), or "Guest 2: paid" below one minor unit; the
// guests who owe nothing shown selected. Texts in the language of `context`.
QList<TillOption> guestOptions(const QObject *context,
                               const QList<TabGuest> &guests,
                               const QString &currency,
                               double servicePercent = 0);

} // namespace tovu
