// The report blocks' figures (change percentages, shares, bars, width classes, permission rule)
// and the expiry date field's rules.

#include "expiry_date_field.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_report_kit.h"

#include "i18n.h"
#include "screen_host.h"
#include "test_support.h"
#include "theme.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovu;

// The percentage is the change divided by the signed previous figure, not by its size: from -100
// to -50 is +50 over -100, which gives -50%. 299 against 300 is -0.33%, so it rounds to 0 and its
// text carries neither arrow nor sign.
TEST(OfficeReportKit, ChangePercentRoundsHalvesAwayFromZero)
{
    // An empty p means there is no percentage to show, either because one of the figures is
    // missing or because the previous one is 0 and cannot be a divisor. Its text is then empty,
    // unlike a real 0, which reads "0%".
    const struct
    {
        std::optional<double> now, previous;
        std::optional<qint64> p;
        const char *text;
    } cases[] = {
        {250, 200, 25, "▲ +25%"},
        {299, 300, 0, "0%"},
        {176, 200, -12, "▼ -12%"},
        {-50, -100, -50, "▼ -50%"},
        {201, 200, 1, "▲ +1%"},  // +0.5 → 1
        {199, 200, -1, "▼ -1%"}, // −0.5 → −1
        {5, 0, std::nullopt, ""},
        {std::nullopt, 10, std::nullopt, ""},
        {10, std::nullopt, std::nullopt, ""},
    };
    // The text is made from changePercent's own result, so a row fails twice when the number is
    // wrong and once when only the wording is.
    for (const auto &c : cases) {
        EXPECT_EQ(changePercent(c.now, c.previous), c.p) << c.text;
        EXPECT_EQ(changeText(changePercent(c.now, c.previous)), QString::fromUtf8(c.text));
    }
    // The second argument says that a lower figure is better. It swaps Good and Bad for the same
    // sign, while 0 and a missing percentage stay Neutral.
    EXPECT_EQ(changeDirection(25, false), ChangeDirection::Good);
    EXPECT_EQ(changeDirection(25, true), ChangeDirection::Bad);
    EXPECT_EQ(changeDirection(-3, true), ChangeDirection::Good);
    EXPECT_EQ(changeDirection(0, false), ChangeDirection::Neutral);
    EXPECT_EQ(changeDirection(std::nullopt, false), ChangeDirection::Neutral);
}

TEST(OfficeReportKit, KpiTileChangeLine)
{
    const QString hint = QStringLiteral("к прошлой неделе");
    // The shown value is a ready-made string; the change comes from the two numbers after it, here
    // 250 against 200, so +25%.
    OfficeKpiTile up({QStringLiteral("Выручка"), QStringLiteral("250"), 250, 200, hint});
    EXPECT_EQ(up.changeLine(), QStringLiteral("▲ +25% ") + hint);
    EXPECT_EQ(up.changePartColor(), QColor::fromRgba(0xFF30D158));
    // The trailing true marks a figure where less is better, so the same +25% turns from green to
    // red.
    OfficeKpiTile lower({QStringLiteral("Списания"), QStringLiteral("250"), 250, 200, hint, true});
    EXPECT_EQ(lower.changePartColor(), QColor::fromRgba(0xFFFF453A));
    // A previous figure of 0 gives no percentage. The line still keeps its hint, with a dash in
    // place of the change, and takes the neutral grey.
    OfficeKpiTile noPrevious({QStringLiteral("Чеки"), QStringLiteral("9"), 9, 0, hint});
    EXPECT_EQ(noPrevious.changeLine(), QStringLiteral("- ") + hint);
    EXPECT_EQ(noPrevious.changePartColor(), QColor::fromRgba(0xFFAEAEB2));
    // Without a hint there is no change line, even though 9 against 3 would give +200%.
    OfficeKpiTile noHint({QStringLiteral("Чеки"), QStringLiteral("9"), 9, 3});
    EXPECT_EQ(noHint.changeLine(), QString());
}

