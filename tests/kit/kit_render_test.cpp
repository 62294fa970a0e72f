// Renders every kit view in Russian and in Arabic (right to left) to PNG files under
// build/test-artifacts, for a reviewer to look at. Each picture is also checked for being drawn.

#include "column_grid.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "language_switcher.h"
#include "navigator.h"
#include "theme.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include "printers.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <qcorotimer.h>

#include <gtest/gtest.h>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

// Draws kit pages, dialogs, toasts, keyboard panels and tile grids with Qt and saves a picture of
// each in the test's language. SetUp prepares the theme, the keyboard and a location hook shared
// by the whole application, and TearDown puts them back. Most tests build an App, give its
// navigator a root page, show the window and call save, which grabs the widget, writes the PNG and
// counts colours. Tests of dialogs and of the busy veil start a coroutine without awaiting it,
// take the picture while it is suspended, then wait for its done flag before their locals go away.
class KitRender : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        // The theme goes on the application object, so it outlives the test's widgets; TearDown
        // clears the style sheet again.
        applyTheme(*qApp, tovuTheme());
        VirtualKeyboard::resetForTests();
        // Loading is awaited here so that no test meets a keyboard that is still loading. It must
        // follow the reset, which would otherwise undo it.
        test::await(VirtualKeyboard::instance()->load());
        // A fixed location id, so that kit code asking for the stored location gets the same
        // answer in each run.
        kitHooks().storedLocationId = [] {
            return std::optional<QString>(QStringLiteral("loc-1"));
        };
    }
    void TearDown() override
    {
        kitHooks() = {};
        // BusyVeil lowers this delay to zero. It is set back to 400 ms for all tests, since the
        // setting outlives the test that changed it.
        setBusyVeilDelay(400ms);
        VirtualKeyboard::resetForTests();
        qApp->setStyleSheet(QString());
    }

    bool arabic() const { return GetParam() == QLatin1String("ar"); }
    // Both wordings stand side by side at the call and the test parameter picks one. The literals
    // are read as UTF-8, so the source file has to stay in that encoding.
    QString say(const char *ru, const char *ar) const
    {
        return QString::fromUtf8(arabic() ? ar : ru);
    }

    // A window of the app: keyboard host around a navigator, in the language's direction.
    struct App
    {
        // Builds the window from the outside in: size, direction, language, then the navigator
        // inside the keyboard host. The layout makes the host a child of the window, so it is
        // deleted together with it. The caller still has to set a root page and call show.
        App(bool rtl, QSize size)
        {
            window.resize(size);
            // Child widgets inherit the direction from the window unless they set their own, so
            // setting it once here mirrors the pages put in later.
            window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            language = std::make_unique<test::TestLanguageScope>(
                &window, rtl ? QStringLiteral("ar") : QStringLiteral("ru"));
            auto *l = new QVBoxLayout(&window);
            l->setContentsMargins(0, 0, 0, 0);
            navigator = new Navigator;
            host = new VirtualKeyboardHost(navigator);
            l->addWidget(host);
        }
        // Shows and activates the window, then runs the event loop for 30 ms so that layout and
        // pending events are done before a picture is taken. Activation matters to tests that call
        // setFocus, because a widget gets keyboard focus only in the active window.
        void show()
        {
            window.show();
            QApplication::setActiveWindow(&window);
            QApplication::processEvents();
            QTest::qWait(30);
        }
        // Declared before language, which was given its address: members are destroyed in reverse
        // order, so the scope ends while the window still exists.
        QWidget window;
        std::unique_ptr<test::TestLanguageScope> language;
        Navigator *navigator;
        VirtualKeyboardHost *host;
    };

    // Grabs the widget to kit_<scene>_<language>.png, for example kit_till_page_ar.png. It returns
    // void because ASSERT_TRUE needs that, and a failed assertion leaves only this method: the
    // calling test goes on to its next step.
    void save(QWidget *w, const QString &scene)
    {
        QApplication::processEvents();
        QTest::qWait(20);
        const QImage image = w->grab().toImage();
        const QString path = test::artifactsDir() + QStringLiteral("/kit_") + scene
                             + QLatin1Char('_') + GetParam() + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        // Something was drawn: more than one colour.
        QSet<QRgb> colours;
        // Looks at each seventh pixel both ways, which is enough to spot a blank picture and much
        // cheaper than reading all of it. For a 900 by 620 image that is 129 columns by 89 rows,
        // 11481 samples.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        // At least four different sampled colours are needed, so a plain or two-colour picture
        // fails. This check does not stop the test, and the file is already written for a look at
        // what went wrong.
        EXPECT_GT(colours.size(), 3) << scene.toStdString();
    }

    // Builds the page that most tests use as their root: app bar, a body of sample controls and a
    // footer bar. The page is returned without a parent, and the caller hands it to the navigator.
    QWidget *tillPage(App &app)
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *switcher = new LanguageSwitcher;
        column->addWidget(
            officeAppBar(say("Касса", "الصندوق"), {switcher, officeLockAction(page)}));
        auto *body = new QWidget;
        auto *b = new QVBoxLayout(body);
        b->setContentsMargins(16, 16, 16, 16);
        b->setSpacing(12);
        // KeyboardPanels fetches this field with findChild<QLineEdit *>, so another line edit
        // placed ahead of it could be picked up instead.
        auto *field = new QLineEdit;
        field->setPlaceholderText(say("Комментарий к заказу", "ملاحظة على الطلب"));
        b->addWidget(field);
        auto *filled = new QPushButton(say("Оплатить", "ادفع"));
        // Set before the button is first shown: Qt does not reapply a style sheet rule that
        // selects on a dynamic property when the property changes later.
        filled->setProperty("tovuKind", QStringLiteral("filled"));
        b->addWidget(filled);
        auto *pressed = new QPushButton(say("Нажата", "مضغوط"));
        pressed->setProperty("tovuKind", QStringLiteral("filled"));
        // setDown changes the look without emitting pressed or clicked, so the pressed state can
        // be grabbed with no mouse involved.
        pressed->setDown(true);
        b->addWidget(pressed);
        b->addWidget(new QPushButton(say("Обычная кнопка", "زر عادي")));
        b->addWidget(
            new OfficePickerField(say("12.05.2025", "12.05.2025"), icons::calendar(), [] {}));
        b->addWidget(new KeyboardTextToggle(rgba(0xFF6B6B70)));
        // Takes the leftover height, so the controls stay together at the top instead of spreading
        // over the body.
        b->addStretch(1);
        // The stretch of 1 gives the body whatever height the two bars leave, which keeps the
        // footer at the bottom edge.
        column->addWidget(body, 1);
        FooterBarOptions footer;
        BarButton::Options badge;
        badge.onPressed = [] {
        };
        badge.badge = 12;
        BarButton::Options selected;
        selected.onPressed = [] {
        };
        selected.selected = true;
        BarButton::Options enabled;
        enabled.onPressed = [] {
        };
        // The footer puts several button states in one picture: a two-digit badge, a selected
        // button, two plain ones with a callback, and a last one with default options.
        footer.leading
            = {new BarButton(icons::receipt(), say("Заказы", "الطلبات"), badge),
               new BarButton(icons::person(), say("Гости", "الضيوف"), selected),
               new BarButton(icons::inventory(), say("Инвентаризация", "الجرد"), enabled)};
        footer.trailing
            = {new BarButton(icons::chart(), say("Закрыть смену", "إغلاق الوردية"), enabled),
               new BarButton(icons::settings(), say("Настройки", "الإعدادات"), {})};
        column->addWidget(officeFooterBar([] {}, footer));
        Q_UNUSED(app)
        return page;
    }
};

