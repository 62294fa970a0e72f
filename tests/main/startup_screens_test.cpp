// Pictures of the welcome, pairing and lock screens in three languages (one right to left), for
// looking at; the checks are the direction, that every text fits its label and that it stands out
// from the page under the look the program starts with.

#include "api.h"
#include "api_base.h"
#include "device_pairing.h"
#include "i18n.h"
#include "i18n/welcome_l10n.h"
#include "main.h"
#include "navigator.h"
#include "offline_store.h"
#include "printers.h"
#include "standin_server.h"
#include "startup/startup_fixture.h"
#include "startup/startup_hub.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Labels and buttons whose text is wider than the widget shows them clipped.
QStringList clippedTexts(QWidget *page)
{
    QStringList out;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()
            || label->textFormat() == Qt::RichText)
            continue;
        const QStringList lines = label->text().split(u'\n');
        for (const QString &line : lines)
            if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                out << line;
    }
    // A wrapped label shorter than its wrapped text is cut at the bottom.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()
            && label->heightForWidth(label->width()) > label->height() + 1)
            out << label->text();
    }
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const QStringList lines = button->text().split(u'\n');
        for (const QString &line : lines)
            if (button->fontMetrics().horizontalAdvance(line) > button->width())
                out << line;
    }
    return out;
}

// The visible texts that do not stand out from what they are drawn on: no pixel of the widget's
// picture is far from its background (its corner), as with white text on a white page.
QStringList unreadableTexts(QWidget *page)
{
    QStringList out;
    const QImage shot = page->window()->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    const auto check = [&](QWidget *w, const QString &text) {
        if (!w->isVisible() || text.isEmpty() || w->width() < 4 || w->height() < 4)
            return;
        const QRect area(QPoint(w->mapTo(page->window(), QPoint(0, 0)) * scale),
                         QSize(w->size() * scale));
        const QImage image = shot.copy(area);
        const int ground = qGray(image.pixel(1, 1));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::abs(qGray(image.pixel(x, y)) - ground) > 60)
                    return;
        out << text;
    };
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->pixmap().isNull())
            check(label, label->text());
    for (QLineEdit *field : page->findChildren<QLineEdit *>())
        check(field, field->text().isEmpty() ? field->placeholderText() : field->text());
    return out;
}

class StartupScreens : public test::StartupFlowOn<::testing::TestWithParam<const char *>>
{
protected:
    void SetUp() override
    {
        StartupFlowOn::SetUp();
        QDir().mkpath(test::artifactsDir());
    }

    void startProgram() { StartupFlowOn::startProgram(GetParam()); }

    void shoot(const char *screen)
    {
        ASSERT_TRUE(test::waitUntil([this, screen] { return topIs(screen); }, 5s)) << screen;
        // Pending layouts and the language change settle before the picture: on a loaded machine
        // that takes longer than on an idle one, and a text that really does not fit stays cut.
        QWidget *page = root->navigator()->topPage();
        test::waitUntil([page] { return clippedTexts(page).isEmpty(); }, 2s);
        const QString file
            = test::artifactsDir()
              + QStringLiteral("/startup_%1_%2.png").arg(str(screen), str(GetParam()));
        EXPECT_TRUE(root->grab().save(file)) << file.toStdString();
        EXPECT_EQ(clippedTexts(page), QStringList()) << screen;
        EXPECT_EQ(unreadableTexts(page), QStringList()) << screen;
        const bool rtl = QLatin1String(GetParam()) == QLatin1String("ar");
        EXPECT_EQ(root->navigator()->topPage()->layoutDirection(),
                  rtl ? Qt::RightToLeft : Qt::LeftToRight)
            << screen;
    }
};

TEST_P(StartupScreens, WelcomePairingAndLock)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(shoot("welcomeScreen"));
    QPushButton *pairing = root->findChild<QPushButton *>(str("welcomeOption1"));
    ASSERT_NE(pairing, nullptr);
    EXPECT_TRUE(pairing->text().startsWith(welcomeL(pairing).connectWithCode))
        << "the welcome speaks " << GetParam() << ": " << pairing->text().toStdString();
    pairing->click();
    ASSERT_NO_FATAL_FAILURE(shoot("pairingScreen"));

    DevicePairing::saveLocationId(server.locationId(), str("dev-shot"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(shoot("loginScreen"));
}

INSTANTIATE_TEST_SUITE_P(Languages, StartupScreens, ::testing::Values("ru", "en", "ar"));

} // namespace