TEST(OfficeReportKit, SharesBarsSizesAndPermission)
{
    EXPECT_EQ(sharePercent(1, 8), 13); // 12.5 → 13
    // A total of 0 must give 0 and not a division by zero.
    EXPECT_EQ(sharePercent(5, 0), 0);
    // Shares are taken from the total passed in, not from the sum of the rows: the rows add up to
    // 4, yet with a total of 0 both read 0%.
    OfficeShareList list({{QStringLiteral("Плов"), 3}, {QStringLiteral("Чай"), 1}}, 0, {});
    EXPECT_EQ(list.shareTexts(), (QStringList{QStringLiteral("0%"), QStringLiteral("0%")}));

    // Small bars are held at a visible minimum: an empty value gets 0.01, and a value above zero
    // at least 0.02, so 1 of 1000 is raised from 0.001. The first call also has a maximum of 0,
    // which must not divide.
    EXPECT_DOUBLE_EQ(barFraction(0, 0), 0.01);
    EXPECT_DOUBLE_EQ(barFraction(1, 1000), 0.02);
    EXPECT_DOUBLE_EQ(barFraction(500, 1000), 0.5);
    // The gap narrows between 14 and 15 bars, so these two counts pin both sides of the switch.
    OfficeBarChart fourteen(QList<double>(14, 1), {}, {});
    OfficeBarChart fifteen(QList<double>(15, 1), {}, {});
    EXPECT_EQ(fourteen.gap(), 6);
    EXPECT_EQ(fifteen.gap(), 2);

    // Each bound belongs to the wider class: 600 is already Tablet and 1100 already Desktop. NaN
    // compares false with any bound and must come out as Desktop.
    EXPECT_EQ(officeSizeOf(599.9), OfficeSize::Phone);
    EXPECT_EQ(officeSizeOf(600), OfficeSize::Tablet);
    EXPECT_EQ(officeSizeOf(1100), OfficeSize::Desktop);
    EXPECT_EQ(officeSizeOf(std::nan("")), OfficeSize::Desktop);

    // The owner's permission list is left empty on purpose: the role alone grants staff.manage,
    // while the cashier has just what the list names.
    RosterUser owner;
    owner.role = QStringLiteral("owner");
    RosterUser cashier;
    cashier.role = QStringLiteral("staff");
    cashier.permissions = {QStringLiteral("reports.view")};
    EXPECT_TRUE(officeCan(owner, u"staff.manage"));
    EXPECT_TRUE(officeCan(cashier, u"reports.view"));
    EXPECT_FALSE(officeCan(cashier, u"staff.manage"));
}

TEST(OfficeReportKit, SampleReportRender)
{
    QWidget page;
    // A style sheet without a selector applies to the child widgets too. That is the condition the
    // card's surface checks below need, so keep it free of a selector.
    page.setStyleSheet(QStringLiteral("background: #1C1C1E;"));
    page.resize(900, 560);
    auto *l = new QVBoxLayout(&page);
    const QString hint = QStringLiteral("к прошлой неделе");
    // The tiles cover the change line's cases: a rise, a change that rounds to 0%, a rise that
    // counts as bad, a previous figure of 0, and a tile with no comparison at all.
    l->addWidget(new OfficeTileGrid(
        4,
        {new OfficeKpiTile(
             {QStringLiteral("Выручка"), QStringLiteral("1 250 000"), 250, 200, hint}),
         new OfficeKpiTile({QStringLiteral("Чеки"), QStringLiteral("312"), 299, 300, hint}),
         new OfficeKpiTile(
             {QStringLiteral("Списания"), QStringLiteral("42 000"), 250, 200, hint, true}),
         new OfficeKpiTile({QStringLiteral("Гости"), QStringLiteral("98"), 98, 0, hint}),
         new OfficeKpiTile({QStringLiteral("Средний чек"), QStringLiteral("4 006")})}));
    OfficeBarChart::Options chart;
    // The index counts from zero, so 3 is the bar of value 8, the tallest. The seam check below
    // includes it along with two plain bars.
    chart.highlightIndex = 3;
    auto *chartView = new OfficeBarChart({3, 5, 0, 8, 2, 6, 4},
                                         {QStringLiteral("Пн"),
                                          QStringLiteral("Вт"),
                                          QStringLiteral("Ср"),
                                          QStringLiteral("Чт"),
                                          QStringLiteral("Пт"),
                                          QStringLiteral("Сб"),
                                          QStringLiteral("Вс")},
                                         chart);
    auto *card = new OfficeCard(QStringLiteral("По дням"), chartView);
    l->addWidget(card);
    l->addWidget(new OfficeShareList({{QStringLiteral("Плов"), 6}, {QStringLiteral("Чай"), 2}},
                                     8,
                                     [](double v) { return QString::number(v); }));
    // The positions read below come from the layout, so the page is shown and its events handled
    // before the grab.
    page.show();
    QApplication::processEvents();
    QDir().mkpath(test::artifactsDir());
    // The pixel checks all read this one image, at widget coordinates mapped to the page. That
    // holds while one logical pixel is one image pixel.
    const QImage shot = page.grab().toImage();
    EXPECT_TRUE(shot.save(test::artifactsDir() + QStringLiteral("/office_report_blocks.png")));

    // The card paints its surface even where the page's style sheet reaches its insides: at the
    // body's padding beside the chart and in the title row.
    const QPoint bodyPad = card->mapTo(&page, QPoint(6, card->height() - 6));
    const QPoint titleRow = card->mapTo(&page, QPoint(card->width() - 6, 6));
    EXPECT_EQ(shot.pixel(bodyPad), tovu::palette::OfficeSurface);
    EXPECT_EQ(shot.pixel(titleRow), tovu::palette::OfficeSurface);
    // Each bar is one even fill from below its rounded top to its foot: no seam across it.
    for (int i : {1, 3, 5}) {
        // The aligned rectangle grows a fractional bar to whole pixels, so its edge rows may be
        // blended with the background. The scan therefore starts 4 px down, past the rounding, and
        // stops a row above the bottom.
        const QRect bar = chartView->barRect(i).toAlignedRect();
        const int x = chartView->mapTo(&page, bar.center()).x();
        const int top = chartView->mapTo(&page, QPoint(0, bar.top() + 4)).y();
        const int foot = chartView->mapTo(&page, QPoint(0, bar.bottom() - 1)).y();
        // The reference colour is read from the bar itself, so the check is about evenness and
        // works for highlighted and plain bars alike.
        const QRgb fill = shot.pixel(x, top);
        for (int y = top; y <= foot; ++y)
            ASSERT_EQ(shot.pixel(x, y), fill) << "bar " << i << " y " << y;
    }
}

