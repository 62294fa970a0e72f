/*
 * Builds a screen host with a plain root page for each test, so that dialogs open over its
 * navigator, and presses keypad keys by name with mouse clicks.
 */
#include "till/till_dialogs_fixture.h"

namespace tovu::test {

void TillDialogTest::SetUp()
{
    screen = std::make_unique<ScreenHost>(ScreenHost::Options{.size = {1280, 800}});
    navigator = screen->navigator();
    root = new QWidget;
    auto *l = new QVBoxLayout(root);
    l->addStretch(1);
    screen->show(root);
}

void TillDialogTest::TearDown()
{
    screen.reset();
}

void TillDialogTest::tapKeys(Keypad *pad, const QStringList &keys) const
{
    for (const QString &key : keys) {
        QAbstractButton *button = pad->keyButton(key);
        // A missing key ends this helper but not the test that called it.
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

} // namespace tovu::test