TEST_P(KitRender, TillPageWithBarsAndButtons)
{
    App app(arabic(), QSize(900, 620));
    app.navigator->setRoot(tillPage(app));
    app.show();
    save(&app.window, QStringLiteral("till_page"));
}

// Uses the same page and the same 900 by 620 window as the unscaled test, so the two pictures can
// be laid side by side to see where texts at 1.5 run out of room.
TEST_P(KitRender, TillPageAtTextScale150)
{
    App app(arabic(), QSize(900, 620));
    // Installed on the window before the page is made, so that the page is under the scale from
    // its first layout.
    TextScale::install(&app.window, 1.5);
    app.navigator->setRoot(tillPage(app));
    app.show();
    save(&app.window, QStringLiteral("till_page_scale150"));
}

// Takes two pictures with one App: a list with rows, then a second page pushed over it that shows
// a search without matches.
TEST_P(KitRender, OfficeListPage)
{
    App app(arabic(), QSize(1000, 620));
    auto *page = new QWidget;
    applyOfficeLook(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        officeAppBar(say("Поставщики", "الموردون"), {officeLockAction(page, true)}, true));
    QList<QWidget *> rows;
    const char *names[][2] = {{"ООО «Молоко»", "شركة الحليب"},
                              {"Фермер Иванов", "المزارع إيفانوف"},
                              {"Хлебозавод №1", "المخبز رقم 1"}};
    // Each row splits its width 2 to 1 between name and sum. The header below uses the same
    // weights, and the columns line up only while both agree.
    for (const auto &n : names) {
        auto *row = new QWidget;
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(16, 14, 16, 14);
        auto *name = new KitText(say(n[0], n[1]), 15, rgba(palette::OfficeText));
        auto *sum = new KitText(QStringLiteral("12 500"), 15, rgba(palette::OfficeSecondary));
        // Trailing means the right edge in Russian and the left edge in Arabic, the same as the
        // debt column of the header.
        sum->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        l->addWidget(name, 2);
        l->addWidget(sum, 1);
        rows << row;
    }
    QWidget *header = officeTableHeader({{say("Название", "الاسم"), 2, Qt::AlignLeading},
                                         {say("Долг", "الدين"), 1, Qt::AlignTrailing}});
    ListBodyOptions options;
    options.onSearch = [](const QString &) {
    };
    options.filter = new OfficePickerField(say("Все", "الكل"), icons::arrowDropDown(), [] {});
    column->addWidget(officeListBody({officeListPanel(rows, header)}, options), 1);
    FooterBarOptions footer;
    footer.light = true;
    BarButton::Options add;
    add.onPressed = [] {
    };
    add.light = true;
    footer.trailing = {new BarButton(icons::person(), say("Добавить", "إضافة"), add)};
    column->addWidget(officeFooterBar([] {}, footer));
    app.navigator->setRoot(page);
    app.show();
    save(&app.window, QStringLiteral("office_list"));

    // No panels are passed, but search is still set and noMatches is on, so the picture shows the
    // empty state of a search.
    ListBodyOptions none;
    none.onSearch = [](const QString &) {
    };
    none.noMatches = true;
    app.navigator->pushPage(officeListBody({}, none));
    save(&app.window, QStringLiteral("office_list_empty"));
}

