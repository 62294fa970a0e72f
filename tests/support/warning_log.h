/*
 * Collects Qt warnings in a list for as long as the object lives, then puts the previous message
 * handler back.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace tovu::test {

// The warnings logged while it lives (one at a time: it replaces the message handler).
class WarningLog final
{
public:
    WarningLog()
    {
        // The handler is a plain function pointer and cannot capture, so the list is static and
        // outlives the object; without this it would still hold the previous log's lines.
        lines().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    lines() << text;
            });
    }
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;
    ~WarningLog() { qInstallMessageHandler(m_previous); }

    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    bool contains(const QString &part) const
    {
        return std::any_of(
            lines().cbegin(), lines().cend(), [&](const QString &l) { return l.contains(part); });
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace tovu::test
