// The inbox read without widgets: the envelope's count, tooltip and hiding, a message row's second
// line, who is offered Write, and the alerts feed's times, stock texts and colours, messenger line,
// long lists and width classes.

#include "api_json.h"
#include "format.h"
#include "i18n/messages_l10n.h"
#include "i18n/notifications_l10n.h"
#include "messages_envelope.h"
#include "messages_screen.h"
#include "notifications_screen.h"
#include "theme.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tovu;

namespace {

// The expected row lines hold a middle dot, which is not ASCII, so the literals are read as UTF-8.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// The text must hold a JSON object at its top level. The object is returned by value and outlives
// the parsed text.
boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

// English is asked for by name, so the expected texts do not depend on the language of the
// machine.
const MessagesL &mt()
{
    return messagesL(QStringLiteral("en"));
}
const NotificationsL &nt()
{
    return notificationsL(QStringLiteral("en"));
}

TEST(OfficeInboxEnvelope, CountTooltipAndHiding)
{
    // Hiding needs both no unread messages and hideWhenNone: 0 with false still shows the
    // envelope, and 1 with true does too. At 0 the badge is empty and the tooltip falls back to
    // the plain title.
    const struct
    {
        int unread;
        bool hideWhenNone;
        bool shown;
        const char *badge;
        const char *tooltip;
    } cases[] = {
        {0, false, true, "", "Messages"},
        {0, true, false, "", "Messages"},
        {1, true, true, "1", "Unread: 1"},
        {12, false, true, "12", "Unread: 12"},
    };
    for (const auto &c : cases) {
        const EnvelopeLook look = envelopeLook(mt(), c.unread, c.hideWhenNone);
        EXPECT_EQ(look.shown, c.shown) << c.unread;
        EXPECT_EQ(look.badge, str(c.badge)) << c.unread;
        EXPECT_EQ(look.tooltip, str(c.tooltip)) << c.unread;
    }
    // The limit is the one where the phone class ends: 599 hides an empty envelope, 600 keeps it.
    EXPECT_TRUE(envelopeHidesWhenNone(599));
    EXPECT_FALSE(envelopeHidesWhenNone(600));
}

TEST(OfficeInboxRow, SecondLineJoinsTheTimeAuthorAndKinds)
{
    // The expected time goes through the device's own zone, as the row does, so the test passes
    // wherever it runs. The alerts differ: they are written in the business zone.
    const QString at
        = fmtDateTime(QDateTime(QDate(2024, 3, 5), QTime(20, 30), QTimeZone::utc()).toLocalTime());
    // A part that is missing or of the wrong type is left out together with its separator. In the
    // third case the time cannot be parsed, the author is null and allLocations is 1 rather than
    // true, so the line is empty. The kind "staff" adds nothing, while "system" adds a word.
    const struct
    {
        const char *message;
        QString line;
    } cases[] = {
        {R"({"createdAt": "2024-03-05T20:30:00Z", "authorName": "Aziz", "allLocations": true})",
         at + str(" · Aziz · All locations")},
        {R"({"createdAt": "2024-03-05T20:30:00.000Z", "kind": "system"})", at + str(" · System")},
        {R"({"createdAt": "yesterday", "authorName": null, "allLocations": 1})", QString()},
        {R"({"authorName": "Aziz", "kind": "staff"})", str("Aziz")},
        {R"({"createdAt": 5, "title": 3})", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(messageSecondLine(mt(), obj(c.message)), c.line) << c.message;
}

TEST(OfficeInboxRow, OnlyExactlyTrueMarksReadAndImportant)
{
    // A missing flag and the string "true" both leave a message unread, so a malformed one still
    // draws the eye, while importance has to be stated by a real true.
    EXPECT_TRUE(messageUnread(obj(R"({})")));
    EXPECT_TRUE(messageUnread(obj(R"({"read": "true"})")));
    EXPECT_FALSE(messageUnread(obj(R"({"read": true})")));
    EXPECT_FALSE(messageImportant(obj(R"({"important": 1})")));
    EXPECT_TRUE(messageImportant(obj(R"({"important": true})")));
    // A null title reads as empty text; this comparison does not tell a null QString from an empty
    // one.
    EXPECT_EQ(messageText(obj(R"({"title": null})"), "title"), QString());
}

TEST(OfficeInboxWrite, OfferedInTheOfficeToThoseWhoMaySend)
{
    // The owner has no permissions listed and is let through by role alone. The manager gets Write
    // through messages.send, and the cashier has neither.
    RosterUser owner;
    owner.role = str("owner");
    RosterUser sender;
    sender.role = str("manager");
    sender.permissions = {str("messages.send")};
    RosterUser cashier;
    cashier.role = str("cashier");
    EXPECT_TRUE(messagesWriteShown(true, owner));
    EXPECT_TRUE(messagesWriteShown(true, sender));
    EXPECT_FALSE(messagesWriteShown(true, cashier));
    // The first argument outweighs the user: when it is false, even the owner is not offered
    // Write.
    EXPECT_FALSE(messagesWriteShown(false, owner));
}

TEST(OfficeInboxAlerts, WhenIsWrittenAtTheBusinessZoneInAnyDeviceZone)
{
    const QByteArray saved = qgetenv("TZ");
    // In these zones 20:30 UTC is 20:30, 15:30 and 05:30 of the next day. None of them is the
    // expected 01:30, so a text written in device time would fail in each pass.
    for (const char *zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        qputenv("TZ", zone);
        // Makes the C library take up the new TZ value; without it, time functions could go on
        // with the zone read before.
        tzset();
        EXPECT_EQ(notificationsWhen(obj(R"({"at": "2024-03-05T20:30:00Z"})")), str("06.03 01:30"))
            << zone;
    }
    qputenv("TZ", saved);
    tzset();
    // A time that cannot be read, or is missing, gives empty text rather than a made-up date.
    EXPECT_EQ(notificationsWhen(obj(R"({"at": "not a time"})")), QString());
    EXPECT_EQ(notificationsWhen(obj(R"({})")), QString());
}

TEST(OfficeInboxAlerts, EventTextsFallBack)
{
    // The label made for people comes first, then the bare action code, then nothing.
    EXPECT_EQ(notificationsAction(obj(R"({"actionLabel": "Refund", "action": "refund"})")),
              str("Refund"));
    EXPECT_EQ(notificationsAction(obj(R"({"action": "refund"})")), str("refund"));
    EXPECT_EQ(notificationsAction(obj(R"({})")), QString());
    // An event without a user is put down to the system, and one without a location to all
    // locations.
    EXPECT_EQ(notificationsEmployee(nt(), obj(R"({"userName": null})")), str("System"));
    EXPECT_EQ(notificationsEventLocation(nt(), obj(R"({})")), str("All locations"));
}

TEST(OfficeInboxAlerts, StockTextsAndColours)
{
    // Zero or less is red, and 0.5 against a minimum of 1 is yellow. A quantity that is not a
    // number reads as 0 and so is red too. A missing minimum also reads as 0 but keeps the unit,
    // "0 l"; without a unit no space is left at the end.
    const struct
    {
        const char *entry;
        const char *stock;
        const char *minimum;
        QRgb color;
    } cases[] = {
        {R"({"quantity": 0, "minQuantity": 2, "unit": "kg"})", "0 kg", "2 kg", palette::Red},
        {R"({"quantity": 0.5, "minQuantity": 1})", "0.5", "1", palette::Yellow},
        {R"({"quantity": -1, "unit": "l"})", "-1 l", "0 l", palette::Red},
        {R"({"quantity": "lots"})", "0", "0", palette::Red},
    };
    for (const auto &c : cases) {
        const auto entry = obj(c.entry);
        EXPECT_EQ(notificationsStockText(entry, "quantity"), str(c.stock)) << c.entry;
        EXPECT_EQ(notificationsStockText(entry, "minQuantity"), str(c.minimum)) << c.entry;
        // fromRgba keeps the alpha of the palette value, which the plain QColor constructor from a
        // QRgb would drop.
        EXPECT_EQ(notificationsStockColor(entry), QColor::fromRgba(c.color)) << c.entry;
    }
}

TEST(OfficeInboxAlerts, MessengerLine)
{
    // The state is on only when both flags are exactly true. The string "true" for enabled counts
    // as switched off, and a missing connection wins over enabled. A telegram value that is not an
    // object reads as not connected.
    const struct
    {
        const char *feed;
        MessengerState state;
    } cases[] = {
        {R"({})", MessengerState::notConnected},
        {R"({"telegram": "yes"})", MessengerState::notConnected},
        {R"({"telegram": {"connected": true, "enabled": true}})", MessengerState::on},
        {R"({"telegram": {"connected": true, "enabled": "true"}})", MessengerState::switchedOff},
        {R"({"telegram": {"connected": false, "enabled": true}})", MessengerState::notConnected},
    };
    for (const auto &c : cases)
        EXPECT_EQ(notificationsMessenger(obj(c.feed)), c.state) << c.feed;
    EXPECT_EQ(notificationsMessengerText(nt(), MessengerState::switchedOff),
              str("Telegram alerts are switched off in Settings"));
}

TEST(OfficeInboxAlerts, ListsOfTheWrongShapeReadAsWhatTheyHold)
{
    // Only objects inside an array count: of 1, null, {"action": "a"} and [2] one is left. A lone
    // object in place of the array is not taken as a list of one.
    const struct
    {
        const char *feed;
        int events;
    } cases[] = {
        {R"({})", 0},
        {R"({"events": {"at": "x"}})", 0},
        {R"({"events": "none"})", 0},
        {R"({"events": [1, null, {"action": "a"}, [2]]})", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(notificationsList(obj(c.feed), "events").size(), c.events) << c.feed;
}

TEST(OfficeInboxAlerts, LongLowStockListsAndWidthClasses)
{
    // The argument is the length of the whole list, not the rest: 30 rows are shown, so 31 leaves
    // 1 more and 30 needs no line.
    EXPECT_EQ(notificationsMoreText(nt(), 30), QString());
    EXPECT_EQ(notificationsMoreText(nt(), 31), str("And 1 more"));
    // Each limit belongs to the wider class: 600 is already a tablet and 1100 already a desktop.
    const struct
    {
        double width;
        OfficeSize size;
    } widths[] = {{599, OfficeSize::Phone},
                  {600, OfficeSize::Tablet},
                  {1099, OfficeSize::Tablet},
                  {1100, OfficeSize::Desktop}};
    for (const auto &w : widths)
        EXPECT_EQ(officeSizeOf(w.width), w.size) << w.width;
}

} // namespace