TEST_P(KitRender, Confirmations)
{
    const struct
    {
        const char *scene;
        ConfirmOptions options;
    } cases[] = {
        {"confirm", {}}, {"confirm_danger", {.danger = true}}, {"confirm_light", {.light = true}}};
    // Each case gets its own App, so a dialog is always drawn over a fresh till page and none is
    // left from the case before.
    for (const auto &c : cases) {
        App app(arabic(), QSize(900, 560));
        app.navigator->setRoot(tillPage(app));
        app.show();
        bool done = false;
        // The coroutine reaches its captures through this closure, so the closure needs a name and
        // has to live until done is set. Calling a temporary lambda here would leave the resumed
        // coroutine with dangling references.
        auto ask = [&]() -> QCoro::Task<> {
            co_await confirmAction(
                app.navigator->topPage(),
                say("Удалить", "حذف"),
                say("Удалить позицию «Капучино» из заказа?", "هل تريد حذف «كابتشينو» من الطلب؟"),
                say("Удаление", "حذف"),
                c.options);
            done = true;
        };
        // The task is dropped on purpose: a QCoro task starts running at the call and returns here
        // at its first suspension, with the question still open for the picture.
        ask();
        save(&app.window, QString::fromLatin1(c.scene));
        // Popping the dialog's page answers the question for the waiting coroutine. The flag is
        // then polled, because the coroutine may resume only once the event loop runs.
        app.navigator->pop();
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }
}

TEST_P(KitRender, OfficeDialogWithButtons)
{
    App app(arabic(), QSize(900, 640));
    app.navigator->setRoot(tillPage(app));
    app.show();
    bool done = false;
    // Follows the same pattern as Confirmations: the named closure stays alive while the dialog is
    // open, and done tells when the coroutine has finished with it.
    auto open = [&]() -> QCoro::Task<> {
        co_await showOfficeDialogAny(
            app.navigator->topPage(),
            [this](QWidget *dialog) -> QWidget * {
                auto *content = new QWidget;
                auto *l = new QVBoxLayout(content);
                l->setSpacing(12);
                auto *name = new QLineEdit(say("Капучино", "كابتشينو"));
                l->addWidget(name);
                auto *price = new QLineEdit;
                price->setPlaceholderText(say("Цена", "السعر"));
                l->addWidget(price);
                l->addWidget(new OfficePickerField(
                    say("Напитки", "مشروبات"), icons::arrowDropDown(), [] {}));
                // A delete label with its callback is added to the usual cancel and save, so the
                // row is drawn with as many as three buttons, the tightest case for long labels.
                OfficeDialogButtonsOptions buttons;
                buttons.deleteLabel = say("Удалить", "حذف");
                buttons.onDelete = [] {
                };
                return new OfficeDialogBody(
                    content,
                    officeDialogButtons(
                        dialog, say("Отмена", "إلغاء"), [] {}, say("Сохранить", "حفظ"), buttons));
            },
            say("Товар", "منتج"),
            520);
        done = true;
    };
    open();
    save(&app.window, QStringLiteral("office_dialog"));
    app.navigator->pop();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
}

