// Every screen built so far, reached the way a new user reaches it, switched ru → en → ar: after
// each switch no visible text of the previous language is left (labels, buttons, placeholders,
// tool tips, accessible names and the kit's painted texts).

#include "cabinet_screen.h"
#include "chip.h"
#include "i18n.h"
#include "kit_bar_button.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "kitchen_plan_screen.h"
#include "l10n_record.h"
#include "navigator.h"
#include "pending_screen_page.h"
#include "pixels.h"
#include "startup/startup_fixture.h"
#include "sync_views.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

using test::str;

// What a person can read on the window now, one entry per text with where it stands.
QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    const auto add = [&out](QWidget *w, const QString &text) {
        if (!text.trimmed().isEmpty())
            out << text + u"  ⟵ " + QString::fromLatin1(w->metaObject()->className()) + u'#'
                       + w->objectName();
    };
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, button->text());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            add(w, edit->placeholderText());
        else if (auto *text = qobject_cast<KitText *>(w))
            add(w, text->text());
        else if (auto *bar = qobject_cast<BarButton *>(w))
            add(w, bar->label());
        else if (auto *kit = qobject_cast<KitButton *>(w))
            add(w, kit->label());
        else if (auto *chip = qobject_cast<Chip *>(w))
            add(w, chip->label());
        add(w, w->toolTip());
        add(w, w->accessibleName());
    }
    return out;
}

QString textOf(const QString &entry)
{
    return entry.left(entry.indexOf(u"  ⟵ "));
}

// The English texts of every record that read otherwise in Arabic, as patterns (a placeholder
// stands for any text).
const QList<QRegularExpression> &englishOnly()
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        QSet<QString> seen;
        const int en = l10n::languageIndex(u"en"), ar = l10n::languageIndex(u"ar");
        static const QRegularExpression placeholder(QStringLiteral("\\\\\\{[A-Za-z0-9_]+\\\\\\}"));
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
        for (const l10n::RecordInfo *record : l10n::records())
            for (int f = 0; f < record->fieldCount; ++f) {
                const QStringList english = record->value(en, f).texts;
                const QStringList arabic = record->value(ar, f).texts;
                for (int i = 0; i < english.size(); ++i) {
                    const QString text = english.at(i);
                    if (text == arabic.value(i) || seen.contains(text))
                        continue;
                    QString literal = text;
                    literal.remove(QRegularExpression(QStringLiteral("\\{[A-Za-z0-9_]+\\}")));
                    if (!latinWord.match(literal).hasMatch())
                        continue;
                    seen.insert(text);
                    QString pattern = QRegularExpression::escape(text);
                    pattern.replace(placeholder, QStringLiteral(".*"));
                    out << QRegularExpression(QStringLiteral("^(?:") + pattern
                                              + QStringLiteral(")$"));
                }
            }
        return out;
    }();
    return patterns;
}

QStringList leftOver(const QStringList &texts, const QString &language)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList out;
    for (const QString &entry : texts) {
        const QString text = textOf(entry);
        // The language switcher names each language in itself.
        if (entry.contains(u"LanguageSwitcher") || entry.contains(u"languageChip_"))
            continue;
        if (cyrillic.match(text).hasMatch()) {
            out << entry;
            continue;
        }
        if (language != u"ar")
            continue;
        for (const QString &line : text.split(u'\n'))
            for (const QRegularExpression &english : englishOnly())
                if (english.match(line.trimmed()).hasMatch()) {
                    out << entry;
                    break;
                }
    }
    out.removeDuplicates();
    return out;
}

class LanguageWalk : public test::StartupFlowOn<::testing::Test>
{
protected:
    void setLanguage(const char *code)
    {
        test::await(root->localeController()->setLocale(str(code)));
        // The scope tells the widgets in the next pass of the event loop, and what a screen builds
        // anew then is shown in the pass after: a few passes, however long each takes (a screen
        // rebuilt in the sanitizer build takes longer than the settling time below), then let
        // them settle.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
        test::waitUntil([] { return false; }, 60ms);
    }

