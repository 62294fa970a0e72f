#pragma once

// A tab's items as lines a table of cases compares: "# title" of a heading, "note …",
// "stats a=b; …", "label | value | sub" of a row, "bar label | value | sub | 50%" of a bar,
// "group label | value | sub" of a group and "  label | …" of a row inside one. A red value or
// sub line ends in " (red)", a green one in " (green)". A row made when first read is laid out
// with the lines it then has.

#include "printers.h"
#include "reports_items.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tovu::test {

inline QString reportColorMark(std::optional<QRgb> color)
{
    if (!color)
        return {};
    if (*color == ReportRed)
        return QStringLiteral(" (red)");
    if (*color == ReportGreen)
        return QStringLiteral(" (green)");
    return QStringLiteral(" (#%1)").arg(*color, 8, 16, QLatin1Char('0'));
}

inline QStringList reportLines(const QList<ReportItem> &items)
{
    QStringList out;
    const auto tail = [](const ReportItem &i) -> QString {
        return QStringLiteral(" | ") + i.value
               + (i.sub.isEmpty() ? QString() : QStringLiteral(" | ") + i.sub);
    };
    for (const ReportItem &item : items) {
        const ReportItem &i = item.made();
        EXPECT_EQ(item.hasSub(), !i.sub.isEmpty()) << i.label.toStdString();
        EXPECT_EQ(item.kind, i.kind) << i.label.toStdString();
        EXPECT_EQ(item.inGroup, i.inGroup) << i.label.toStdString();
        switch (i.kind) {
        case ReportItem::Kind::Section:
            out << QStringLiteral("# ") + i.label;
            break;
        case ReportItem::Kind::Note:
            out << QStringLiteral("note ") + i.label;
            break;
        case ReportItem::Kind::Stats: {
            QStringList tiles;
            for (const ReportStat &s : i.stats)
                tiles << s.label + QLatin1Char('=') + s.value + reportColorMark(s.color);
            out << QStringLiteral("stats ") + tiles.join(QStringLiteral("; "));
            break;
        }
        case ReportItem::Kind::Bar:
            out << QStringLiteral("bar ") + i.label + tail(i) + QStringLiteral(" | ")
                       + QString::number(std::lround(i.fraction * 100)) + QLatin1Char('%');
            break;
        case ReportItem::Kind::Group:
            out << QStringLiteral("group ") + i.label + tail(i) + reportColorMark(i.subColor);
            break;
        case ReportItem::Kind::Row:
        case ReportItem::Kind::LedgerRow:
            out << (item.inGroup ? QStringLiteral("  ") : QString()) + i.label + tail(i)
                       + (i.value2.isEmpty() ? QString() : QStringLiteral(" | ") + i.value2)
                       + reportColorMark(i.color);
            break;
        }
    }
    return out;
}

inline QStringList reportLines(const ReportTab &tab)
{
    return reportLines(tab.items);
}

} // namespace tovu::test