// Works without App, as toasts need no navigator here. Each toast gets a strip with a ToastHost of
// its own, so that all four can be seen in one picture.
TEST_P(KitRender, ToastsOfEveryKind)
{
    QWidget sheet;
    test::TestLanguageScope language(&sheet, GetParam());
    sheet.setLayoutDirection(arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // Four strips of 110 px make 440 px, matching the fixed height given to each area below. A
    // fifth toast needs a larger factor.
    sheet.resize(760, 4 * 110);
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const struct
    {
        ToastKind kind;
        const char *ru;
        const char *ar;
        bool action;
    } toasts[]
        = {{ToastKind::success, "Оплата принята. Сдача 500", "تم قبول الدفع. الباقي 500", false},
           {ToastKind::info, "Заказ отправлен на кухню", "تم إرسال الطلب إلى المطبخ", false},
           {ToastKind::warning,
            "Нет связи с сервером: заказ сохранён и уйдёт позже",
            "لا يوجد اتصال بالخادم: تم حفظ الطلب",
            false},
           {ToastKind::error, "Не удалось напечатать чек", "تعذرت طباعة الإيصال", true}};
    for (const auto &t : toasts) {
        auto *area = new KitBox(rgba(palette::TillPage));
        area->setFixedHeight(110);
        column->addWidget(area);
        ToastHost *host = ToastHost::install(area);
        ToastOptions options{.kind = t.kind};
        // Only the error entry asks for an action, so the picture shows toasts both with and
        // without the extra button.
        if (t.action) {
            options.actionLabel = say("Повторить", "إعادة");
            options.onAction = [] {
            };
        }
        // The area must be visible and laid out before a toast is shown on it. From the second
        // pass on the sheet is already visible and show does nothing; processing events is what
        // shows and sizes the newly added strip.
        sheet.show();
        QApplication::processEvents();
        showTovuToastOn(host, say(t.ru, t.ar), options);
    }
    save(&sheet, QStringLiteral("toasts"));
}

TEST_P(KitRender, BusyVeil)
{
    App app(arabic(), QSize(700, 420));
    app.navigator->setRoot(tillPage(app));
    app.show();
    // With no delay the veil is due at once, so the picture does not depend on the normal waiting
    // time. TearDown restores that.
    setBusyVeilDelay(0ms);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        // The inner lambda captures nothing, so it does no harm that its closure is a temporary
        // while the coroutine sleeps.
        co_await runWithBusy(app.navigator->topPage(),
                             []() -> QCoro::Task<> { co_await QCoro::sleepFor(300ms); });
        done = true;
    };
    run();
    // This wait and the one in save add up to about 70 ms, well inside the 300 ms of work, so the
    // grab happens while the task is still busy.
    QTest::qWait(50);
    save(&app.window, QStringLiteral("busy"));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
}

TEST_P(KitRender, KeyboardPanels)
{
    const struct
    {
        const char *scene;
        InputConfiguration::Type type;
        bool decimal;
        bool symbols;
        bool shift;
    } cases[] = {{"keyboard_text", InputConfiguration::Type::Text, false, false, true},
                 {"keyboard_symbols", InputConfiguration::Type::Text, false, true, false},
                 {"keyboard_email", InputConfiguration::Type::Email, false, false, false},
                 {"keyboard_number", InputConfiguration::Type::Number, true, false, false},
                 {"keyboard_phone", InputConfiguration::Type::Phone, false, false, false}};
    for (const auto &c : cases) {
        // Shift and symbols are state of the one shared keyboard and would carry over into the
        // next case. The App of the previous pass is already destroyed here, since it lives inside
        // the loop.
        VirtualKeyboard::resetForTests();
        test::await(VirtualKeyboard::instance()->load());
        App app(arabic(), QSize(1000, 900));
        auto *page = tillPage(app);
        auto *field = page->findChild<QLineEdit *>();
        // The input type is set before the field gets focus, so the keyboard finds it in place
        // when it first deals with this field.
        setKeyboardInputType(field, c.type, c.decimal);
        app.navigator->setRoot(page);
        app.show();
        field->setFocus();
        QApplication::processEvents();
        // The layer is switched after focus has settled, so it applies to the panel of this field.
        // Only the symbols case toggles it, and only the text case presses shift.
        if (c.symbols)
            VirtualKeyboard::instance()->toggleSymbols();
        if (c.shift)
            VirtualKeyboard::instance()->pressShift();
        save(&app.window, QString::fromLatin1(c.scene));
    }
}

