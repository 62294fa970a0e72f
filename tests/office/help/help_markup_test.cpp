// The help articles' markup: blocks of a body, the bold and link runs of a line, the article
// found by a link's slug, and bodies that are cut off, random or built to make a scanner stall.

#include "api_json.h"
#include "help_markup.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace tovu;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

using K = HelpBlockKind;

} // namespace

namespace tovu {
// Readable failures: the kind and texts rather than the bytes.
void PrintTo(const HelpBlock &block, std::ostream *out)
{
    *out << int(block.kind) << ":" << block.lines.join(u'|').toStdString();
}
// GoogleTest finds PrintTo by the namespace of the argument's type, so both overloads must stay in
// tovu and not move into the unnamed namespace.
void PrintTo(const HelpRun &run, std::ostream *out)
{
    *out << int(run.kind) << ":" << run.text.toStdString() << ">" << run.target.toStdString();
}
} // namespace tovu

namespace {

struct BodyCase
{
    const char *name;
    const char *body;
    QList<HelpBlock> blocks;
};

// Prints the name alone, which keeps the whole body out of the test's listed parameter.
void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

class HelpMarkupBody : public testing::TestWithParam<BodyCase>
{
};

TEST_P(HelpMarkupBody, GivesTheBlocksOfTheBody)
{
    EXPECT_EQ(helpRenderBody(str(GetParam().body)), GetParam().blocks) << GetParam().name;
}

// Blank lines part the blocks and the first marker decides the kind. A heading keeps its first
// line only, so "Press the button" is lost. Other lines are joined by one space: "  b\n  c" loses
// its outer blanks but keeps the inner ones and gives "b   c", with three. A list needs its marker
// on every line, or the block falls back to a paragraph with the dashes left in.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HelpMarkupBody,
    testing::Values(
        BodyCase{"empty", "", {}},
        BodyCase{"only blanks and breaks", " \n \n\t\n", {}},
        BodyCase{"heading swallows the next line",
                 "## Opening a shift  \nPress the button",
                 {{K::heading, {str("Opening a shift")}}}},
        BodyCase{"heading then text",
                 "## Title\n\nSome text\nmore",
                 {{K::heading, {str("Title")}}, {K::paragraph, {str("Some text more")}}}},
        BodyCase{"numbered list",
                 "1. One\n2. Two\n10.\tTen",
                 {{K::numbered, {str("1. One"), str("2. Two"), str("10.\tTen")}}}},
        BodyCase{"a decimal is no item", "1.5 litres", {{K::paragraph, {str("1.5 litres")}}}},
        BodyCase{"bullets", "- a\n- b", {{K::bulleted, {str("• a"), str("• b")}}}},
        BodyCase{"a mixed list is a paragraph", "- a\nb", {{K::paragraph, {str("- a b")}}}},
        BodyCase{"warning twice keeps the second marker",
                 "!> Careful\n!> again",
                 {{K::warning, {str("Careful !> again")}}}},
        BodyCase{"note", "> Tip\nhere", {{K::note, {str("Tip here")}}}},
        BodyCase{"blank lines of blanks separate",
                 "a\n   \n\n  b\n  c",
                 {{K::paragraph, {str("a")}}, {K::paragraph, {str("b   c")}}}},
        BodyCase{"carriage returns end lines",
                 "## Head\r\n\r\n- x\r\n- y\r\n\r\ntext\r\nmore\r\n",
                 {{K::heading, {str("Head")}},
                  {K::bulleted, {str("• x"), str("• y")}},
                  {K::paragraph, {str("text more")}}}},
        BodyCase{"markers count only at a block's start",
                 "text\n## not a heading",
                 {{K::paragraph, {str("text ## not a heading")}}}}),
    [](const testing::TestParamInfo<BodyCase> &info) {
        // GoogleTest takes only letters, digits and underscores in a name, so "a decimal is no
        // item" becomes a_decimal_is_no_item. Names must still differ after this. The cast matters
        // because isalnum is undefined for negative characters.
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct LineCase
{
    const char *line;
    QList<HelpRun> runs;
};

// Plain and bold runs have an empty target; only a link fills it.
HelpRun plain(const char *t)
{
    return {HelpRun::plain, str(t), {}};
}
HelpRun bold(const char *t)
{
    return {HelpRun::bold, str(t), {}};
}
HelpRun link(const char *t, const char *target)
{
    return {HelpRun::link, str(t), str(target)};
}

TEST(HelpMarkupLine, GivesPlainBoldAndLinkRunsLeftToRight)
{
    // Markup that is not complete stays as plain text, including an empty label, an empty target
    // and "****" with nothing inside. Five stars leave one between the two pairs, hence a bold
    // "*". Bold text is not scanned for links, and it does not reach across a carriage return. A
    // link's target runs to the first closing bracket, so "[a](b](c)" gives "b](c".
    const LineCase cases[] = {
        {"", {}},
        {"plain text", {plain("plain text")}},
        {"Press **Pay** then see [the drawer](cash-drawer).",
         {plain("Press "),
          bold("Pay"),
          plain(" then see "),
          link("the drawer", "cash-drawer"),
          plain(".")}},
        {"**a** and **b**", {bold("a"), plain(" and "), bold("b")}},
        {"**[x](y)**", {bold("[x](y)")}},
        {"unclosed **bold", {plain("unclosed **bold")}},
        {"****", {plain("****")}},
        {"*****", {bold("*")}},
        {"[x](", {plain("[x](")}},
        {"[x]()", {plain("[x]()")}},
        {"[](y)", {plain("[](y)")}},
        {"[a [b]](c)", {link("a [b]", "c")}},
        {"[a](b](c)", {link("a", "b](c")}},
        // The label is the shortest text up to a "](": here the whole "a]x(b) [c".
        {"[a]x(b) [c](d)", {link("a]x(b) [c", "d")}},
        {"[a] (b) [c](d)", {link("a] (b) [c", "d")}},
        {"**a\rb**", {plain("**a\rb**")}},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(helpTextLine(str(c.line)), c.runs) << c.line;
}

TEST(HelpMarkupSlug, FindsTheFirstArticleWithTheExactSlug)
{
    // The slug "open" occurs twice to show which one wins. "Close" stands last, so finding it
    // means getting past the number, the string and the articles that are no list.
    const auto collections = json::parse(R"([
        {"title": "A", "articles": [{"slug": "open", "title": "first"}, 5]},
        "not a collection",
        {"title": "B", "articles": "none"},
        {"title": "C", "articles": [{"slug": "open", "title": "second"},
                                    {"slug": "Close", "title": "third"}]}
    ])")
                                 .as_array();
    const auto found = helpFindBySlug(collections, u"open");
    ASSERT_TRUE(found);
    EXPECT_EQ(json::qstr(found->at("title").as_string()), str("first"));
    EXPECT_TRUE(helpFindBySlug(collections, u"Close"));
    // Slugs are compared with their case: "Close" is found, "close" is not.
    EXPECT_FALSE(helpFindBySlug(collections, u"close"));
    EXPECT_FALSE(helpFindBySlug(collections, u"https://example.invalid"));
}

// Bodies built to make a backtracking scanner take quadratic time, and random or cut-off ones:
// every one is read without a crash, and a scan that backtracks runs into the suite's time-out.
TEST(HelpMarkupHostile, HostileAndRandomBodiesAreReadInBoundedTime)
{
    // The first body has to stay first: the check at the end expects it to be the one made of
    // opening brackets only.
    QList<QString> bodies = {QString(100'000, u'['),
                             QString(100'000, u'*'),
                             QString(50'000, u'[') + QString(50'000, u'('),
                             QStringLiteral("**[").repeated(33'000),
                             QStringLiteral("\n \n").repeated(30'000),
                             QStringLiteral("1. ").repeated(30'000)};
    const QString sample
        = str("## Head\n\n1. a **b** [c](d)\n- e\n\n!> f\n> g\r\n\r\ntext [x](y) **z**");
    // The seed is fixed, so every run reads the same bodies and a failure can be repeated.
    QRandomGenerator random(72);
    const QString alphabet = str("*[]()#!>-1. \n\r\tab•");
    for (int i = 0; i < 300; ++i) {
        // The bound is exclusive, so the + 1 lets the cut fall anywhere from the empty text to the
        // whole sample.
        bodies << sample.left(random.bounded(sample.size() + 1));
        QString noise;
        // From 0 to 399 characters, drawn only from markup signs, blanks, line ends and a few
        // letters, so that markers meet often.
        const int length = random.bounded(400);
        for (int j = 0; j < length; ++j)
            noise += alphabet[random.bounded(alphabet.size())];
        bodies << noise;
    }
    // Each body goes through the path of an article, blocks first and then their lines. It is then
    // read once more as a single line, so the long ones also reach the line scanner without being
    // split or trimmed.
    for (const QString &body : bodies) {
        for (const HelpBlock &block : helpRenderBody(body))
            for (const QString &line : block.lines)
                helpTextLine(line);
        helpTextLine(body);
    }
    // All 100,000 brackets must come back as one plain run, not as a run for each failed link.
    const QList<HelpRun> brackets{HelpRun{HelpRun::plain, bodies[0], {}}};
    EXPECT_EQ(helpTextLine(bodies[0]), brackets);
}

} // namespace
