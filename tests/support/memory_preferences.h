/*
 * Keeps every preference as a QVariant in one hash, so a value lives only as long as its store
 * object. The typed getters convert what they find and give nullopt for an absent key. Grouped
 * changes can be made to fail on demand by rolling the whole hash back.
 */
#pragma once

// A preference store that keeps its values in memory: for tests, benchmarks and the crash test's
// child, which must not touch the machine's settings.

#include "platform_plugins.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace tovu::test {

class MemoryPreferenceStore final : public PreferenceStore
{
public:
    bool contains(const QString &key) const override { return m_values.contains(key); }
    std::optional<QString> getString(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return it->toString();
    }
    std::optional<qint64> getInt(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        bool ok = false;
        // Converts where it can: a stored string "42" reads as 42, while "abc" clears `ok` and
        // reads as absent.
        const qint64 v = it->toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }
    std::optional<double> getDouble(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        bool ok = false;
        const double v = it->toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    std::optional<bool> getBool(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        // Stricter than the other getters: toBool would turn a stored 1 into true, so only a value
        // stored as a bool counts.
        if (it == m_values.constEnd() || it->typeId() != QMetaType::Bool)
            return std::nullopt;
        return it->toBool();
    }
    std::optional<QStringList> getStringList(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        // A plain string comes back as a list of one, and a value with no list form, such as a
        // number, as an empty list rather than nullopt.
        return it->toStringList();
    }
    // Each setter replaces the type along with the value: after `setInt` over a bool, `getBool`
    // finds nothing.
    void setString(const QString &key, const QString &value) override { m_values[key] = value; }
    void setInt(const QString &key, qint64 value) override { m_values[key] = value; }
    void setDouble(const QString &key, double value) override { m_values[key] = value; }
    void setBool(const QString &key, bool value) override { m_values[key] = value; }
    void setStringList(const QString &key, const QStringList &value) override
    {
        m_values[key] = value;
    }
    void remove(const QString &key) override { m_values.remove(key); }
    QStringList keys() const override { return m_values.keys(); }
    void flush() override {}
    // While `failGroups` is set a group keeps none of its changes and tells so, as a store on a
    // full disk does.
    bool group(const std::function<void()> &sets) override
    {
        if (!failGroups) {
            sets();
            return true;
        }
        // The copy shares its data with the hash until the first write in the group.
        const QHash<QString, QVariant> before = m_values;
        try {
            // The changes still run in full and can read their own writes: a key going from 1 to 2
            // reads 2 in here and 1 again after the return.
            sets();
        } catch (...) {
            // An exception must not leave half a group behind, so the values go back before it
            // travels on.
            m_values = before;
            throw;
        }
        m_values = before;
        return false;
    }

    // Read once as a group begins, so a change made inside the group counts from the next one.
    // Setters called outside a group are not affected.
    bool failGroups = false;

private:
    QHash<QString, QVariant> m_values;
};

} // namespace tovu::test