    // Starts in Russian on what is shown now, then walks en and ar.
    void walk(const char *screen)
    {
        for (const char *code : {"en", "ar"}) {
            setLanguage(code);
            const QStringList texts = visibleTexts(root.get());
            EXPECT_FALSE(texts.isEmpty()) << screen;
            EXPECT_EQ(leftOver(texts, str(code)), QStringList())
                << screen << " after switching to " << code;
        }
        setLanguage("ru");
    }

    // Back to the page below; the page left is gone before the next lookup by name.
    void pop()
    {
        QPointer<QWidget> page = top();
        root->navigator()->pop();
        ASSERT_TRUE(test::waitUntil([&page] { return page.isNull(); }, 5s));
    }

    // The open sheet in the kit's look: every label and button shows light text on the dark card
    // (the platform's black text would show none), away from the card's edge.
    void expectSheetLook(const char *name)
    {
        QWidget *modal = root->navigator()->topModal();
        ASSERT_NE(modal, nullptr);
        test::waitUntil([] { return false; }, 60ms);
        const QImage image = root->grab().toImage();
        const QString path
            = test::artifactsDir() + QStringLiteral("/sheet_%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        QWidget *card = nullptr;
        for (QWidget *w : modal->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                card = w;
        ASSERT_NE(card, nullptr);
        const QRect cardArea(card->mapTo(root.get(), QPoint(0, 0)), card->size());
        int texts = 0;
        for (QWidget *w : card->findChildren<QWidget *>()) {
            const bool label
                = qobject_cast<QLabel *>(w) && !qobject_cast<QLabel *>(w)->text().isEmpty();
            const bool button = qobject_cast<QPushButton *>(w) != nullptr;
            if (!w->isVisible() || !(label || button))
                continue;
            // Only what shows: a long sheet scrolls the rest out of view.
            const QRect seen = w->visibleRegion().boundingRect();
            if (seen.height() < w->height())
                continue;
            ++texts;
            const QRect area(w->mapTo(root.get(), QPoint(0, 0)), w->size());
            EXPECT_GT(test::pixelsNear(image, qRgb(255, 255, 255), 60, area), 0)
                << name << ": no light text in " << w->objectName().toStdString();
            EXPECT_GE(area.left() - cardArea.left(), 12)
                << name << ": text against the edge in " << w->objectName().toStdString();
        }
        EXPECT_GT(texts, 0) << name;
    }

    void closeModal()
    {
        QWidget *modal = root->navigator()->topModal();
        ASSERT_NE(modal, nullptr);
        requestModalBack(modal->findChild<KitText *>(QStringLiteral("tovuModalTitle")));
        ASSERT_TRUE(test::waitUntil([this] { return !root->navigator()->topModal(); }, 5s));
    }

    void openDeviceMenuRow(int row)
    {
        click("deviceMenuButton");
        ASSERT_TRUE(test::waitUntil([this] { return root->navigator()->topModal(); }, 5s));
        if (row < 0)
            return;
        auto *button = root->navigator()->topModal()->findChild<QPushButton *>(
            QStringLiteral("deviceMenuRow%1").arg(row));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    void pinTo(const QString &pin, const char *page)
    {
        ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
        typePin(pin);
        ASSERT_TRUE(test::waitUntil([this, page] { return topIs(page); }, 20s)) << page;
        test::waitUntil([] { return false; }, 100ms);
    }
};

TEST_F(LanguageWalk, EveryScreenDropsThePreviousLanguage)
{
    ASSERT_NO_FATAL_FAILURE(startProgram("ru"));
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
    walk("welcome");
    click("welcomeOption0");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("authFormPage"); }, 5s));
    test::waitUntil([] { return false; }, 60ms);
    EXPECT_TRUE(root->grab().save(test::artifactsDir() + QStringLiteral("/device_sign_in.png")));
    walk("device sign-in");
    ASSERT_NO_FATAL_FAILURE(pop());
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 5s));
    click("welcomeOption2");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("authFormPage"); }, 5s));
    walk("registration");
    ASSERT_NO_FATAL_FAILURE(pop());
    click("welcomeOption1");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("pairingScreen"); }, 5s));
    walk("pairing");
    ASSERT_NO_FATAL_FAILURE(pop());

    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    walk("lock screen");
    // The clock ticks: the date keeps the language.
    setLanguage("en");
    test::waitUntil([] { return false; }, 1100ms);
    EXPECT_EQ(leftOver(visibleTexts(root.get()), str("en")), QStringList()) << "after a tick";
    setLanguage("ru");

    ASSERT_NO_FATAL_FAILURE(openDeviceMenuRow(-1));
    expectSheetLook("device_menu");
    walk("device menu");
    ASSERT_NO_FATAL_FAILURE(closeModal());
    ASSERT_NO_FATAL_FAILURE(openDeviceMenuRow(1));
    ASSERT_TRUE(test::waitUntil([this] { return root->navigator()->topModal(); }, 5s));
    expectSheetLook("device_settings");
    walk("device settings");
    ASSERT_NO_FATAL_FAILURE(closeModal());
    ASSERT_NO_FATAL_FAILURE(openDeviceMenuRow(4));
    ASSERT_TRUE(test::waitUntil([this] { return root->navigator()->topModal(); }, 5s));
    expectSheetLook("about");
    walk("about");
    ASSERT_NO_FATAL_FAILURE(closeModal());
    ASSERT_NO_FATAL_FAILURE(openDeviceMenuRow(0));
    ASSERT_TRUE(test::waitUntil([this] { return topIs("authFormPage"); }, 5s));
    walk("administrator sign-in");
    ASSERT_NO_FATAL_FAILURE(pop());

    ASSERT_NO_FATAL_FAILURE(pinTo(str("2222"), "cabinetScreen"));
    walk("office home");
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);

    // The re-lock from the office: its date follows the language, also after the clock ticks.
    home->findChild<QAbstractButton *>(QStringLiteral("cabinetLock"))->click();
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 5s));
    walk("re-lock");
    for (const char *code : {"en", "ar"}) {
        setLanguage(code);
        test::waitUntil([] { return false; }, 1100ms);
        EXPECT_EQ(leftOver(visibleTexts(root.get()), str(code)), QStringList())
            << "re-lock after a tick in " << code;
    }
    setLanguage("ru");
    ASSERT_NO_FATAL_FAILURE(pop());
    ASSERT_TRUE(test::waitUntil([this, home] { return top() == home; }, 5s));
    for (const TileGroup &g : home->shownGroups())
        for (const GroupTile &t : g.tiles)
            if (t.label == u"План на кухню") {
                t.onTap();
            }
    ASSERT_TRUE(test::waitUntil(
        [this] { return qobject_cast<KitchenPlanScreen *>(top()) != nullptr; }, 5s));
    // Its texts stand once the plan has loaded; on a busy machine that takes a while.
    ASSERT_TRUE(test::waitUntil([this] { return !visibleTexts(root.get()).isEmpty(); }, 20s));
    {
        // The office's dark look, with its text drawn light: no light page of the platform.
        test::waitUntil([] { return false; }, 60ms);
        const QImage image = root->grab().toImage();
        ASSERT_TRUE(image.save(test::artifactsDir() + QStringLiteral("/kitchen_plan_walk.png")));
        const QRect body(0, 80, image.width(), image.height() - 200);
        // Light pixels are its texts only: a light ground would cover most of the body.
        EXPECT_LT(test::pixelsNear(image, qRgb(0xF2, 0xF2, 0xF7), 8, body),
                  body.width() * body.height() / 10);
        EXPECT_GT(test::pixelsNear(image, qRgb(0xF2, 0xF2, 0xF7), 40, body), 30)
            << "its texts are drawn light";
    }
    walk("kitchen plan");
}

} // namespace
