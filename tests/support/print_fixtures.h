#pragma once

// Helpers of the printing tests: the menu and clock that documents read, made for one test and
// restored when it ends, and byte strings written as hexadecimal.

#include "api_menu.h"
#include "printer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace tovu::test {

// "1B 40 0A" ⇄ bytes.
inline QByteArray hexBytes(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}
inline QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

class PrintScope final
{
public:
    // 5 March 2025, 09:07 local time.
    static QDateTime fixedNow() { return QDateTime(QDate(2025, 3, 5), QTime(9, 7)); }

    PrintScope()
    {
        setPrintClock([] { return fixedNow(); });
    }
    ~PrintScope()
    {
        setPrintMenuSource({});
        setPrintClock({});
    }
    PrintScope(const PrintScope &) = delete;
    PrintScope &operator=(const PrintScope &) = delete;

    // A menu for documents to read from now on (a copy the scope owns).
    Menu &setMenu(const Menu &menu = Menu{})
    {
        m_menu = std::make_unique<Menu>(menu);
        setPrintMenuSource([this] { return m_menu.get(); });
        return *m_menu;
    }
    void clearMenu()
    {
        m_menu.reset();
        setPrintMenuSource({});
    }
    Menu &menu() { return *m_menu; }

private:
    std::unique_ptr<Menu> m_menu;
};

} // namespace tovu::test
