#pragma once

// The next held course of a table's tab: which lines it holds and which orders hold them. The
// tables screen fires them order by order (the rest through the outbox when the server is out of
// reach) and prints their kitchen tickets.

#include <QList>

#include <boost/json.hpp>

namespace tovu {

// The item belongs to course `course` and has not been fired yet.
bool unfiredInCourse(const boost::json::object &item, qint64 course);
// The order's unfired lines of the course, in order.
QList<boost::json::object> courseLines(const boost::json::object &order, qint64 course);
// The tab's orders, in order, that hold at least one unfired line of the course.
QList<boost::json::object> ordersToFire(const boost::json::object &tab, qint64 course);

} // namespace tovu
