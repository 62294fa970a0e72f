/*
 * Finds the unsaved-changes question in the navigator's top modal by the object names of its
 * buttons, and answers it with a click. The stay button marks the question as shown, while the
 * save button is looked up separately.
 */
#include "till/till_forms_fixture.h"

#include <QApplication>

namespace tovu::test {

const char *unsavedButtonName(UnsavedChoice choice)
{
    switch (choice) {
    case UnsavedChoice::Save:
        return "unsaved-save";
    case UnsavedChoice::Discard:
        return "unsaved-discard";
    case UnsavedChoice::Stay:
        // Stay leaves the switch and shares the final return, so the function has a result on
        // every path.
        break;
    }
    return "unsaved-stay";
}

bool unsavedQuestionShown(const Navigator &navigator)
{
    QWidget *top = navigator.topModal();
    return top && top->findChild<QWidget *>(QStringLiteral("unsaved-stay"));
}

bool unsavedOffersSave(const Navigator &navigator)
{
    QWidget *top = navigator.topModal();
    return top && top->findChild<QWidget *>(QStringLiteral("unsaved-save"));
}

bool answerUnsaved(const Navigator &navigator, UnsavedChoice choice)
{
    const QString name = QString::fromLatin1(unsavedButtonName(choice));
    // Waits for the wanted button rather than for a modal, so another dialog on top is not taken
    // for the question.
    if (!waitUntil([&] {
            QWidget *top = navigator.topModal();
            return top && top->findChild<QWidget *>(name);
        }))
        return false;
    QTest::mouseClick(navigator.topModal()->findChild<QWidget *>(name), Qt::LeftButton);
    QApplication::processEvents();
    return true;
}

} // namespace tovu::test
