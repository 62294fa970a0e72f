#pragma once

// The copy of a paid receipt as the receipt journal shows and prints it, built from the receipt
// data that the server keeps for the order (or the copy stored on the device). Pure: the same
// data and width always give the same lines. Members of the wrong kind are read as absent, so a
// damaged copy still prints what can be read.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <boost/json.hpp>

#include <optional>
#include <string_view>

namespace tovu {

// A money member of a receipt record rounded half away from zero to a whole minor unit; 0 when
// absent, not a number or beyond the plausible range of money.
qint64 receiptAmount(const boost::json::object &record, std::string_view key);

// A member of a receipt record shown as it stands: a text, or a number in its shortest form;
// none when absent or of another kind.
std::optional<QString> receiptText(const boost::json::object &record, std::string_view key);

// The printed word for the service charge in a paper language.
QString serviceChargeWord(QStringView language);

// The copy's lines for a printer of `width` characters. The layout is the data's `settings`
// when that is an object, else the one in force on the device.
QStringList receiptCopyLines(const boost::json::object &data, int width);

} // namespace tovu
