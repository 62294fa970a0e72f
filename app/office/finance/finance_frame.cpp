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
    // The layout hands back the old widget's item: ours to delete.
    delete host->layout()->replaceWidget(old, next);
    old->hide();
    old->deleteLater();
}

} // namespace tovu
