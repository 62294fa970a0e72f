#pragma once

// What the sales invoice page's tests share: the wholesale manager of the sample venue, the
// texts a page shows, and keys typed into a field.

#include "api_records.h"
#include "kit_widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tovu::test {

// A manager who may sell wholesale (`stock.manage`).
inline RosterUser wholesaleManager()
{
    RosterUser u;
    u.id = QStringLiteral("u-head");
    u.name = QStringLiteral("Sevara");
    u.role = QStringLiteral("manager");
    u.permissions << QStringLiteral("stock.manage");
    return u;
}

// The non-empty texts shown below `root`, in widget order.
inline QStringList shownTexts(const QWidget *root)
{
    QStringList out;
    for (const KitText *t : root->findChildren<KitText *>())
        if (t->isVisibleTo(root) && !t->text().isEmpty())
            out << t->text();
    return out;
}

// Each character as a key press, as a keyboard types it (a field's validator sees each).
inline void typeInto(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

} // namespace tovu::test
