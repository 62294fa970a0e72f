/*
 * Builds one page with a field of each input kind, two keyboard toggles and a counting button,
 * then shows it in the fixture's window. Setup ends with no field focused and the keyboard loaded,
 * so a test starts by focusing a field and then pressing keys by id. Teardown puts the
 * process-wide test settings back.
 */
#include "kit/keyboard_fixture.h"

namespace tovu::test {

// The key repeat timings are the defaults: the test main reset every test seam.
void KeyboardFixture::SetUp()
{
    page = new QWidget;
    auto *l = new QVBoxLayout(page);
    text = new QLineEdit;
    email = new QLineEdit;
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    number = new QLineEdit;
    // Input type set directly here and on `noKeyboard`; the email, decimal and phone fields carry
    // Qt input method hints instead.
    setKeyboardInputType(number, InputConfiguration::Type::Number);
    decimal = new QLineEdit;
    decimal->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    phone = new QLineEdit;
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    multi = new QPlainTextEdit;
    multi->setFixedHeight(60);
    noKeyboard = new QLineEdit;
    setKeyboardInputType(noKeyboard, InputConfiguration::Type::None);
    pushButton = new QPushButton(QStringLiteral("Тык"));
    QObject::connect(pushButton, &QPushButton::clicked, [this] { ++pushClicks; });
    barToggle = new KeyboardToggleButton(false);
    textToggle = new KeyboardTextToggle(QColor::fromRgba(0xFF6B6B70));
    for (QWidget *w : std::initializer_list<QWidget *>{text,
                                                       email,
                                                       number,
                                                       decimal,
                                                       phone,
                                                       multi,
                                                       noKeyboard,
                                                       pushButton,
                                                       barToggle,
                                                       textToggle})
        l->addWidget(w);
    // Takes the leftover height below the fields, which is the blank area `emptySpot` points into.
    l->addStretch(1);
    screen.show(page);
    // Showing a window can hand focus to a field, which would count as a focus the test never
    // asked for.
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    test::await(VirtualKeyboard::instance()->load());
}

void KeyboardFixture::TearDown()
{
    setKeyRepeatTimings({});
    VirtualKeyboard::setClockForTests(nullptr);
}

void KeyboardFixture::focus(QWidget *w)
{
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

void KeyboardFixture::press(const QString &id)
{
    QWidget *key = host->panel()->key(id);
    // A failed assertion leaves only this helper; the calling test runs on unless it checks for
    // fatal failures.
    ASSERT_NE(key, nullptr) << id.toStdString();
    QTest::mouseClick(key, Qt::LeftButton);
    QApplication::processEvents();
}

QPoint KeyboardFixture::emptySpot() const
{
    // Ten pixels above the page's bottom edge: a page of 1000 by 900 gives (500, 890), then mapped
    // into window coordinates.
    return page->mapTo(&window, QPoint(page->width() / 2, page->height() - 10));
}

QPoint KeyboardFixture::pushButtonCentre() const
{
    return pushButton->mapTo(&window, pushButton->rect().center());
}

} // namespace tovu::test
