/*
 * Swaps the one widget shown in a box without margins.
 */
#include "content_slot.h"

#include <QVBoxLayout>

namespace tovu {

ContentSlot::ContentSlot(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ContentSlot::setContent(QWidget *content)
{
    // The QPointer is null when the old content was destroyed elsewhere, so there is nothing to
    // remove then.
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

} // namespace tovu
