// Renders the product board on the stand-in's menu in Russian and in Arabic (right to left),
// wide and narrow, with an order on it, a stopped product and a shortage, to PNG files under
// build/test-artifacts for a reviewer to look at.

#include "till/till_board_fixture.h"

#include "api_json.h"
#include "standin_server.h"
#include "till_bottom_bar.h"
#include "till_order_panel.h"
#include "till_screen.h"

#include <QPainter>

using namespace tovu;
using namespace tovu::test;

namespace {

// A picture for every product that names one: a soft gradient with the product's initial.
QImage sampleImage(const QString &address)
{
    QImage image(160, 120, QImage::Format_RGB32);
    const size_t h = qHash(address);
    QLinearGradient g(0, 0, 160, 120);
    g.setColorAt(0, QColor::fromHsv(int(h % 360), 90, 230));
    g.setColorAt(1, QColor::fromHsv(int((h / 7) % 360), 160, 120));
    QPainter p(&image);
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 255, 160));
    QFont f = p.font();
    f.setPixelSize(54);
    p.setFont(f);
    p.drawText(
        image.rect(), Qt::AlignCenter, address.section(QLatin1Char('/'), -1).left(1).toUpper());
    return image;
}

class BoardRender : public BoardFixture, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        applyTheme(*qApp, tovuTheme());
        setFormattingLanguageSource([] { return GetParam(); });
        setTileImageSource([](const QString &a) { return std::optional<QImage>(sampleImage(a)); });
    }
    void TearDown() override
    {
        BoardFixture::TearDown();
        qApp->setStyleSheet(QString());
    }
    std::string feed()
    {
        boost::json::object menu = standin::StandinServer::loadData(QStringLiteral("menu.json"));
        boost::json::array stop;
        stop.emplace_back("p-lagman");
        menu["stopListProductIds"] = stop;
        return json::serialize(menu);
    }
    void save(const QString &scene, QWidget *w = nullptr)
    {
        QApplication::processEvents();
        const QImage image = (w ? w : &board())->grab().toImage();
        const QString path = artifactsDir() + QStringLiteral("/till_board_") + scene
                             + QLatin1Char('_') + GetParam() + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << path.toStdString();
    }
};

} // namespace

TEST_P(BoardRender, WideAndNarrow)
{
    showBoard(feed(), {1040, 640}, GetParam());
    // The kitchen: an order with plov twice and a stopped lagman; the manti are short.
    for (const MenuCategory &c : heldMenu()->categories) {
        if (c.id == QLatin1String("cat-food"))
            state().chooseCategory(c.id);
    }
    tapTile("p-plov");
    tapTile("p-plov");
    ASSERT_TRUE(waitUntil([&] { return tile("p-plov").count == 2; }));
    QTest::qWait(260); // the count's pop is over
    save(QStringLiteral("wide"));

    board().resize(560, 640);
    window->resize(560, 640);
    state().chooseTab(QStringLiteral("__popular__"));
    QTest::qWait(260);
    save(QStringLiteral("narrow"));

    board().resize(1040, 640);
    window->resize(1040, 640);
    board().heading()->openSearch();
    state().onQuery(QStringLiteral("ча")); // the sample menu has Russian names only
    save(QStringLiteral("search"));
}

// The whole screen: the board, the order panel with a realistic order and the bottom bar.
TEST_P(BoardRender, ScreenWideAndNarrow)
{
    holdMenu(feed());
    personalShift->since.reset(); // the chip shows
    TillHooks hooks;
    hooks.dialogs = dialogs;
    hooks.personalShift = personalShift;
    window = std::make_unique<QWidget>();
    language = std::make_unique<TestLanguageScope>(window.get(), GetParam());
    window->setLayoutDirection(GetParam() == QLatin1String("ar") ? Qt::RightToLeft
                                                                 : Qt::LeftToRight);
    window->resize(1280, 760);
    TillViewFactories views;
    views.orderPanel = &makeTillOrderPanel;
    views.bottomBar = &makeTillBottomBar;
    auto *screen = new TillScreen(TovuApi(Loc), cashier(), {}, hooks, views, window.get());
    screen->resize(1280, 760);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return screen->personalShiftChip()->isVisible(); }));
    // Two plov, a samsa and a lemonade.
    for (const char *id : {"p-plov", "p-plov", "p-samsa", "p-lemonade"})
        await(screen->state().tapProduct(product(id), std::nullopt));
    ASSERT_GE(screen->state().active().lines.size(), 3);
    QTest::qWait(300); // the counts' pop is over
    save(QStringLiteral("screen_wide"), screen);
    window->resize(720, 900);
    screen->resize(720, 900);
    save(QStringLiteral("screen_narrow"), screen);
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         BoardRender,
                         ::testing::Values(QStringLiteral("ru"), QStringLiteral("ar")),
                         [](const auto &info) { return info.param.toStdString(); });
