/*
 * Builds a soft-look StatusTag whose tint comes from an exact, case-sensitive match on the status,
 * so `Received` with a capital gets yellow; these chips share one object name.
 */
#include "transfer_status_chip.h"

#include "theme.h"

namespace tovu {

QColor transferStatusTint(QStringView status)
{
    if (status == u"received")
        return rgba(palette::Green);
    if (status == u"cancelled")
        return rgba(palette::OfficeSecondary);
    return rgba(palette::Yellow);
}

StatusTag *makeTransferStatusChip(QStringView status, const QString &label, QWidget *parent)
{
    auto *chip = new StatusTag(label, transferStatusTint(status), {}, parent);
    chip->setLook(StatusTagLook::Soft);
    chip->setObjectName(QStringLiteral("transferStatusChip"));
    return chip;
}

} // namespace tovu
