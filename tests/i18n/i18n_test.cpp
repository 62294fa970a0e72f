// The language controller: the starting language, switching and storing it, and the helpers
// screens use with their texts (placeholders, the general and customer-display records by code).

#include "i18n.h"

#include "api_base.h"
#include "printers.h"
#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

using namespace tovu;

namespace {

// The preference the chosen language is stored under; the tests read, write and remove it directly
// to see what the controller did.
const QString Key = QString::fromLatin1(LocalePreferenceKey);

// Restores the process-wide server base after each test.
class LocaleControllerTest : public ::testing::Test
{
protected:
    // setApiBase changes a value shared by the whole process, so without this the base picked by
    // one test would decide the starting language in the next.
    void TearDown() override { setApiBase(m_base); }

    static QString internationalTestBase()
    {
        // Both bases may be the same stand-in address in a test build; any other base counts as
        // international (it is only compared, never contacted).
        return internationalBase() != homeRegionBase() ? internationalBase()
                                                       : QStringLiteral("http://127.0.0.2:8781");
    }

    // Made anew with the fixture for each test, and its preferences are where the tests look for
    // the stored language.
    test::FakePlugins plugins;

private:
    // Read while the fixture is being built, before a test body can change the base, so TearDown
    // has the earlier value to put back.
    QString m_base = apiBase();
};

enum class Base { Home, International };

// A preference store whose reads or writes fail.
class FailingPreferenceStore final : public PreferenceStore
{
public:
    // Only getString heeds failReads and only setString heeds failWrites, since the language is
    // stored as a string. contains() goes on working, which lets a test ask after a failed write
    // whether anything was stored.
    bool failReads = false;
    bool failWrites = false;
    bool contains(const QString &key) const override { return m_inner.contains(key); }
    std::optional<QString> getString(const QString &key) const override
    {
        if (failReads)
            throw std::runtime_error("preferences unreadable");
        return m_inner.getString(key);
    }
    std::optional<qint64> getInt(const QString &key) const override { return m_inner.getInt(key); }
    std::optional<double> getDouble(const QString &key) const override
    {
        return m_inner.getDouble(key);
    }
    std::optional<bool> getBool(const QString &key) const override { return m_inner.getBool(key); }
    std::optional<QStringList> getStringList(const QString &key) const override
    {
        return m_inner.getStringList(key);
    }
    void setString(const QString &key, const QString &value) override
    {
        // Thrown before the inner store is touched, so a failed write leaves no trace in it.
        if (failWrites)
            throw std::runtime_error("disk full");
        m_inner.setString(key, value);
    }
    void setInt(const QString &key, qint64 value) override { m_inner.setInt(key, value); }
    void setDouble(const QString &key, double value) override { m_inner.setDouble(key, value); }
    void setBool(const QString &key, bool value) override { m_inner.setBool(key, value); }
    void setStringList(const QString &key, const QStringList &value) override
    {
        m_inner.setStringList(key, value);
    }
    void remove(const QString &key) override { m_inner.remove(key); }
    QStringList keys() const override { return m_inner.keys(); }
    void flush() override {}

private:
    test::MemoryPreferenceStore m_inner;
};

// A registry with only the failing store, current while it lives.
struct FailingPlugins
{
    FailingPlugins()
    {
        // The raw pointer is taken before the store is moved into the registry, which then owns
        // it; it is valid as long as the registry is.
        auto s = std::make_unique<FailingPreferenceStore>();
        store = s.get();
        registry.registerPlugin(std::move(s));
        PlatformPlugins::setCurrent(&registry);
    }
    // Runs before the registry member is destroyed, so the current registry is switched back while
    // this one still exists.
    ~FailingPlugins() { PlatformPlugins::setCurrent(previous); }
    // Member initialisers run before the constructor's body, so this holds the registry that was
    // current before setCurrent replaced it.
    PlatformPlugins *previous = PlatformPlugins::current();
    PlatformPlugins registry;
    FailingPreferenceStore *store;
};

} // namespace

