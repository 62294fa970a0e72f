/*
 * Settles which way text and widgets read: the root follows the controller's language, while a
 * single string is judged by its own letters. Eliding differs from ownTextDirection in one point:
 * text without a strong letter takes the layout's direction instead of left to right.
 */
#include "text_direction.h"

#include "i18n.h"

#include <QFontMetricsF>
#include <QWidget>

#include <optional>

namespace tovu {

void followTextDirection(QWidget *root, LocaleController *controller)
{
    root->setLayoutDirection(layoutDirectionFor(controller->code()));
    QObject::connect(controller, &LocaleController::changed, root, [root, controller] {
        root->setLayoutDirection(layoutDirectionFor(controller->code()));
    });
}

Qt::LayoutDirection ownTextDirection(const QString &text)
{
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

namespace {

std::optional<Qt::LayoutDirection> strongDirection(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
        case QChar::DirLRE:
        case QChar::DirLRO:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace

QString elideText(const QFontMetricsF &metrics,
                  const QString &text,
                  double width,
                  Qt::LayoutDirection layout)
{
    // The 0.01 absorbs rounding, so text measured at exactly this width stays whole.
    if (metrics.horizontalAdvance(text) <= width + 0.01)
        return text;
    // Qt's right elision keeps the logical start, which is the reading start either way.
    QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    if (cut.isEmpty() || cut == text)
        return cut;
    // Read from the full text, as the cut may have lost the first strong letter: "50 طلبية" cut
    // after its digits would fall back to the layout.
    const Qt::LayoutDirection own = strongDirection(text).value_or(layout);
    cut += own == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E); // RLM / LRM
    return cut;
}

} // namespace tovu
