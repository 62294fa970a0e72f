// The help centre's search over the loaded content, and content of the wrong shapes.

#include "api_json.h"
#include "help_screen.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// The words are spread on purpose over titles, summaries, bodies and collection titles. The
// article "bare" has nothing but a slug, so it can only be found through its collection.
const char *Content = R"({"collections": [
    {"icon": "pos", "title": "Till and cash drawer", "articles": [
        {"slug": "open-shift", "title": "Opening a shift", "summary": "Start the day", "body": "Count the cash"},
        {"slug": "refunds", "title": "Refunds", "summary": "Give money back", "body": "Open the receipt"}]},
    {"icon": "stock", "title": "Stock", "articles": [
        {"slug": "drawer-count", "title": "Counting", "summary": "Cashbox and DRAWERS", "body": ""},
        {"slug": "bare"}]},
    {"title": "Empty", "articles": []}
]})";

// Keeps the order of the hits, so comparing the lists also checks that results follow the order of
// the content.
QStringList slugs(const QList<HelpHit> &hits)
{
    QStringList out;
    for (const HelpHit &hit : hits)
        out << helpText(*hit.article, "slug");
    return out;
}

TEST(HelpCenterSearch, EveryWordOfTheQueryMustOccurInTheArticleOrItsCollection)
{
    const HelpIndex index(json::parse(Content).as_object());
    // "receipt money" takes one word from the body and the other from the summary of the same
    // article. "stock" occurs only in a collection's title and so brings both of its articles, in
    // order. Blank queries find nothing rather than everything.
    const struct
    {
        const char *query;
        QStringList slugs;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        // Cash and drawer: "drawer" only in the first collection's title, "cash" inside "Cashbox".
        {"Cash  DRAWER", {str("open-shift"), str("refunds"), str("drawer-count")}},
        {"  refunds ", {str("refunds")}},
        {"receipt money", {str("refunds")}},
        {"stock", {str("drawer-count"), str("bare")}},
        {"nothing-like-this", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slugs(index.search(str(c.query))), c.slugs) << c.query;
}

TEST(HelpCenterSearch, ResultsCarryTheirCollection)
{
    const HelpIndex index(json::parse(Content).as_object());
    const QList<HelpHit> hits = index.search(str("counting"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(helpText(*hits[0].collection, "title"), str("Stock"));
}

TEST(HelpCenterState, BlankQueryBrowsesAndAnyWordSearches)
{
    HelpCenterState state;
    EXPECT_FALSE(state.searching());
    // Blanks do not start a search, while one letter between blanks does. The mode follows the
    // query alone, even with no content to search.
    state.setQuery(str("  "));
    EXPECT_FALSE(state.searching());
    state.setQuery(str(" a "));
    EXPECT_TRUE(state.searching());
    EXPECT_TRUE(state.results().isEmpty()); // no content yet
}

TEST(HelpCenterContent, ContentOfTheWrongShapesShowsWhatIsThere)
{
    // In the third case the 1, "x" and null are dropped and one collection remains; of its
    // articles the 2 is dropped and {"body": 5} stays.
    const struct
    {
        const char *content;
        int collections;
        int articles; // of the first collection
    } cases[] = {
        {R"({})", 0, 0},
        {R"({"collections": "none"})", 0, 0},
        {R"({"collections": [1, "x", null, {"articles": [2, {"body": 5}]}]})", 1, 1},
        {R"({"collections": [{"title": 7, "articles": {"a": 1}}]})", 1, 0},
    };
    for (const auto &c : cases) {
        const HelpIndex index(json::parse(c.content).as_object());
        ASSERT_EQ(index.collections().size(), c.collections) << c.content;
        // Without this check the cases with no collections would read past the end of an empty
        // list.
        if (c.collections) {
            EXPECT_EQ(helpArticles(index.collections()[0]).size(), c.articles) << c.content;
        }
        EXPECT_TRUE(index.search(str("x")).isEmpty()) << c.content;
    }
    // A body that is no text counts as empty text, and so does a title.
    const HelpIndex index(json::parse(cases[2].content).as_object());
    EXPECT_EQ(helpText(helpArticles(index.collections()[0])[0], "body"), QString());
}

} // namespace
