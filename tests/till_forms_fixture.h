#pragma once

// Answers the unsaved-changes question of the till's forms.

#include "navigator.h"
#include "office_form.h"

#include "test_support.h"

#include <QTest>

namespace tovu::test {

inline const char *unsavedButtonName(UnsavedChoice choice)
{
    switch (choice) {
    case UnsavedChoice::Save:
        return "unsaved-save";
    case UnsavedChoice::Discard:
        return "unsaved-discard";
    case UnsavedChoice::Stay:
        break;
    }
    return "unsaved-stay";
}

inline bool unsavedQuestionShown(const Navigator &navigator)
{
    QWidget *top = navigator.topModal();
    return top && top->findChild<QWidget *>(QStringLiteral("unsaved-stay"));
}

inline bool unsavedOffersSave(const Navigator &navigator)
{
    QWidget *top = navigator.topModal();
    return top && top->findChild<QWidget *>(QStringLiteral("unsaved-save"));
}

// Waits for the question and taps the answer; false when the question or the button never came.
inline bool answerUnsaved(const Navigator &navigator, UnsavedChoice choice)
{
    const QString name = QString::fromLatin1(unsavedButtonName(choice));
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
