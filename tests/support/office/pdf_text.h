#pragma once

// The text of a printed PDF without its white space, for checking what a print holds and in
// which order.

#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovu::test {

inline QString pdfText(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    EXPECT_EQ(pdf.status(), QPdfDocument::Status::Ready);
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text();
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace tovu::test
