// The built-in release notes: the version rule, which notes the inbox shows for an installed
// version, their read marks, and each note's texts in the reader's language.

#include "api_json.h"
#include "release_notes.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(ReleaseNotes, AVersionIsNotNewerOverItsFirstThreeNumbers)
{
    const struct
    {
        const char *a;
        const char *b;
        bool notNewer;
    } cases[] = {
        {"1.0.23", "1.0.23+45", true},
        {"1.0.23", "1.0.22+40", false},
        {"1.0.23", "1.1+50", true},
        {"1.0.23", "1.0.23.9+1", true},
        {"1.0.23.9", "1.0.23", true},
        {"1.0.23", "1.0.x", false},
        {"1.0.x", "1.0.0", true},
        {"", "0.0.0", true},
        {"2", "1.9.9", false},
        {"1.0.23+99", "1.0.23+1", true},
        {"abc", "1.0", true},
        {"1.10.0", "1.9.0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(versionNotNewer(qs(c.a), qs(c.b)), c.notNewer) << c.a << " <= " << c.b;
}

TEST(ReleaseNotes, TheInboxShowsTheNotesOfTheInstalledVersionAndEarlier)
{
    // The counts rest on 1.0.23 being the one built-in note that these versions reach. Adding a
    // note for another version changes them: one for 1.0.24 would make "1.1+50" show two. An
    // unknown installed version shows none.
    const struct
    {
        std::optional<const char *> installed;
        size_t notes;
    } cases[]
        = {{"1.0.23+45", 1}, {"1.0.22+40", 0}, {"1.1+50", 1}, {"1.0.23.9+1", 1}, {std::nullopt, 0}};
    for (const auto &c : cases) {
        const auto messages = releaseNoteMessages(
            {}, c.installed ? std::optional<QString>(qs(*c.installed)) : std::nullopt);
        EXPECT_EQ(messages.size(), c.notes) << c.installed.value_or("not known");
    }
    const auto messages = releaseNoteMessages({}, qs("1.0.23+45"));
    ASSERT_EQ(messages.size(), 1u);
    // The whole serialized text is compared, so the order of the keys counts as well as their
    // values. Title and body are empty here because localizeMessage fills them in later for the
    // reader's language.
    EXPECT_EQ(json::serialize(messages.at(0)),
              R"({"id":"whatsnew-1.0.23","whatsNew":"1.0.23","title":"","body":"",)"
              R"("important":false,"kind":"system","allLocations":false,"authorName":null,)"
              R"("createdAt":"2026-11-06T09:00:00.000Z","read":false})");
    // The seen set marks it read; another id does not.
    EXPECT_TRUE(releaseNoteMessages({qs("whatsnew-1.0.23")}, qs("1.0.23"))
                    .at(0)
                    .as_object()
                    .at("read")
                    .as_bool());
    // Read marks match on the full message id, so a mark for an earlier version's note must leave
    // this one unread.
    EXPECT_FALSE(releaseNoteMessages({qs("whatsnew-1.0.22"), qs("m-1")}, qs("1.0.23"))
                     .at(0)
                     .as_object()
                     .at("read")
                     .as_bool());
}

TEST(ReleaseNotes, ANoteReadsInTheReadersLanguageAndOtherMessagesPassUntouched)
{
    const boost::json::object note = releaseNoteMessages({}, qs("1.0.23")).at(0).as_object();
    const struct
    {
        const char *language;
        const char *title;
    } cases[] = {{"fr", "Version 1.0.23 : nouveautés"},
                 {"ru", "Версия 1.0.23: что нового"},
                 {"ar", "الإصدار 1.0.23: ما الجديد"},
                 {"xx", "Version 1.0.23: what's new"},
                 {"", "Version 1.0.23: what's new"}};
    // An unknown language code and an empty one both fall back to the English title.
    for (const auto &c : cases) {
        const boost::json::object shown = localizeMessage(note, qs(c.language));
        EXPECT_EQ(json::requiredString(shown, "title"), qs(c.title)) << c.language;
        // Two line breaks mean a body of exactly three lines in each language tried.
        EXPECT_EQ(json::requiredString(shown, "body").count(QLatin1Char('\n')), 2) << c.language;
        EXPECT_EQ(json::requiredString(note, "title"), QString()) << "the input stays as it was";
    }
    EXPECT_TRUE(json::requiredString(localizeMessage(note, u"en"), "body")
                    .startsWith(qs("Sales invoices: edit an invoice after shipping")));

    // Every note has its ten languages, each naming the version.
    for (const ReleaseNote &n : releaseNotes()) {
        EXPECT_EQ(n.texts.size(), 10);
        for (const ReleaseNoteText &t : n.texts)
            EXPECT_TRUE(QString::fromUtf8(t.title).contains(QLatin1String(n.version)))
                << t.language;
    }

    const auto server = json::parse(R"({"id":"m-1","title":"Собрание","body":"В 9:00",)"
                                    R"("whatsNew":null})")
                            .as_object();
    // A null whatsNew marks an ordinary message, which must come back equal to what went in.
    EXPECT_EQ(localizeMessage(server, u"fr"), server);
    const auto unknown
        = json::parse(R"({"id":"whatsnew-9","whatsNew":"9.9.9","title":"t"})").as_object();
    // A whatsNew version with no built-in note keeps the title it arrived with instead of being
    // blanked.
    EXPECT_EQ(localizeMessage(unknown, u"fr"), unknown);
}
