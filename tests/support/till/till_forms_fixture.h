#pragma once

// Answers the unsaved-changes question of the till's forms.

#include "navigator.h"
#include "office_form.h"

#include "test_support.h"

#include <QTest>

namespace tovu::test {

const char *unsavedButtonName(UnsavedChoice choice);
bool unsavedQuestionShown(const Navigator &navigator);
bool unsavedOffersSave(const Navigator &navigator);
// Waits for the question and taps the answer; false when the question or the button never came.
bool answerUnsaved(const Navigator &navigator, UnsavedChoice choice);

} // namespace tovu::test
