/*
 * Lists an organisation's staff with a line of details, a hidden PIN and a form for adding or
 * changing a member. The free functions build a member's texts from loosely typed JSON, looking up
 * the position in the roster's list. The constructor wires them into a list declaration whose
 * callbacks reach the loaded positions and locations through a guarded pointer to the list's
 * state. That pointer is filled last, once the page exists; until then the callbacks see empty
 * arrays. Revealed PINs and the form opener sit in objects shared by callbacks and screen.
 */
#include "staff_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "format.h"
#include "i18n/staff_l10n.h"
#include "kit_icons.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "staff_form.h"
#include "staff_records.h"
#include "stock_value.h"
#include "text_isolation.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu {

namespace {

using staff_records::text;

std::optional<double> numberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return json::finiteNumber(it == o.end() ? nullptr : &it->value());
}

// An eye, open or struck through: the PIN badge's state.
KitIcon eyeIcon(bool struck)
{
    return KitIcon([struck](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        // The two curves share the corners (2.5, 12) and (21.5, 12). A cubic's midpoint is (start
        // + 3·c1 + 3·c2 + end) / 8, so the upper lid peaks at 63 / 8 = 7.875 and the lower at 129
        // / 8 = 16.125, which leaves room for the pupil from 9 to 15.
        QPainterPath lid;
        lid.moveTo(2.5, 12);
        lid.cubicTo(5.5, 6.5, 18.5, 6.5, 21.5, 12);
        lid.cubicTo(18.5, 17.5, 5.5, 17.5, 2.5, 12);
        p.drawPath(lid);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (struck)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}

// Four dots whatever the PIN's length, so the hidden badge tells neither the length nor whether a
// PIN is set.
const QString HiddenPin = QStringLiteral("••••");

} // namespace

QString roleLabel(const StaffL &t, const QString &role)
{
    // Pairs a role with a member of the text record, so one static table serves every language.
    // Case matters: "owner" is found, "Owner" comes back unchanged.
    static const std::pair<const char *, QString StaffL::*> labels[] = {
        {"owner", &StaffL::owner},
        {"admin", &StaffL::administrator},
        {"cashier", &StaffL::cashier},
        {"barista", &StaffL::barista},
        {"waiter", &StaffL::waiter},
        {"cook", &StaffL::cook},
        {"manager", &StaffL::manager},
    };
    for (const auto &[key, field] : labels)
        if (role == QLatin1String(key))
            return t.*field;
    return role;
}

// The result points into the given array, so it must not be kept past a change of that array.
const boost::json::object *staffPosition(const boost::json::object &member,
                                         const boost::json::array &positions)
{
    const auto it = member.find("positionId");
    if (it == member.end() || !it->value().is_string())
        return nullptr;
    // Entries that are not objects are skipped. Ids are compared as JSON values, so the string "5"
    // does not match the number 5.
    for (const boost::json::value &p : positions)
        if (const boost::json::object *o = p.if_object())
            if (const auto id = o->find("id"); id != o->end() && id->value() == it->value())
                return o;
    return nullptr;
}

QString staffSubline(const StaffL &t,
                     const boost::json::object &member,
                     const boost::json::array &positions)
{
    // In Arabic a name of another script and the phone are set apart, so that the line reads in
    // the direction of its own words and the phone keeps its digit groups in order.
    QString line;
    line.reserve(64);
    // An empty part is dropped together with its unit, and the separator is written only between
    // two parts: without a phone, the position is followed directly by the percentage.
    const auto add = [&line](const QString &part, const QString &unit = QString()) {
        if (part.isEmpty())
            return;
        if (!line.isEmpty())
            line += QStringView(u" · ");
        line += part;
        line += unit;
    };
    if (const boost::json::object *position = staffPosition(member, positions))
        add(isolated(text(*position, "name")));
    else
        add(isolated(roleLabel(t, text(member, "role"))));
    add(ltrIsolated(text(member, "phone")));
    if (const auto percent = numberOf(member, "salesPercent"); percent && *percent > 0)
        add(formatQty(*percent), t.percentOfSales);
    // The rate is in whole units and formatMoney is given minor ones: 12.5 becomes 1250. Rounding
    // matters, as 19.99 * 100 falls slightly below 1999 in floating point.
    if (const auto rate = numberOf(member, "hourlyRate"); rate && *rate > 0)
        add(formatMoney(roundMinorUnits(*rate * 100)), t.perHour); // whole units, as money

    return line;
}

// Has to agree with staffSubline part by part: a part added there needs its test here too. It
// looks at the raw JSON and builds no texts.
bool staffHasSubline(const boost::json::object &member, const boost::json::array &positions)
{
    const auto filled = [](const boost::json::object &o, std::string_view key) {
        const auto it = o.find(key);
        return it != o.end() && it->value().is_string() && !it->value().get_string().empty();
    };
    const auto above0 = [&member](std::string_view key) {
        const auto n = numberOf(member, key);
        return n && *n > 0;
    };
    // Every role's label is a text; an unknown role shows itself.
    const boost::json::object *position = staffPosition(member, positions);
    return (position ? filled(*position, "name") : filled(member, "role"))
           || filled(member, "phone") || above0("salesPercent") || above0("hourlyRate");
}

QVariantList staffSearchValues(const boost::json::object &member,
                               const boost::json::array &positions)
{
    // The base role is not searched, so a member without a position is found by name and phone
    // alone.
    QVariantList values{text(member, "name"), text(member, "phone")};
    if (const boost::json::object *position = staffPosition(member, positions))
        values << text(*position, "name");
    return values;
}

StaffScreen::StaffScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_revealed(std::make_shared<QSet<QString>>())
    , m_openForm(std::make_shared<OpenForm>())
{
    // The declared functions read the page's state once it exists.
    auto list = std::make_shared<QPointer<OfficeListState>>();
    // A reference into the state's side data: read for every row, never copied.
    auto side = [list](std::string_view key) -> const boost::json::array & {
        static const boost::json::array none;
        return *list ? staff_records::list((*list)->side(), key) : none;
    };
    QPointer<StaffScreen> self(this);
    const QString userId = user.id;

    OfficeListDeclaration d;
    d.title = title;
    d.columns = {OfficeListColumn{QString(), 1, Qt::AlignLeading, [](const boost::json::object &r) {
                                      return text(r, "name");
                                  }}};
    d.searchKey = [side](const boost::json::object &row) {
        return staffSearchValues(row, side("positions"));
    };
    d.subline = [self, side](const boost::json::object &row) {
        return staffSubline(staffL(self.data()), row, side("positions"));
    };
    d.hasSubline = [side](const boost::json::object &row) {
        return staffHasSubline(row, side("positions"));
    };
    std::shared_ptr<QSet<QString>> revealed = m_revealed;
    d.badge = [revealed](const boost::json::object &row) -> std::optional<OfficeListBadge> {
        // The PIN's text enters the badge only while the member's id is in the set; the eye is
        // then struck through.
        const bool shown = revealed->contains(text(row, "id"));
        return OfficeListBadge{shown ? text(row, "pinCode") : HiddenPin,
                               rgba(palette::OfficeSecondary),
                               eyeIcon(shown)};
    };
    d.onBadgeTap = [revealed](const boost::json::object &row) {
        const QString id = text(row, "id");
        // remove tells whether the id was there, which makes this a toggle: the first tap finds
        // nothing and inserts, the second removes. The key is the id, so a member's state does not
        // depend on the row's place.
        if (!revealed->remove(id))
            revealed->insert(id);
    };
    d.loadWithSide = [api, userId]() -> QCoro::Task<OfficeListLoaded> {
        boost::json::object roster = co_await api.staffRoster(userId);
        OfficeListLoaded loaded;
        const auto staff = roster.find("staff");
        // Keeps a roster without a staff array apart from one whose array is empty, as both give
        // no rows.
        loaded.listed = staff != roster.end() && staff->value().is_array();
        if (loaded.listed)
            loaded.rows = std::move(staff->value().as_array());
        loaded.side["positions"] = staff_records::list(roster, "positions");
        loaded.side["locations"] = staff_records::list(roster, "locations");
        co_return loaded;
    };
    std::shared_ptr<OpenForm> open = m_openForm;
    // Serves both cases: declareStaffList calls it without a member for a new one and with the row
    // for an existing one.
    auto edit
        = [open, api, userId, side](
              QWidget *context, std::optional<boost::json::object> member) -> QCoro::Task<bool> {
        const StaffL &t = staffL(context);
        StaffFormArgs args{api, userId};
        args.title = member ? t.staffMember : t.newStaffMember;
        args.member = std::move(member);
        args.locations = side("locations");
        args.positions = side("positions");
        if (*open) {
            // The copy lives in this coroutine, so a setOpenForm call while the form is open
            // cannot destroy the function being awaited.
            auto answer = *open;
            co_return co_await answer(context, std::move(args));
        }
        co_return co_await openOfficeForm(context, makeStaffForm(std::move(args)));
    };
    staff_records::declareStaffList(d, user, staffL, &StaffL::noStaffYet, edit);
    // The list's state exists only once the page is made; storing it on the next line connects the
    // callbacks above to the loaded side data.
    m_page = staff_records::holdPage(this, std::move(d));
    *list = m_page->state();
}

OfficeListState *StaffScreen::list() const
{
    return m_page->state();
}

boost::json::array StaffScreen::positions() const
{
    // Returned as a copy, so the caller's array is unaffected by a later load.
    return staff_records::list(list()->side(), "positions");
}

boost::json::array StaffScreen::locations() const
{
    return staff_records::list(list()->side(), "locations");
}

void StaffScreen::togglePin(const QString &memberId)
{
    // Takes the same path as a tap on the badge, then has the model read the badge again, since
    // the set lies outside the model. An id that is not among the model's rows changes nothing.
    for (int row = 0; row < m_page->model()->rowCount(); ++row)
        if (text(m_page->model()->record(row), "id") == memberId) {
            m_page->state()->declaration().onBadgeTap(m_page->model()->record(row));
            m_page->model()->rereadBadge(row);
            return;
        }
}

} // namespace tovu
