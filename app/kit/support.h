#pragma once

// The support contacts: a messenger chat and a phone number in a small centred modal.

#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcorotask.h>

namespace tovu {

// Fixed for the build; never edited in the program.
struct SupportContacts
{
    QString chatAccount; // shown after an at sign
    QUrl chatLink;
    QString phoneShown; // with blanks between digit groups
    QString phoneDial;  // leading plus, no blanks
};
const SupportContacts &supportContacts();

// Completes when the modal closes. A tapped row closes it first, then its link is handed to the
// URL opener without waiting for its answer.
QCoro::Task<> showSupportModal(QWidget *context, bool light = false);

} // namespace tovu
