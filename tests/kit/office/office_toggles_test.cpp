// The office forms' switch row and filter chip: taps and Space flip them and report the new value,
// a disabled one keeps its value, the owner's own changes report nothing, and both take the focus
// by Tab and carry their text as the accessible name. Their look is rendered for a reviewer.

#include "office_form.h"

#include "theme.h"

#include "pixels.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

enum class Kind { SwitchRow, FilterChip };

struct ToggleCase
{
    Kind kind;
    bool enabled;
    bool start;
};

class OfficeToggles : public ::testing::TestWithParam<ToggleCase>
{
protected:
    void SetUp() override
    {
        const ToggleCase &c = GetParam();
        auto *l = new QVBoxLayout(&host);
        before = new QLineEdit(&host);
        l->addWidget(before);
        if (c.kind == Kind::SwitchRow) {
            auto *row = new OfficeSwitchRow(
                QStringLiteral("Стоп-лист"), c.start, QStringLiteral("В продаже"), &host);
            spy = std::make_unique<QSignalSpy>(row, &OfficeSwitchRow::switched);
            toggle = row;
            value = [row] {
                return row->isOn();
            };
        } else {
            auto *chip = new OfficeFilterChip(QStringLiteral("Пн"), c.start, &host);
            spy = std::make_unique<QSignalSpy>(chip, &OfficeFilterChip::selectionChanged);
            toggle = chip;
            value = [chip] {
                return chip->isSelected();
            };
        }
        toggle->setEnabled(c.enabled);
        l->addWidget(toggle);
        host.resize(400, 200);
        host.show();
        QApplication::setActiveWindow(&host);
        QApplication::processEvents();
    }

    QWidget host;
    QLineEdit *before = nullptr;
    QAbstractButton *toggle = nullptr;
    std::function<bool()> value;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_P(OfficeToggles, TapsAndSpaceFlipAndReportTheNewValue)
{
    const ToggleCase &c = GetParam();
    QTest::mouseClick(toggle, Qt::LeftButton);
    if (!c.enabled) {
        EXPECT_EQ(value(), c.start);
        EXPECT_EQ(spy->count(), 0);
        return;
    }
    EXPECT_EQ(value(), !c.start);
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(0).toBool(), !c.start);

    // A tap takes no focus; Tab does, and Space then flips it back.
    EXPECT_FALSE(toggle->hasFocus());
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(toggle->hasFocus());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(value(), c.start);
    ASSERT_EQ(spy->count(), 2);
    EXPECT_EQ(spy->at(1).at(0).toBool(), c.start);

    // The owner setting the value (a reloaded record) is no user's flip.
    toggle->setChecked(!c.start);
    EXPECT_EQ(value(), !c.start);
    EXPECT_EQ(spy->count(), 2);
}

TEST_P(OfficeToggles, CarryTheirTextAsTheAccessibleName)
{
    const QString expected
        = GetParam().kind == Kind::SwitchRow ? QStringLiteral("Стоп-лист") : QStringLiteral("Пн");
    EXPECT_EQ(toggle->accessibleName(), expected);
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_EQ(toggle->focusPolicy(), Qt::TabFocus);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         OfficeToggles,
                         ::testing::Values(ToggleCase{Kind::SwitchRow, true, false},
                                           ToggleCase{Kind::SwitchRow, true, true},
                                           ToggleCase{Kind::SwitchRow, false, false},
                                           ToggleCase{Kind::FilterChip, true, false},
                                           ToggleCase{Kind::FilterChip, true, true},
                                           ToggleCase{Kind::FilterChip, false, true}));

int pixelsNear(const QImage &image, QRgb color)
{
    return test::pixelsNear(image, color, 12);
}

TEST(OfficeTogglesLook, SwitchShowsItsValueAndTheChipItsSelection)
{
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    page.setPalette(pal);
    auto *l = new QVBoxLayout(&page);
    auto *on = new OfficeSwitchRow(QStringLiteral("Капучино"), true);
    on->setSubline(QStringLiteral("Нет в продаже"), rgba(palette::Red), icons::errorOutlined());
    on->setOnColor(rgba(palette::Red));
    auto *off = new OfficeSwitchRow(QStringLiteral("Латте"), false, QStringLiteral("В продаже"));
    auto *selected = new OfficeFilterChip(QStringLiteral("Понедельник"), true);
    auto *plain = new OfficeFilterChip(QStringLiteral("Вторник"), false);
    for (QWidget *w : {static_cast<QWidget *>(on), static_cast<QWidget *>(off)})
        l->addWidget(w);
    l->addWidget(selected, 0, Qt::AlignLeft);
    l->addWidget(plain, 0, Qt::AlignLeft);
    page.resize(420, 240);
    page.show();
    QApplication::processEvents();
    page.grab().save(test::artifactsDir() + QStringLiteral("/office_toggles.png"));

    const QImage onShot = on->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage offShot = off->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage selectedShot = selected->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage plainShot = plain->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The track: the on colour while on, the border grey while off; light title text on both.
    EXPECT_GT(pixelsNear(onShot, palette::Red), 400);
    EXPECT_GT(pixelsNear(offShot, palette::OfficeBorder), 400);
    EXPECT_GT(pixelsNear(onShot, palette::OfficeText), 20);
    EXPECT_GT(pixelsNear(offShot, palette::OfficeSecondary), 20);
    // The selected chip is filled with the accent and carries white text; the other is not.
    EXPECT_GT(pixelsNear(selectedShot, palette::ActionBlue), selectedShot.width() * 20);
    EXPECT_GT(pixelsNear(selectedShot, palette::White), 20);
    EXPECT_EQ(pixelsNear(plainShot, palette::ActionBlue), 0);
    EXPECT_GT(pixelsNear(plainShot, palette::OfficeText), 20);
    // The focus ring stands out on the accent fill too.
    QApplication::setActiveWindow(&page);
    selected->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(selected->hasFocus());
    const QImage focused = selected->grab().toImage().convertToFormat(QImage::Format_RGB32);
    focused.save(test::artifactsDir() + QStringLiteral("/office_filter_chip_focused.png"));
    EXPECT_GE(test::pixelsNear(focused.copy(0, 8, 3, focused.height() - 16), palette::White, 40),
              focused.height() - 16);

    // Neither label is cut: each chip has the width it asks for.
    for (OfficeFilterChip *chip : {selected, plain})
        EXPECT_GE(chip->width(), chip->sizeHint().width());
}

} // namespace
