#pragma once

// The office list of the organisation's staff: each member with the position, phone, commission
// and hourly rate, a badge that reveals the member's PIN on a deliberate tap, a search over name,
// phone and position, and the staff member form for a new member or a tapped one.

#include "api.h"
#include "api_records.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>

namespace tovu {

class OfficeListPage;
class OfficeListState;
struct StaffFormArgs;
struct StaffL;

// The label of a base role ("owner" → "Owner", ...); any other text unchanged.
QString roleLabel(const StaffL &t, const QString &role);
// The first of `positions` whose id is the member's positionId; null when none is.
const boost::json::object *staffPosition(const boost::json::object &member,
                                         const boost::json::array &positions);
// The grey line under the name: the position (else the role's label), the phone, the commission
// and the hourly rate where they are above 0, joined by " · ".
QString staffSubline(const StaffL &t,
                     const boost::json::object &member,
                     const boost::json::array &positions);
// Whether the member has that line (it is empty only when all its parts are), told without
// making it.
bool staffHasSubline(const boost::json::object &member, const boost::json::array &positions);
// What the search looks in: the name, the phone and the position's name.
QVariantList staffSearchValues(const boost::json::object &member,
                               const boost::json::array &positions);

class StaffScreen final : public QWidget
{
    Q_OBJECT
public:
    StaffScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // The roster's positions and locations of the last load.
    boost::json::array positions() const;
    boost::json::array locations() const;

    // The members whose PIN is shown; kept for as long as the screen lives.
    bool pinRevealed(const QString &memberId) const { return m_revealed->contains(memberId); }
    void togglePin(const QString &memberId);

    // What the form is opened with (tests may answer it themselves); true: it saved.
    using OpenForm = std::function<QCoro::Task<bool>(QWidget *context, StaffFormArgs args)>;
    void setOpenForm(OpenForm open) { *m_openForm = std::move(open); }

private:
    std::shared_ptr<QSet<QString>> m_revealed;
    std::shared_ptr<OpenForm> m_openForm;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
