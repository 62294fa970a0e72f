#include "finance_frame.h"

#include <QLayout>
#include <QWidget>

namespace tovu {

void showInstead(QWidget *host, QWidget *old, QWidget *next)
{
    if (!old) {
        host->layout()->addWidget(next);
        return;
    }
    // The replaced layout item is ours to free.
    delete host->layout()->replaceWidget(old, next);
    old->hide();
    old->deleteLater();
}

} // namespace tovu