TEST_P(KitRender, FloatingKeyboardToggleInADialog)
{
    App app(arabic(), QSize(900, 560));
    app.navigator->setRoot(tillPage(app));
    app.show();
    // Filled in by the dialog's builder below. A QPointer turns null by itself once the dialog has
    // deleted the field.
    QPointer<QLineEdit> field;
    bool done = false;
    auto open = [&]() -> QCoro::Task<> {
        // Named: g++ 12 destroys an aggregate temporary inside a co_await expression twice.
        ModalOptions options;
        options.title = say("Гость", "ضيف");
        co_await showCenteredModalAny(
            app.navigator->topPage(),
            [&](QWidget *) -> QWidget * {
                auto *box = new QWidget;
                auto *l = new QVBoxLayout(box);
                l->setContentsMargins(20, 16, 20, 20);
                field = new QLineEdit;
                field->setPlaceholderText(say("Имя гостя", "اسم الضيف"));
                l->addWidget(field);
                return box;
            },
            420,
            options);
        done = true;
    };
    open();
    // Relies on the builder having run by the time open returns, which it has because the task
    // runs straight on until it suspends; otherwise field would still be null.
    field->setFocus();
    QApplication::processEvents();
    // The keyboard is toggled after the focus events are handled, with the dialog's field as the
    // focused one.
    VirtualKeyboard::instance()->toggle();
    QApplication::processEvents();
    save(&app.window, QStringLiteral("dialog_floating_toggle"));
    app.navigator->pop();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
}

// The Russian run marks French in the menu instead, so its picture shows a mark on the last entry.
// The file name still ends in ru, because save uses the test parameter.
TEST_P(KitRender, LanguageSwitcherMenu)
{
    QWidget window;
    test::TestLanguageScope language(&window,
                                     arabic() ? QStringLiteral("ar") : QStringLiteral("fr"));
    window.setLayoutDirection(arabic() ? Qt::RightToLeft : Qt::LeftToRight);
    window.resize(300, 80);
    auto *switcher = new LanguageSwitcher(&window);
    // move takes plain coordinates that Qt does not mirror, so the side is chosen by hand: near
    // the left edge in Arabic, near the right edge of the 300 px window otherwise.
    switcher->move(arabic() ? 16 : 236, 12);
    window.show();
    QApplication::processEvents();
    switcher->openMenu();
    // Has to stop the test, since save would call grab on a null pointer.
    ASSERT_NE(switcher->menu(), nullptr);
    save(switcher->menu(), QStringLiteral("language_menu"));
    // All the flags side by side.
    QImage flags(10 * 34 + 10, 36, QImage::Format_ARGB32);
    flags.fill(rgba(palette::OfficeSurface));
    QPainter p(&flags);
    // Chips are 24 px wide with 10 px between them, hence the step of 34. Ten chips start at 10,
    // 44 and so on up to 316, and the last ends at 340 in an image 350 px wide. An eleventh
    // language would fall outside it.
    int x = 10;
    for (const LanguageEntry &l : interfaceLanguages()) {
        FlagChip::paintChip(p, QRectF(x, 10, 24, 16), l.code);
        x += 34;
    }
    // Painting is ended before the image is read for scaling.
    p.end();
    const QString path = test::artifactsDir() + QStringLiteral("/kit_flags_") + GetParam()
                         + QStringLiteral(".png");
    // Scaling by 3 gives 1050 by 108 px. The default fast mode repeats pixels without blending, so
    // the flags are enlarged exactly as painted.
    ASSERT_TRUE(flags.scaled(flags.size() * 3).save(path));
}

