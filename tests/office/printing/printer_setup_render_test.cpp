// Pictures of the printer screen with search results and of the labels screen, wide and narrow,
// in Russian and in Arabic (right to left), under build/test-artifacts; each checks that its
// texts are there, drawn, and not cut off.

#include "office_render.h"
#include "pixels.h"
#include "rules/print_fixtures.h"
#include "screen_host.h"
#include "test_support.h"

#include "labels_screen.h"
#include "office_list_view.h"
#include "printer_settings_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// The direction goes with the language, and the tests below also use it to pick the expected
// script and texts.
const RenderLanguage Languages[] = {{"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};

// Dark ink (text on the light ground) in the widget's area.
int darkInk(const QImage &image, const QWidget *w, const QWidget *window)
{
    // Cut to the picture's bounds, so no pixel outside it is read; a widget that lies wholly
    // outside gives an empty area and a count of 0.
    const QRect area = areaOf(w, window).intersected(image.rect());
    int n = 0;
    // QRect's bottom and right are the last rows and columns inside it, hence the comparison with
    // <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 110;
    return n;
}

// Every shown label holds its wrapped text, and every shown button its text.
void expectNotClipped(const QWidget *screen)
{
    for (const QLabel *label : screen->findChildren<QLabel *>()) {
        // Visibility is taken relative to the screen, so texts hidden within it are skipped; their
        // sizes need not fit anything.
        if (!label->isVisibleTo(screen) || label->text().isEmpty())
            continue;
        // A wrapped label needs the height its text takes at the present width, while a single
        // line needs only its size hint.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                             : label->sizeHint().height();
        // One pixel of slack allows for rounding in the font measures.
        EXPECT_LE(needed, label->height() + 1)
            << label->objectName().toStdString() << ": " << label->text().toStdString();
        // Width is checked for single lines only: a wrapped label's size hint may be wider than
        // the label without any text being lost.
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), label->width() + 1) << label->text().toStdString();
        }
    }
    for (const QPushButton *button : screen->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(screen) || button->text().isEmpty())
            continue;
        // Compares the bare text width with the whole button, so the button's inner margins are
        // not counted.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << button->text().toStdString();
    }
}

QString save(QWidget *window, const QString &name)
{
    // The language or layout is part of the name given by the caller, so the pictures of different
    // runs do not overwrite each other.
    const QString path = artifactsDir() + u'/' + name + QStringLiteral(".png");
    // A failed write does not stop here; callers load the file again and assert that the picture
    // is not null, so the pixels checked are those of the saved file.
    EXPECT_TRUE(window->grab().toImage().save(path));
    return path;
}

Menu sampleMenu()
{
    Menu m;
    m.currency = str("UZS");
    const auto product = [](const char *id,
                            const char *ru,
                            const char *ar,
                            qint64 price,
                            std::optional<QString> code,
                            bool gift = false) {
        MenuProduct p;
        p.id = str(id);
        // The English entry repeats the Russian name; these tests draw only Russian and Arabic.
        p.name.entries = {{str("ru"), str(ru)}, {str("ar"), str(ar)}, {str("en"), str(ru)}};
        p.basePrice = price;
        p.barcode = std::move(code);
        p.isGiftCertificate = gift;
        return p;
    };
    // The mix matters: p1 has a code for the preview's bars, p2 has a long name and no code, and
    // p4 is a gift certificate, which the labels list leaves out.
    m.products
        = {product("p1", "Эспрессо", "إسبريسو", 1500000, str("4780000000017")),
           product(
               "p2", "Капучино на овсяном молоке", "كابتشينو بحليب الشوفان", 2200000, std::nullopt),
           product("p3", "Круассан", "كرواسون", 1200000, str("4780000000024")),
           product("p4", "Подарочный сертификат", "بطاقة هدية", 10000000, std::nullopt, true)};
    return m;
}

class PrinterSetupRender : public ::testing::TestWithParam<RenderLanguage>
{
protected:
    FakePlugins plugins;
    PrintScope print;
};

} // namespace

TEST_P(PrinterSetupRender, ThePrinterScreenWithResults)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host(ScreenHost::Options{
        .size = {900, 860}, .language = str(lang.code), .direction = lang.direction});
    auto *screen = new PrinterSettingsScreen;
    PrinterDiscovery::Sources sources;
    sources.interfaces = [] {
        return NetworkInterfaceList{{InterfaceAddress{str("192.168.1.100"), false, {}}}};
    };
    sources.connect = [](QString host, quint16, std::chrono::milliseconds) -> QCoro::Task<bool> {
        co_return host == str("192.168.1.50") || host == str("192.168.1.51");
    };
    // Given before the screen is shown, so the search cannot start with other sources.
    screen->state()->setScanSources(sources);
    host.show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->loaded(); }));
    // The task is not awaited here; the wait for two rows below tells when the search has
    // delivered.
    screen->state()->scan();
    ASSERT_TRUE(waitUntil([&] { return screen->resultRows().size() == 2; }));
    // Picking a row fills the address field, so it has text to be found in the picture, and shows
    // one row chosen beside one that is not.
    screen->resultRows().at(0)->click();
    settle();
    const QString path
        = save(host.window(), QStringLiteral("printer_settings_%1").arg(str(lang.code)));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    for (const QWidget *w : std::initializer_list<const QWidget *>{
             screen->findChild<QLabel *>(str("printerHint")),
             screen->findButton(),
             screen->findChild<QLabel *>(str("printerFoundCaption")),
             screen->resultRows().at(0),
             screen->resultRows().at(1),
             screen->addressField(),
             screen->saveButton(),
             screen->testButton()}) {
        // A child looked up by name is null when the name has changed; stopping here keeps the
        // pixel count from using it.
        ASSERT_NE(w, nullptr);
        // The two counts are added so that one threshold serves for dark text on a light ground as
        // well as for other drawn content.
        EXPECT_GT(darkInk(image, w, host.window()) + ink(image, w, host.window()), 40)
            << w->objectName().toStdString();
    }
    // The Save button's white text on blue.
    EXPECT_GT(ink(image, screen->saveButton(), host.window()), 20);
    expectNotClipped(screen);
    const QStringList texts = screen->shownTexts();
    // The Unicode blocks for Arabic and Cyrillic: the first text must hold at least one letter of
    // the chosen script, which shows that the translation was used.
    const QRegularExpression script(lang.direction == Qt::RightToLeft
                                        ? str("[\\x{0600}-\\x{06FF}]")
                                        : str("[\\x{0400}-\\x{04FF}]"));
    EXPECT_TRUE(texts.first().contains(script)) << texts.first().toStdString();
    EXPECT_TRUE(texts.contains(str("192.168.1.50")));
}

