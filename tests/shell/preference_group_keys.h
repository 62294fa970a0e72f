#pragma once

// The group that the preference store's kill test writes and reads: one key of every kind, and a
// long text so that a commit takes long enough for kills to land inside it.

#include "platform_plugins.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovu::test {

struct GroupKeys
{
    static QString counter() { return QStringLiteral("tovu.kill.counter"); }

    static QString longText(qint64 n)
    {
        return QString(64 * 1024, QLatin1Char('a' + char(n % 26))) + QString::number(n);
    }

    static void write(PreferenceStore &store, qint64 n)
    {
        store.setString(QStringLiteral("tovu.kill.text"), longText(n));
        store.setStringList(QStringLiteral("tovu.kill.list"),
                            {QString::number(n), QStringLiteral("x")});
        store.setDouble(QStringLiteral("tovu.kill.half"), double(n) + 0.5);
        store.setBool(QStringLiteral("tovu.kill.odd"), n % 2 == 1);
        store.setInt(counter(), n);
    }

    // The group number that every key holds, or none when they disagree (or none is stored: 0).
    static std::optional<qint64> read(const PreferenceStore &store)
    {
        const auto n = store.getInt(counter());
        if (!n)
            return store.keys().isEmpty() ? std::optional<qint64>(0) : std::nullopt;
        const bool whole = store.getString(QStringLiteral("tovu.kill.text")) == longText(*n)
                           && store.getStringList(QStringLiteral("tovu.kill.list"))
                                  == QStringList{QString::number(*n), QStringLiteral("x")}
                           && store.getDouble(QStringLiteral("tovu.kill.half")) == double(*n) + 0.5
                           && store.getBool(QStringLiteral("tovu.kill.odd")) == (*n % 2 == 1);
        return whole ? n : std::nullopt;
    }
};

} // namespace tovu::test