// Makes five groups with 2, 5, 3, 2 and 2 tiles, uneven on purpose of the column layout. The
// language comes in as a flag because a free function cannot call the fixture's protected arabic.
QList<TileGroup> sampleGroups(const KitRender &t, bool arabicText)
{
    auto say = [arabicText](const char *ru, const char *ar) {
        return QString::fromUtf8(arabicText ? ar : ru);
    };
    auto tiles = [&](std::initializer_list<std::pair<const char *, const char *>> labels) {
        QList<GroupTile> out;
        int i = 0;
        for (const auto &[ru, ar] : labels) {
            // Icons alternate by position: the first tile gets the chart, the second the receipt,
            // the third the chart again.
            const KitIcon icon = (i++ % 2) ? icons::receipt() : icons::chart();
            out << GroupTile{icon, say(ru, ar), [] {
                             }};
        }
        return out;
    };
    Q_UNUSED(t)
    QList<TileGroup> g;
    // The fields are filled by position, so this order has to follow the declaration of TileGroup.
    // This is the one group with a subtitle; the others pass std::nullopt there.
    g << TileGroup{icons::person(),
                   say("Моя смена", "ورديتي"),
                   rgba(0xFF0A84FF),
                   tiles({{"Открыть смену", "فتح الوردية"}, {"Мои продажи", "مبيعاتي"}}),
                   say("Анна Смирнова · с 09:00", "آنا سميرنوفا · منذ 09:00"),
                   true,
                   false,
                   QStringLiteral("personal")};
    g << TileGroup{icons::receipt(),
                   say("Продажи", "المبيعات"),
                   rgba(0xFF30A46C),
                   tiles({{"Касса", "الصندوق"},
                          {"Заказы", "الطلبات"},
                          {"Чеки", "الإيصالات"},
                          {"Возвраты", "المرتجعات"},
                          {"Доставка", "التوصيل"}}),
                   std::nullopt,
                   false,
                   true,
                   QStringLiteral("sales")};
    // The last label is much longer than the rest, which shows how a tile copes with a text that
    // may not fit on one line.
    g << TileGroup{icons::inventory(),
                   say("Склад", "المستودع"),
                   rgba(0xFFB7791F),
                   tiles({{"Остатки", "المخزون"},
                          {"Инвентаризация", "الجرد"},
                          {"Перемещения между точками", "التحويلات بين الفروع"}}),
                   std::nullopt,
                   false,
                   false,
                   QStringLiteral("stock")};
    g << TileGroup{icons::chart(),
                   say("Отчёты", "التقارير"),
                   rgba(0xFF8E44AD),
                   tiles({{"Выручка", "الإيرادات"}, {"Дашборд", "لوحة المعلومات"}}),
                   std::nullopt,
                   false,
                   false,
                   QStringLiteral("reports")};
    g << TileGroup{icons::settings(),
                   say("Настройки", "الإعدادات"),
                   rgba(0xFF5A6270),
                   tiles({{"Принтеры", "الطابعات"}, {"Устройство", "الجهاز"}}),
                   std::nullopt,
                   false,
                   false,
                   QStringLiteral("settings")};
    return g;
}

TEST_P(KitRender, TileGrids)
{
    const struct
    {
        const char *scene;
        int width;
        bool light;
    } cases[] = {{"tile_grid_office", 1200, true},
                 {"tile_grid_till", 760, false},
                 {"tile_squares", 459, true}};
    // The same groups are drawn at three widths, and the width of 459 is the one where the test
    // goes on to use the grid's squares.
    for (const auto &c : cases) {
        App app(arabic(), QSize(c.width, 720));
        auto *page = new QWidget;
        if (c.light)
            applyOfficeLook(page);
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new TileColumnGrid(sampleGroups(*this, arabic()), c.light, 9));
        app.navigator->setRoot(page);
        app.show();
        save(&app.window, QString::fromLatin1(c.scene));
        // Only the narrow case goes further: it clicks the first square and takes a second picture
        // of the window, after save has let the click's effects be drawn.
        if (QString::fromLatin1(c.scene) == QLatin1String("tile_squares")) {
            auto *grid = page->findChild<TileColumnGrid *>();
            QTest::mouseClick(grid->square(0), Qt::LeftButton);
            save(&app.window, QStringLiteral("group_page"));
        }
    }
}

// Runs each test once per code. A further code would need more than an entry here, since arabic
// treats anything other than ar as Russian.
INSTANTIATE_TEST_SUITE_P(Languages,
                         KitRender,
                         ::testing::Values(QStringLiteral("ru"), QStringLiteral("ar")),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             // The code becomes the end of the test name, as in
                             // TillPageWithBarsAndButtons/ar. GoogleTest wants such names unique
                             // and made of letters, digits or underscores.
                             return info.param.toStdString();
                         });

} // namespace