TEST_P(PrinterSetupRender, TheLabelsScreenWideAndNarrow)
{
    const RenderLanguage lang = GetParam();
    // Set before the screens are built, so the list is filled with these products when it first
    // appears.
    print.setMenu(sampleMenu());
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        // The screen's own limit decides which layout is expected, so the test follows if that
        // limit is moved between the two sizes.
        const bool wide = size.width() >= LabelsScreen::WideFrom;
        SCOPED_TRACE(wide ? "wide" : "narrow");
        ScreenHost host(ScreenHost::Options{
            .size = size, .language = str(lang.code), .direction = lang.direction});
        auto *screen = new LabelsScreen(TovuApi(str("loc-1")),
                                        RosterUser{.id = str("u-manager"),
                                                   .name = str("Aziz"),
                                                   .role = str("manager"),
                                                   .positionName = std::nullopt,
                                                   .permissions = {str("menu.manage")},
                                                   .accessTypes = {}});
        host.show(screen);
        settle();
        // Four products in the menu less the one gift certificate.
        EXPECT_EQ(screen->list()->rowCount(), 3); // no gift certificate
        // The narrow layout shows one part at a time: the list alone at first, and after the
        // choice below the card alone.
        if (!wide) {
            EXPECT_TRUE(screen->searchField()->placeholderText().size() > 10)
                << screen->searchField()->placeholderText().toStdString();
            save(host.window(), QStringLiteral("labels_list_%1").arg(str(lang.code)));
            EXPECT_TRUE(screen->listShown());
            EXPECT_FALSE(screen->cardShown());
        }
        // p1 is chosen because it has a barcode, so the preview has bars to draw.
        screen->state()->choose(str("p1"));
        screen->sellByField()->setText(str("7"));
        settle();
        // After the choice the list stays beside the card only in the wide layout; in the narrow
        // one the card takes its place.
        EXPECT_EQ(screen->listShown(), wide);
        EXPECT_TRUE(screen->cardShown());
        const QString path = save(
            host.window(),
            QStringLiteral("labels_%1_%2").arg(wide ? str("wide") : str("narrow"), str(lang.code)));
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        QWidget *preview = screen->findChild<QWidget *>(str("labelsPreview"));
        ASSERT_NE(preview, nullptr);
        // The paper does not grow with the window: even at 1280 pixels the preview stays within
        // 360.
        EXPECT_LE(preview->width(), 360);
        // The preview: white paper with black text and bars.
        const QRect paper = areaOf(preview, host.window());
        // At least a third of the paper must be within 10 of pure white. A preview of 300 by 200
        // has 60000 pixels, so more than 20000 have to be white.
        EXPECT_GT(pixelsNear(image, qRgb(255, 255, 255), 10, paper),
                  paper.width() * paper.height() / 3);
        EXPECT_GT(darkInk(image, preview, host.window()), 400);
        EXPECT_GT(ink(image, screen->findChild<QLabel *>(str("labelsName")), host.window()), 40);
        EXPECT_GT(ink(image, screen->searchField(), host.window()), 40); // the hint
        EXPECT_GT(darkInk(image, screen->copiesField(), host.window()), 5);
        // In the narrow layout the list is hidden by now, so there is nothing of it in the picture
        // to count.
        if (wide) {
            EXPECT_GT(ink(image, screen->list(), host.window()), 200);
        }
        expectNotClipped(screen);
        const QStringList texts = screen->shownTexts();
        // The placeholder is compared in full, as it belongs to the field and is checked apart
        // from the shown texts.
        EXPECT_EQ(screen->searchField()->placeholderText(),
                  lang.direction == Qt::RightToLeft ? str("البحث بالاسم أو الرمز الشريطي")
                                                    : str("Поиск по названию или штрихкоду"));
        EXPECT_TRUE(texts.first().contains(lang.direction == Qt::RightToLeft
                                               ? QRegularExpression(str("[\\x{0600}-\\x{06FF}]"))
                                               : QRegularExpression(str("[\\x{0400}-\\x{04FF}]"))));
        // The product's name must follow the interface language, taken from the menu's entry for
        // "ar" or "ru".
        const QString name = lang.direction == Qt::RightToLeft ? str("إسبريسو") : str("Эспрессо");
        EXPECT_TRUE(texts.contains(name)) << texts.join(u'|').toStdString();
    }
}

// The language code becomes the last part of each test's name, such as "/ru", in place of a bare
// index; GoogleTest needs these suffixes to be unique and free of special characters.
INSTANTIATE_TEST_SUITE_P(Languages,
                         PrinterSetupRender,
                         ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.code); });
