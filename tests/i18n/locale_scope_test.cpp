// The locale scope: which language a view reads, how a change reaches the views below the scope,
// the text direction, and names that come in several languages.

#include "locale_scope.h"
#include "text_direction.h"

#include "i18n.h"
#include "i18n/sample_l10n.h"
#include "printers.h"
#include "test_support.h"

#include <QEvent>
#include <QSignalSpy>
#include <QWidget>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace tovu;

namespace {

// Counts the language changes it is told of, as a screen that rebuilds its texts would.
class CountingWidget final : public QWidget
{
public:
    using QWidget::QWidget;
    int rebuilds = 0;

protected:
    void changeEvent(QEvent *e) override
    {
        // Other state changes, such as a font or palette change, arrive through the same handler
        // and must not be counted. The event is then passed on, so QWidget still does its own
        // handling.
        if (e->type() == QEvent::LanguageChange)
            ++rebuilds;
        QWidget::changeEvent(e);
    }
};

// root (scope) -> screen -> label; the controller belongs to the root, as in the program.
struct ViewTree
{
    ViewTree()
    {
        // The controller has to exist before the scope that points to it. The objects made here
        // hang below root and are deleted with it, so the pointers in this struct own nothing.
        controller = new LocaleController(&root);
        scope = new LocaleScope(controller, &root);
        screen = new CountingWidget(&root);
        label = new CountingWidget(screen);
    }
    CountingWidget root;
    LocaleController *controller;
    LocaleScope *scope;
    CountingWidget *screen;
    CountingWidget *label;
};

void setLocale(LocaleController *c, const char *code)
{
    // Waits until the change has completed, so a test can read the new language on its next line.
    // The widgets' rebuild is a separate, later step.
    test::await(c->setLocale(QString::fromLatin1(code)));
}

} // namespace

TEST(LocaleScope, ViewsReadTheNearestScopeAndRussianOutsideEveryScope)
{
    test::FakePlugins plugins;
    ViewTree tree;
    setLocale(tree.controller, "fr");
    EXPECT_EQ(LocaleScope::of(tree.label), tree.controller);
    EXPECT_EQ(LocaleScope::of(&tree.root), tree.controller);
    // Addresses are compared, not contents: a lookup through a view must return the very record
    // that the lookup by code returns, not a copy of it.
    EXPECT_EQ(&sampleL(tree.label), &sampleL(QStringLiteral("fr")));
    EXPECT_EQ(sampleL(tree.label).guestN, QStringLiteral("Convive {n}"));
    EXPECT_EQ(&generalL(tree.label), &generalL(QStringLiteral("fr")));
    EXPECT_EQ(&customerDisplayL(tree.label), &customerDisplayStringsFor(QStringLiteral("fr")));

    // a nested scope wins below it
    LocaleController inner;
    // The inner controller is declared before panel, so panel and the scope attached to it are
    // destroyed first and the scope does not outlive what it points to.
    setLocale(&inner, "en");
    CountingWidget panel(tree.screen);
    new LocaleScope(&inner, &panel);
    CountingWidget field(&panel);
    EXPECT_EQ(sampleL(&field).guestN, QStringLiteral("Guest {n}"));
    EXPECT_EQ(sampleL(tree.label).guestN, QStringLiteral("Convive {n}"));

    // outside every scope: the fixed Russian fallback
    QWidget orphan;
    QObject plain;
    // The three cases are a widget without a parent, an object that is no widget, and a null
    // pointer. The casts give the list a single element type.
    for (const QObject *outside : {static_cast<const QObject *>(&orphan),
                                   static_cast<const QObject *>(&plain),
                                   static_cast<const QObject *>(nullptr)}) {
        EXPECT_EQ(LocaleScope::of(outside), LocaleScope::fallback());
        EXPECT_EQ(sampleL(outside).guestN, QStringLiteral("Гость {n}"));
        EXPECT_EQ(&generalL(outside), &generalL(QStringLiteral("ru")));
    }

    // a widget moved under the scope reads its language from then on
    orphan.setParent(tree.screen);
    EXPECT_EQ(sampleL(&orphan).guestN, QStringLiteral("Convive {n}"));
    orphan.setParent(nullptr);
}

