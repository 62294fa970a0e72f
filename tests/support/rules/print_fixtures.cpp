/*
 * Builds the lines, bytes, settings and headers that printing tests use, and fixes the clock and
 * menu that documents read. PrintScope installs its clock when made and clears both sources when
 * it ends. Those sources are shared, so scopes must not overlap: the first to end would clear the
 * other's.
 */
#include "rules/print_fixtures.h"

namespace tovu::test {

QStringList expected(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines) {
        QString s = QString::fromUtf8(line);
        // Only a leading "^" is swapped; one further along the line stays as written.
        if (s.startsWith(QLatin1Char('^')))
            s[0] = QChar(ReceiptPrinter::Markup);
        out.push_back(s);
    }
    return out;
}

QByteArray hexBytes(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

PrinterSettings spoolerSettings(const QString &name)
{
    PrinterSettings s;
    s.useWindows = true;
    s.windowsPrinter = name;
    return s;
}

KitchenTicketHeader kitchenHeader()
{
    KitchenTicketHeader h;
    h.tableName = QStringLiteral("4");
    h.cashier = QStringLiteral("Ира");
    h.time = PrintScope::fixedNow();
    return h;
}

KitchenStationConfig loopbackStation(const char *id, const char *name, quint16 port)
{
    KitchenStationConfig s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    s.printerIp = QStringLiteral("127.0.0.1");
    s.printerPort = port;
    return s;
}

QDateTime PrintScope::fixedNow()
{
    return QDateTime(QDate(2025, 3, 5), QTime(9, 7));
}

PrintScope::PrintScope()
{
    setPrintClock([] { return fixedNow(); });
}

PrintScope::~PrintScope()
{
    setPrintMenuSource({});
    setPrintClock({});
}

Menu &PrintScope::setMenu(const Menu &menu)
{
    m_menu = std::make_unique<Menu>(menu);
    // The source looks up `m_menu` at each call. A second setMenu replaces the copy, so references
    // from the first are then dangling.
    setPrintMenuSource([this] { return m_menu.get(); });
    return *m_menu;
}

void PrintScope::clearMenu()
{
    m_menu.reset();
    setPrintMenuSource({});
}

} // namespace tovu::test
