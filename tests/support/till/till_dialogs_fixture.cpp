#include "till/till_dialogs_fixture.h"

namespace tovu::test {

void TillDialogTest::SetUp()
{
    VirtualKeyboard::resetForTests();
    navigator = new Navigator;
    navigator->resize(1280, 800);
    root = new QWidget;
    auto *l = new QVBoxLayout(root);
    l->addStretch(1);
    navigator->setRoot(root);
    navigator->show();
    QApplication::setActiveWindow(navigator);
    QApplication::processEvents();
}

void TillDialogTest::TearDown()
{
    delete navigator;
    VirtualKeyboard::resetForTests();
}

void TillDialogTest::tapKeys(Keypad *pad, const QStringList &keys) const
{
    for (const QString &key : keys) {
        QAbstractButton *button = pad->keyButton(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

} // namespace tovu::test