TEST(LocaleScope, AScopeHoldingNoControllerOrGoneGivesTheFallback)
{
    test::FakePlugins plugins;
    ViewTree tree;
    setLocale(tree.controller, "vi");

    CountingWidget panel(tree.screen);
    // The search upwards stops at the nearest scope even when that scope holds nothing. Deleting
    // the scope is different: the search then passes panel and reaches the one on root.
    auto *empty = new LocaleScope(nullptr, &panel);
    CountingWidget field(&panel);
    EXPECT_EQ(LocaleScope::of(&field), LocaleScope::fallback()); // not the outer scope
    empty->setController(tree.controller);
    EXPECT_EQ(LocaleScope::of(&field), tree.controller);
    delete empty;
    EXPECT_EQ(LocaleScope::of(&field), tree.controller); // the outer scope again

    {
        // The controller dies at the end of this block while the scope still refers to it. The
        // scope must then act as if it held none, rather than hand out a dangling pointer.
        LocaleController shortLived;
        tree.scope->setController(&shortLived);
        EXPECT_EQ(LocaleScope::of(tree.label), &shortLived);
    }
    EXPECT_EQ(LocaleScope::of(tree.label), LocaleScope::fallback());
    delete tree.scope;
    EXPECT_EQ(LocaleScope::of(tree.label), LocaleScope::fallback());
}

TEST(LocaleScope, TheFallbackStaysRussianAndIsNeverStored)
{
    test::FakePlugins plugins;
    // French is stored before load() is called, so a fallback that did read the preference would
    // turn French here and fail the checks below.
    plugins.preferences->setString(QString::fromLatin1(LocalePreferenceKey), QStringLiteral("fr"));
    LocaleController *fallback = LocaleScope::fallback();
    QSignalSpy changed(fallback, &LocaleController::changed);
    test::await(fallback->load());
    // On an ordinary controller this call would change the language, emit changed and store "en".
    // Here the code, the signal count and the stored "fr" each have to stay as they were.
    setLocale(fallback, "en");
    EXPECT_EQ(fallback->code(), u"ru");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(plugins.preferences->getString(QString::fromLatin1(LocalePreferenceKey)),
              QStringLiteral("fr"));
    // Repeated calls give one shared object, which other tests use too, so a language that stuck
    // to it would leak into them.
    EXPECT_EQ(LocaleScope::fallback(), fallback);
}

TEST(LocaleScope, AChangeRebuildsEveryViewBelowTheScopeInTheNextPass)
{
    test::FakePlugins plugins;
    ViewTree tree;
    CountingWidget outside;
    QSignalSpy scopeChanged(tree.scope, &LocaleScope::changed);

    setLocale(tree.controller, "uz");
    // The scope's own signal fires with each change, whereas the views are told later. That delay
    // lets the two changes here, to "uz" and then "en", end in one rebuild that already reads
    // English.
    EXPECT_EQ(scopeChanged.count(), 1); // at once
    EXPECT_EQ(tree.label->rebuilds, 0); // the views rebuild in the next pass
    setLocale(tree.controller, "en");   // a second change before it: still one rebuild
    ASSERT_TRUE(test::waitUntil([&] { return tree.label->rebuilds > 0; }));
    // waitUntil returns at the first rebuild. Running the event loop once more gives a surplus
    // second rebuild the chance to arrive, so that the count of 1 below means something.
    QCoreApplication::processEvents();
    // The label lies two levels below root. If it were told once by root and again through screen,
    // its count would be 2.
    for (const CountingWidget *w : {&tree.root, tree.screen, tree.label})
        EXPECT_EQ(w->rebuilds, 1);
    EXPECT_EQ(outside.rebuilds, 0);
    EXPECT_EQ(sampleL(tree.label).guestN, QStringLiteral("Guest {n}"));

    // "en" is already the current language and "xx" is not a known one, so the controller keeps
    // English and the count stays at 1.
    setLocale(tree.controller, "en"); // no change, no rebuild
    setLocale(tree.controller, "xx");
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.label->rebuilds, 1);

    // pointing the scope at another controller with another language rebuilds too
    LocaleController other;
    // A new controller starts in Russian, so swapping it in changes the language from English
    // without any setLocale call, and the label's count goes from 1 to 2.
    tree.scope->setController(&other);
    ASSERT_TRUE(test::waitUntil([&] { return tree.label->rebuilds == 2; }));
    EXPECT_EQ(sampleL(tree.label).guestN, QStringLiteral("Гость {n}"));
}

