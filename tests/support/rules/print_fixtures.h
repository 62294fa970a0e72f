#pragma once

// Helpers of the printing tests: the menu and clock that documents read, made for one test and
// restored when it ends, and byte strings written as hexadecimal.

#include "api_menu.h"
#include "kitchen_stations.h"
#include "printer.h"
#include "printer_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace tovu::test {

// A document's lines as a test writes them, with "^" for the markup character.
QStringList expected(std::initializer_list<const char *> lines);

// "1B 40 0A" ⇄ bytes.
QByteArray hexBytes(const char *spaced);
QString hex(const QByteArray &bytes);

// Settings that send through the spooler to the named operating-system printer.
PrinterSettings spoolerSettings(const QString &name);
// A kitchen ticket's header: table 4, cashier Ира, at PrintScope::fixedNow().
KitchenTicketHeader kitchenHeader();
// A kitchen station whose primary printer listens on 127.0.0.1 at `port`.
KitchenStationConfig loopbackStation(const char *id, const char *name, quint16 port);

class PrintScope final
{
public:
    // 5 March 2025, 09:07 local time.
    static QDateTime fixedNow();

    PrintScope();
    ~PrintScope();
    PrintScope(const PrintScope &) = delete;
    PrintScope &operator=(const PrintScope &) = delete;

    // A menu for documents to read from now on (a copy the scope owns).
    Menu &setMenu(const Menu &menu = Menu{});
    void clearMenu();
    Menu &menu() { return *m_menu; }

private:
    std::unique_ptr<Menu> m_menu;
};

} // namespace tovu::test
