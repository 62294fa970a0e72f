#pragma once

#include <QString>
#include <Qt>

class QFontMetricsF;
class QWidget;

namespace tovu {

class LocaleController;

// Keeps the layout direction of `root` (and so of every widget below it that does not set its
// own) right to left while the controller's language is written right to left, switching at once
// when the language changes.
void followTextDirection(QWidget *root, LocaleController *controller);

// The direction a painted text is laid out in, whatever the view's or the painter's: that of its
// first strong letter, and left to right without one. An Arabic name reads from the right with
// its number ("50 طلبية") at its start, and a phone number, a code or an amount in a right-to-left
// row keeps its own order ("+998 71 200 00 00", not "00 00 200 71 998+").
Qt::LayoutDirection ownTextDirection(const QString &text);

// `text` as it fits in `width`: whole when it fits, else cut at its end with an ellipsis. The end
// is that of the text's own direction (its first strong letter, the layout's when it has none),
// and the ellipsis is pinned to it: a bare ellipsis takes the row's direction, which put it before
// "Bahasa Indo" in a right-to-left menu and on the right of an Arabic name in a left-to-right one.
QString elideText(const QFontMetricsF &metrics,
                  const QString &text,
                  double width,
                  Qt::LayoutDirection layout);

} // namespace tovu