TEST(LocaleScope, ArabicTurnsTheWholeViewTreeRightToLeftAtOnce)
{
    test::FakePlugins plugins;
    ViewTree tree;
    followTextDirection(&tree.root, tree.controller);
    EXPECT_EQ(tree.label->layoutDirection(), Qt::LeftToRight);

    setLocale(tree.controller, "ar");
    // The direction is read straight after the change, without waiting for the later pass that
    // rebuilds texts.
    for (const QWidget *w : {static_cast<QWidget *>(&tree.root),
                             static_cast<QWidget *>(tree.screen),
                             static_cast<QWidget *>(tree.label)})
        EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(tree.label->isRightToLeft());
    EXPECT_EQ(plugins.preferences->getString(QString::fromLatin1(LocalePreferenceKey)),
              QStringLiteral("ar"));
    CountingWidget later(tree.label); // a view built afterwards follows too
    // The new widget sets no direction of its own, so Qt gives it its parent's. For the same
    // reason it turns back together with the label when French is chosen below.
    EXPECT_EQ(later.layoutDirection(), Qt::RightToLeft);

    setLocale(tree.controller, "fr");
    EXPECT_EQ(tree.label->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(later.layoutDirection(), Qt::LeftToRight);
}

TEST(FloorName, PicksTheCurrentLanguageThenRussianThenTheFirstEntry)
{
    test::FakePlugins plugins;
    ViewTree tree;
    const auto name = [&](const char *code, const char *json) {
        // The language is switched before each read, since floorName takes it from the view. That
        // makes the rows independent of the order they stand in.
        setLocale(tree.controller, code);
        return floorName(tree.label, boost::json::parse(json));
    };
    // "es" has no entry and gets the Russian one; "ar" finds neither its own nor Russian and takes
    // the first. With "uz" before "en", Turkish gets "Osh", so first means the order in the text,
    // not the alphabet. A null entry counts as absent, and a value that is no object is turned
    // into text, with null and {} giving an empty string.
    const struct
    {
        const char *code;
        const char *value;
        QString expected;
    } cases[] = {
        {"en", R"({"ru": "Плов", "en": "Pilaf"})", QStringLiteral("Pilaf")},
        {"es", R"({"ru": "Плов", "en": "Pilaf"})", QStringLiteral("Плов")},
        {"ru", R"({"ru": "Плов", "en": "Pilaf"})", QStringLiteral("Плов")},
        {"en", R"({"en": "Pilaf"})", QStringLiteral("Pilaf")},
        {"ru", R"({"en": "Pilaf"})", QStringLiteral("Pilaf")},
        {"ar", R"({"en": "Pilaf"})", QStringLiteral("Pilaf")},
        {"tr", R"({"uz": "Osh", "en": "Pilaf"})", QStringLiteral("Osh")},
        {"en", R"({"en": null, "ru": "Плов"})", QStringLiteral("Плов")},
        {"uz", R"({"uz": 7})", QStringLiteral("7")},
        {"en", R"("Plov")", QStringLiteral("Plov")},
        {"en", R"(12)", QStringLiteral("12")},
        {"en", R"(1.5)", QStringLiteral("1.5")},
        {"en", R"(true)", QStringLiteral("true")},
        {"en", R"(null)", QString()},
        {"en", R"({})", QString()},
        {"en", R"(["Plov"])", QStringLiteral("[\"Plov\"]")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(name(c.code, c.value), c.expected) << c.code << " " << c.value;

    // A widget outside every scope reads as Russian, so "ru" wins here although "en" stands first
    // in the object.
    QWidget outside;
    EXPECT_EQ(floorName(&outside, boost::json::parse(R"({"en": "Pilaf", "ru": "Плов"})")),
              QStringLiteral("Плов"));
}
