#pragma once

// Reads an ESC/POS byte stream back as text lines, so that the loopback printer sink and tests can
// show what a printer would have printed. Text is PC866. Lines printed emphasised begin with
// "[B] ", at double size with "[BIG] ", in the ticket mode with "[T] "; pictures, barcodes, QR
// codes, cuts and drawer pulses become "[LOGO 384x100]", "[EAN13 4006381333931]",
// "[CODE128 ABC-1]", "[QR data]", "[CUT]" and "[DRAWER]". Unknown commands are skipped.

#include <QByteArray>
#include <QStringList>

namespace tovu::standin {

QStringList escposToText(const QByteArray &bytes);

} // namespace tovu::standin
