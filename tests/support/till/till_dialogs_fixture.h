#pragma once

// A navigator with a root page to open the till's dialogs on, and a holder for a dialog's pending
// result.

#include "kit_modal.h"
#include "navigator.h"
#include "till_dialogs.h"
#include "virtual_keyboard.h"

#include "screen_host.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovu::test {

class TillDialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The first widget of type W in the top modal (with the object name when given).
    template<typename W = QWidget>
    W *inModal(const QString &name = {}) const
    {
        QWidget *layer = navigator->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }
    // Taps a key of the keypad in the top modal.
    void tapKeys(Keypad *pad, const QStringList &keys) const;
    FakePlugins plugins;
    std::unique_ptr<ScreenHost> screen;
    Navigator *navigator = nullptr;
    QWidget *root = nullptr;
};

} // namespace tovu::test
