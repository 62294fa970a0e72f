#pragma once

// The line builder of printed documents: wraps at blanks, centres, pairs a label with a value
// aligned right, lays out item rows in three columns, and adds the markup lines of the print
// engine. Lines are only appended; the caller takes `lines` when the document is complete.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovu {

class Slip final
{
public:
    explicit Slip(int width, QString language = QStringLiteral("ru"));

    int width;
    QString language; // the paper language: only the guest-bill footer reads it
    QStringList lines;

    void gap();
    void rule();
    void text(const QString &text, bool bold = false, bool center = false);
    void title(const QString &text);
    // Printed at double width and centred: callers pass at most half the width.
    void big(const QString &text);
    void qr(const QString &data);
    void pair(const QString &left, const QString &right, bool bold = false);
    // An indented sub-line under an item.
    void detail(const QString &text, const QString &value = {});
    // Name, quantity in 7 and amount in 11 characters; needs a width of at least 19.
    void item(const QString &name, const QString &qty, const QString &amount);
    void itemsHead(const QString &name, const QString &qty, const QString &amount);
    void venue(bool showLogo,
               const std::optional<QString> &name,
               const QStringList &headerLines = {},
               const QStringList &promoLines = {},
               const std::optional<QString> &promoQr = std::nullopt);
    void guestBillFooter(const QString &total,
                         const QList<std::pair<QString, QString>> &after = {});

    // Rows of at most `width` characters, broken at blanks; a longer word is cut. Always at least
    // one row.
    static QStringList wrap(const QString &text, int width);

private:
    void centredRows(const QString &text);
};

} // namespace tovu
