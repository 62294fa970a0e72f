#pragma once

// The status chip of a stock transfer, also shown by the wholesale invoices: its colour follows the
// status value alone, its label is the caller's.

#include "status_tag.h"

#include <QColor>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace tovu {

// `received` green, `cancelled` grey, any other value (`sent`, empty, unknown) yellow.
QColor transferStatusTint(QStringView status);

// The chip for a document: the label in the tint on a faint fill of it.
StatusTag *makeTransferStatusChip(QStringView status,
                                  const QString &label,
                                  QWidget *parent = nullptr);

} // namespace tovu