TEST(OfficeReportKit, ALoadErrorMadeBeforeItsPageSpeaksThePagesLanguage)
{
    test::ScreenHost host({.size = {800, 600}, .language = QStringLiteral("en")});
    // As the screens make it: without a parent, then placed on the page.
    auto *error = officeStateBody(QStringLiteral("No connection"), [] {});
    host.show(error);
    // The body comes back as a general widget; the cast shows that an error text produced the load
    // error view. It is asserted because the view is used from here on.
    auto *view = qobject_cast<OfficeLoadError *>(error);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return view->isVisible(); }));
    EXPECT_EQ(view->retryButton()->label(), generalL(QStringLiteral("en")).tryAgain);
    // The label may follow the language change a little later than the call finishes, so it is
    // waited for and not read at once.
    test::await(host.locale()->setLocale(QStringLiteral("uz")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return view->retryButton()->label() == generalL(QStringLiteral("uz")).tryAgain; }));
}

TEST(ExpiryDateField, DayKeysAndShownForm)
{
    // Month and day are padded to two digits but the year is not: year 999 gives "999-12-31".
    EXPECT_EQ(expiryDayKey(QDate(2025, 3, 7)), QStringLiteral("2025-03-07"));
    EXPECT_EQ(expiryDayKey(QDate(999, 12, 31)), QStringLiteral("999-12-31"));
    EXPECT_EQ(dayKeyShown(QStringLiteral("2025-03-07")), QStringLiteral("07.03.2025"));
    // A key that is not a full day is shown as it stands.
    EXPECT_EQ(dayKeyShown(QStringLiteral("2025-03")), QStringLiteral("2025-03"));
}

TEST(ExpiryDateField, PickerSpanAndClearing)
{
    // For a today of 15 January 2025 the span runs from 1 January of the year before to 1 January
    // ten years ahead. With no date set, the picker opens on today.
    const ExpiryPickerSpan span = expiryPickerSpan(std::nullopt, QDate(2025, 1, 15));
    EXPECT_EQ(span.first, QDate(2024, 1, 1));
    EXPECT_EQ(span.last, QDate(2035, 1, 1));
    EXPECT_EQ(span.initial, QDate(2025, 1, 15));
    // A batch that expired long ago still opens the picker inside its span.
    EXPECT_EQ(expiryPickerSpan(QDate(2020, 5, 1), QDate(2025, 1, 15)).initial, QDate(2024, 1, 1));

    // Both fields report into this one list, so its single entry at the end also shows that
    // building them reports nothing.
    std::vector<std::optional<QDate>> changes;
    ExpiryDateField empty(
        std::nullopt, [&](auto d) { changes.push_back(d); }, true);
    EXPECT_EQ(empty.shownText(), QStringLiteral("Не указан"));
    EXPECT_EQ(empty.clearButton(), nullptr);
    ExpiryDateField set(
        QDate(2025, 3, 7), [&](auto d) { changes.push_back(d); }, false);
    EXPECT_EQ(set.shownText(), QStringLiteral("07.03.2025"));
    ASSERT_NE(set.clearButton(), nullptr);
    // The cast is unchecked: the clear button has to stay a PressInk for this click to be valid.
    static_cast<PressInk *>(set.clearButton())->click();
    // Asserted because front() on an empty vector is undefined. Clearing reports an empty date.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.front(), std::nullopt);
}

