#include "text_direction.h"

#include "i18n.h"

#include <QWidget>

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

} // namespace tovu