// A stored code wins if it is exactly one of the ten. Otherwise the home base gives Uzbek for an
// Uzbek system and Russian for the other systems tried, while the international base takes the
// system's language if it is one of the ten and English if not: pt_BR gives pt, de_DE gives en.
TEST_F(LocaleControllerTest, LoadChoosesTheStartingLanguage)
{
    const struct
    {
        const char *what;
        std::optional<QString> stored;
        Base base;
        QString system;
        QString expected;
    } cases[] = {
        {"stored French wins on the home base",
         QStringLiteral("fr"),
         Base::Home,
         QStringLiteral("uz_UZ"),
         QStringLiteral("fr")},
        {"stored French wins on the international base",
         QStringLiteral("fr"),
         Base::International,
         QStringLiteral("de_DE"),
         QStringLiteral("fr")},
        {"home base, English system",
         std::nullopt,
         Base::Home,
         QStringLiteral("en_US"),
         QStringLiteral("ru")},
        {"home base, Uzbek system",
         std::nullopt,
         Base::Home,
         QStringLiteral("uz_UZ"),
         QStringLiteral("uz")},
        {"home base, Uzbek system with a script",
         std::nullopt,
         Base::Home,
         QStringLiteral("uz_Latn_UZ"),
         QStringLiteral("uz")},
        {"home base, French system",
         std::nullopt,
         Base::Home,
         QStringLiteral("fr_FR"),
         QStringLiteral("ru")},
        {"international base, German system",
         std::nullopt,
         Base::International,
         QStringLiteral("de_DE"),
         QStringLiteral("en")},
        {"international base, Portuguese system",
         std::nullopt,
         Base::International,
         QStringLiteral("pt_BR"),
         QStringLiteral("pt")},
        {"international base, withdrawn code in",
         std::nullopt,
         Base::International,
         QStringLiteral("in"),
         QStringLiteral("id")},
        {"international base, withdrawn code in with a region",
         std::nullopt,
         Base::International,
         QStringLiteral("in_ID"),
         QStringLiteral("id")},
        {"international base, Arabic system",
         std::nullopt,
         Base::International,
         QStringLiteral("ar_SA"),
         QStringLiteral("ar")},
        {"international base, C locale",
         std::nullopt,
         Base::International,
         QStringLiteral("C"),
         QStringLiteral("en")},
        {"international base, Russian system",
         std::nullopt,
         Base::International,
         QStringLiteral("ru_RU"),
         QStringLiteral("ru")},
        {"stored German counts as nothing stored (international)",
         QStringLiteral("de"),
         Base::International,
         QStringLiteral("pt_PT"),
         QStringLiteral("pt")},
        {"stored German counts as nothing stored (home)",
         QStringLiteral("de"),
         Base::Home,
         QStringLiteral("en_US"),
         QStringLiteral("ru")},
        {"a stored code in another case is not one of the ten",
         QStringLiteral("FR"),
         Base::International,
         QStringLiteral("es_ES"),
         QStringLiteral("es")},
        {"a stored empty text",
         QString(),
         Base::Home,
         QStringLiteral("uz_UZ"),
         QStringLiteral("uz")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one store, so what the case before it stored has to go first.
        plugins.preferences->remove(Key);
        // An optional holding an empty QString still counts as a value, so the last case does
        // write to the store, unlike those with nullopt.
        if (c.stored)
            plugins.preferences->setString(Key, *c.stored);
        setApiBase(c.base == Base::Home ? homeRegionBase() : internationalTestBase());

        // The system language comes from a function passed in, so the result does not depend on
        // the machine the test runs on.
        LocaleController controller([&] { return c.system; });
        QSignalSpy changed(&controller, &LocaleController::changed);
        test::await(controller.load());
        EXPECT_EQ(controller.code(), c.expected);
        // A controller starts out in Russian, so loading Russian changes nothing and sends no
        // signal; another result sends exactly one.
        EXPECT_EQ(changed.count(), c.expected == u"ru" ? 0 : 1);
        // load never writes: what was stored (or nothing) is still there
        EXPECT_EQ(plugins.preferences->getString(Key), c.stored);
    }
}

TEST_F(LocaleControllerTest, DefaultIsWorkedOutAfreshAtEveryStartUntilAChoiceIsStored)
{
    setApiBase(internationalTestBase());
    QString system = QStringLiteral("en_GB");
    // Each call stands for a new start of the program, with a fresh controller on the same
    // preferences. system is captured by reference, so changing it between calls changes what the
    // next start sees.
    const auto start = [&] {
        LocaleController controller([&] { return system; });
        test::await(controller.load());
        return controller.code();
    };
    EXPECT_EQ(start(), u"en");
    // The default that was worked out is not stored. If it were, the next start would still give
    // en although the system is now Vietnamese.
    EXPECT_FALSE(plugins.preferences->contains(Key));
    system = QStringLiteral("vi_VN");
    EXPECT_EQ(start(), u"vi");

    LocaleController chooser([&] { return system; });
    test::await(chooser.setLocale(QStringLiteral("tr")));
    system = QStringLiteral("fr_FR");
    setApiBase(homeRegionBase());
    // The stored tr holds although both the system and the base have changed; without it a French
    // system on the home base would give ru.
    EXPECT_EQ(start(), u"tr");
}

TEST_F(LocaleControllerTest, LoadThatCannotReadTheStoreFailsAndKeepsRussian)
{
    // Becomes the current registry in place of the fixture's until the end of the test, so the
    // controller meets the store that throws.
    FailingPlugins failing;
    failing.store->failReads = true;
    setApiBase(internationalTestBase());
    LocaleController controller([] { return QStringLiteral("fr_FR"); });
    QSignalSpy changed(&controller, &LocaleController::changed);
    // A failed read must reach the caller and not pass for "nothing stored", which on this base
    // with a French system would have switched to fr.
    EXPECT_THROW(test::await(controller.load()), std::runtime_error);
    EXPECT_EQ(controller.code(), u"ru");
    EXPECT_EQ(changed.count(), 0);

    PlatformPlugins none;
    PlatformPlugins::setCurrent(&none); // no store registered at all
    // The same controller is loaded again, now with an empty registry: that fails the same way and
    // leaves the language alone.
    EXPECT_THROW(test::await(controller.load()), std::runtime_error);
    EXPECT_EQ(controller.code(), u"ru");
}

TEST_F(LocaleControllerTest, SetLocaleSwitchesNotifiesThenStores)
{
    LocaleController controller([] { return QStringLiteral("en_US"); });
    // Starts with a text that no listener would read. Were the signal never sent, the comparison
    // with nullopt below would fail instead of passing by chance.
    std::optional<QString> storedWhenNotified = QStringLiteral("<not notified>");
    int notified = 0;
    QObject::connect(&controller, &LocaleController::changed, [&] {
        ++notified;
        // Reads the store from inside the signal, which is what shows the order: at that moment
        // the code has changed but nothing has been written.
        storedWhenNotified = plugins.preferences->getString(Key);
    });

    test::await(controller.setLocale(QStringLiteral("ar")));
    EXPECT_EQ(controller.code(), u"ar");
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(storedWhenNotified, std::nullopt); // listeners hear of it before the write
    EXPECT_EQ(plugins.preferences->getString(Key), QStringLiteral("ar"));
    // Compares addresses: t() must hand out the very record that generalL() gives for the code,
    // not an equal copy.
    EXPECT_EQ(&controller.t(), &generalL(QStringLiteral("ar")));
}

TEST_F(LocaleControllerTest, SetLocaleIgnoresTheCurrentCodeAndCodesOutsideTheTen)
{
    LocaleController controller;
    QSignalSpy changed(&controller, &LocaleController::changed);
    // ru is the code already in use. The others are not among the ten as written: setLocale does
    // not change case, cut off a region or trim a space, so "EN", "en_US" and " fr" are ignored
    // like "de".
    for (const QString &code : {QStringLiteral("ru"),
                                QStringLiteral("de"),
                                QStringLiteral("EN"),
                                QStringLiteral("en_US"),
                                QString(),
                                QStringLiteral(" fr")}) {
        SCOPED_TRACE(code.toStdString());
        test::await(controller.setLocale(code));
        EXPECT_EQ(controller.code(), u"ru");
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(plugins.preferences->contains(Key)); // nothing written
    }

    test::await(controller.setLocale(QStringLiteral("es")));
    // With the key removed, a second write would be visible because it would bring the key back.
    // The count of one below is from the first switch to es.
    plugins.preferences->remove(Key);
    test::await(controller.setLocale(QStringLiteral("es")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(plugins.preferences->contains(Key)); // the same code again writes nothing
}

TEST_F(LocaleControllerTest, SetLocaleThatCannotStoreStillSwitchesForThisRun)
{
    FailingPlugins failing;
    failing.store->failWrites = true;
    LocaleController controller;
    QSignalSpy changed(&controller, &LocaleController::changed);
    // Unlike load(), which passes a read error on, setLocale keeps a write error to itself: the
    // switch and its signal come first and stay in force, and only the stored choice is lost.
    EXPECT_NO_THROW(test::await(controller.setLocale(QStringLiteral("id"))));
    EXPECT_EQ(controller.code(), u"id");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(failing.store->contains(Key));
}

TEST(Languages, TheTenInTheirOrderWithNamesAndDirection)
{
    const QStringList codes{QStringLiteral("ru"),
                            QStringLiteral("uz"),
                            QStringLiteral("en"),
                            QStringLiteral("es"),
                            QStringLiteral("pt"),
                            QStringLiteral("tr"),
                            QStringLiteral("ar"),
                            QStringLiteral("id"),
                            QStringLiteral("vi"),
                            QStringLiteral("fr")};
    const QStringList names{QStringLiteral("Русский"),
                            QStringLiteral("O'zbekcha"),
                            QStringLiteral("English"),
                            QStringLiteral("Español"),
                            QStringLiteral("Português"),
                            QStringLiteral("Türkçe"),
                            QStringLiteral("العربية"),
                            QStringLiteral("Bahasa Indonesia"),
                            QStringLiteral("Tiếng Việt"),
                            QStringLiteral("Français")};
    // An ASSERT, because the loop below indexes languages() by the expected codes and would run
    // past the end of a shorter list.
    ASSERT_EQ(languages().size(), std::size_t(codes.size()));
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const Language &l = languages()[std::size_t(i)];
        EXPECT_EQ(QString(l.code), codes.at(i));
        EXPECT_EQ(l.name, names.at(i));
        EXPECT_EQ(l.rightToLeft, codes.at(i) == u"ar");
        EXPECT_EQ(isRightToLeft(codes.at(i)), codes.at(i) == u"ar");
        EXPECT_EQ(layoutDirectionFor(codes.at(i)),
                  codes.at(i) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_TRUE(isSupportedLanguage(codes.at(i)));
        // The index must equal the position in languages(), so a change of order in one has to be
        // made in the other as well.
        EXPECT_EQ(l10n::languageIndex(codes.at(i)), i);
    }
    // Hebrew is written right to left but is not one of the ten, so the answer is still false.
    // "ar_SA" is refused too: these helpers want a bare code, and reducing a platform name is left
    // to canonicalLanguageCode.
    for (const QString &other : {QStringLiteral("de"),
                                 QStringLiteral("AR"),
                                 QStringLiteral("he"),
                                 QStringLiteral("ar_SA"),
                                 QString()}) {
        EXPECT_FALSE(isSupportedLanguage(other)) << other.toStdString();
        EXPECT_FALSE(isRightToLeft(other)) << other.toStdString();
    }
}

// The name is cut at the first of _, -, . or @ and put in lower case, then the withdrawn codes are
// replaced: in_ID becomes in and then id. Whether the language is supported is not asked, so iw_IL
// gives he and C gives c.
TEST(Languages, PlatformNamesAreReducedToTheirCurrentLanguageCode)
{
    const struct
    {
        QString name;
        QString code;
    } cases[] = {
        {QStringLiteral("en_US"), QStringLiteral("en")},
        {QStringLiteral("pt-BR"), QStringLiteral("pt")},
        {QStringLiteral("UZ"), QStringLiteral("uz")},
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("in_ID"), QStringLiteral("id")},
        {QStringLiteral("iw_IL"), QStringLiteral("he")},
        {QStringLiteral("fr_FR.UTF-8"), QStringLiteral("fr")},
        {QStringLiteral("sr@latin"), QStringLiteral("sr")},
        {QStringLiteral("C"), QStringLiteral("c")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalLanguageCode(c.name), c.code) << c.name.toStdString();
}

// Entries are applied in their order, each to the whole text as it then stands, including values
// put in earlier. With a = "{b}" before b = "x", "{a} and {b}" becomes "{b} and {b}" and then "x
// and x"; with b first, the "{b}" brought in by a stays.
TEST(Fmt, FillsPlaceholdersEntryByEntry)
{
    const auto v = [](const char *name, const char *value) {
        return std::pair{QString::fromUtf8(name), QString::fromUtf8(value)};
    };
    const struct
    {
        const char *text;
        TextMap values;
        const char *expected;
    } cases[] = {
        {"Guest {n}", {v("n", "3")}, "Guest 3"},
        {"Guest {n}", {}, "Guest {n}"},
        {"{n} of {n}", {v("n", "2")}, "2 of 2"},
        {"{n}{n}", {v("n", "3")}, "33"},
        {"{a} and {b}", {v("a", "{b}"), v("b", "x")}, "x and x"},
        {"{b} and {a}", {v("b", "1"), v("a", "{b}")}, "1 and {b}"},
        {"Скидка {pct}%", {v("pct", "10")}, "Скидка 10%"},
        {"{date} tarihli {number} no. fatura",
         {v("number", "17"), v("date", "01.02.2025")},
         "01.02.2025 tarihli 17 no. fatura"},
        {"{ n } {N} {n", {v("n", "1")}, "{ n } {N} {n"},
        {"Sum {sum}", {v("sum", "\\1 $& %1")}, "Sum \\1 $& %1"},
        {"Guest {n}", {v("m", "1")}, "Guest {n}"},
        {"", {v("n", "1")}, ""},
    };
    // A placeholder matches only in its exact spelling, so "{ n }", "{N}" and an unclosed "{n"
    // stay as they are, and so does a name without a value. Values go in literally: "\\1", "$&"
    // and "%1" have no special meaning.
    for (const auto &c : cases)
        EXPECT_EQ(fmt(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected))
            << c.text;
}

// Russian goes by the last digits: 21 and 101 take one and 24 takes few, but 11, 12, 14 and 111
// take many because of their last two. Portuguese and French count 0 as one, English does not. For
// uz, tr, ar, vi and id the tested counts take many, even 1.
TEST(PluralForm, EachLanguageCountsByItsOwnRule)
{
    const QString one = QStringLiteral("one"), few = QStringLiteral("few"),
                  many = QStringLiteral("many");
    const struct
    {
        const char *code;
        qint64 n;
        // Refers to one of the three strings above, which therefore have to be declared before the
        // table and outlive it.
        const QString &form;
    } cases[] = {
        {"ru", 1, one},   {"ru", 21, one},
        {"ru", 11, many}, {"ru", 2, few},
        {"ru", 24, few},  {"ru", 12, many},
        {"ru", 14, many}, {"ru", 5, many},
        {"ru", 0, many},  {"ru", 111, many},
        {"ru", 101, one}, {"ru", -1, one},
        {"en", 1, one},   {"en", 21, many},
        {"en", 0, many},  {"en", 2, many},
        {"es", 1, one},   {"es", 3, many},
        {"pt", 0, one},   {"pt", 1, one},
        {"fr", 0, one},   {"fr", 2, many},
        {"uz", 1, many},  {"tr", 1, many},
        {"ar", 1, many},  {"vi", 2, many},
        {"id", 1, many},  {"ru", std::numeric_limits<qint64>::min(), many},
    };
    // The sign is ignored, so -1 counts as 1. The smallest qint64 has no positive counterpart in
    // its type, so a plain negation would overflow; its digits end in 08, which gives many.
    for (const auto &c : cases)
        EXPECT_EQ(pluralForm(QString::fromLatin1(c.code), c.n, one, few, many), c.form)
            << c.code << " " << c.n;
}

TEST(PluralForm, ARecordKnowsItsLanguage)
{
    // The record goes in by reference together with the lookup it came from, and the code that was
    // used to fetch it has to come back for all ten languages.
    for (const auto &language : languages())
        EXPECT_EQ(recordLanguage(generalL(QString(language.code)), &generalL),
                  QString(language.code));
}

TEST(RecordsByCode, GeneralAndCustomerDisplayRecordsFallBackToRussian)
{
    for (const auto &language : languages()) {
        const QString code(language.code);
        EXPECT_EQ(&customerDisplayStringsFor(code), &customerDisplayL(code));
        // Addresses are compared, so this holds only if Russian alone maps to the Russian record.
        // A language without a record of its own would fall back to it and fail here.
        EXPECT_EQ(&generalL(code) == &generalL(QStringLiteral("ru")), code == u"ru");
        EXPECT_EQ(&customerDisplayStringsFor(code)
                      == &customerDisplayStringsFor(QStringLiteral("ru")),
                  code == u"ru");
    }
    // Codes are matched exactly here as well: "EN" and "en_US" get the Russian record, not the
    // English one, so a caller has to reduce a platform name first.
    for (const QString &foreign :
         {QStringLiteral("de"), QStringLiteral("EN"), QString(), QStringLiteral("en_US")}) {
        EXPECT_EQ(&generalL(foreign), &generalL(QStringLiteral("ru")));
        EXPECT_EQ(&customerDisplayStringsFor(foreign), &customerDisplayL(QStringLiteral("ru")));
    }
}