TEST(ExpiryDateField, ReasonChipPutsTheReasonInFront)
{
    const QString reason = QStringLiteral("Истёк срок годности");
    // The note is trimmed before the reason and ". " go in front of it.
    EXPECT_EQ(noteWithReason(QStringLiteral("  old stock "), QStringLiteral("Past expiry date")),
              QStringLiteral("Past expiry date. old stock"));
    // An empty note gives the reason alone, without a trailing full stop.
    EXPECT_EQ(noteWithReason(QString(), reason), reason);
    QLineEdit note(QStringLiteral(" помята коробка "));
    ExpiryReasonChip chip(&note);
    EXPECT_TRUE(chip.isChipEnabled());
    chip.press();
    EXPECT_EQ(note.text(), reason + QStringLiteral(". помята коробка"));
    EXPECT_FALSE(chip.isChipEnabled());
    // A second press must change nothing, or the reason would stand in the note twice.
    chip.press();
    EXPECT_EQ(note.text(), reason + QStringLiteral(". помята коробка"));
}

// Rows in a scroll area take the height their cells need at the real width: short rows stay one
// line high, so a list that fits does not scroll, and a long cell wraps onto more lines.
TEST(OfficeTableRow, HeightFollowsTheWidthInAScrollArea)
{
    QScrollArea scroll;
    // The inner widget has to follow the viewport's width; the rows' wrapping and the width check
    // below depend on it.
    scroll.setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    // Without margins a row is exactly as wide as the viewport, which is compared below.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString longName = QStringLiteral(
        "ООО «Зелёный сад» — овощи, фрукты, зелень и сухофрукты с доставкой по городу");
    QList<QWidget *> rows;
    for (const QString &name :
         {QStringLiteral("Мясной двор"), QStringLiteral("Fresh Milk"), longName}) {
        QWidget *row = officeTableRow({{name, 3, Qt::AlignLeading},
                                       {QStringLiteral("Ташкент"), 2, Qt::AlignLeading},
                                       {QStringLiteral("12"), 1, Qt::AlignTrailing}},
                                      {.sub = QStringLiteral("поставщик")});
        column->addWidget(row);
        rows << row;
    }
    // The stretch takes the spare height. Without it the layout could share that height among the
    // rows, and they would no longer match heightForWidth.
    column->addStretch(1);
    scroll.setWidget(inner);
    scroll.resize(900, 400);
    scroll.show();
    QApplication::processEvents();

    const int oneLine = rows.at(0)->height();
    // 13 px text and the 12 px sub line under it, 2 px apart, inside 16 px of padding.
    EXPECT_GE(oneLine, 32 + 13 + 2 + 12);
    // The upper bound is 32 + 2 * 27 = 86, the height with both lines doubled. Anything from 59 to
    // 85 leaves room for the font's own line spacing and still means one line.
    EXPECT_LT(oneLine, 32 + 2 * (13 + 2 + 12));
    EXPECT_EQ(rows.at(0)->sizeHint().height(), oneLine);
    EXPECT_LE(rows.at(0)->minimumSizeHint().height(), oneLine);
    EXPECT_FALSE(scroll.verticalScrollBar()->isVisible());
    for (QWidget *row : rows) {
        EXPECT_EQ(row->width(), scroll.viewport()->width());
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    }
    EXPECT_GT(rows.at(2)->height(), oneLine);

    // Narrower, the long name wraps onto more lines, and the short rows keep their height.
    const int wrapped = rows.at(2)->height();
    // Only the width changes, so any growth of a row comes from wrapping.
    scroll.resize(420, 400);
    QApplication::processEvents();
    EXPECT_GT(rows.at(2)->height(), wrapped);
    EXPECT_EQ(rows.at(1)->height(), oneLine);
    EXPECT_EQ(rows.at(2)->height(), rows.at(2)->heightForWidth(rows.at(2)->width()));
}
