/*
 * Holds the display preferences in one lazily created object and mirrors them to the platform's
 * preference store. The device's tile size, price visibility and separator come in through load,
 * while the text size is looked up per user when setActiveUser runs. Without a store the same
 * calls still work, but the values last only as long as the object. The digit-group separator also
 * lives outside the object, in the money formatting, so load, the setter and the test reset each
 * push it there.
 */
#include "workplace_prefs.h"

#include "test_seams.h"

#include "format.h"
#include "platform_plugins.h"

#include <memory>

namespace tovu {
namespace {

// Null when no platform plugins are current, so callers must check before they read or write.
PreferenceStore *preferences()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

QString key(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The name lookup searches this list, so a new separator must be added here as well as to the
// switch below, or its stored name is not recognised on load.
constexpr std::array<MoneySeparator, 5> AllSeparators{MoneySeparator::space,
                                                      MoneySeparator::comma,
                                                      MoneySeparator::dot,
                                                      MoneySeparator::apostrophe,
                                                      MoneySeparator::none};

std::unique_ptr<WorkplacePrefs> &slot()
{
    static std::unique_ptr<WorkplacePrefs> prefs;
    return prefs;
}

} // namespace

QString moneySeparatorName(MoneySeparator separator)
{
    switch (separator) {
    case MoneySeparator::space:
        return QStringLiteral("space");
    case MoneySeparator::comma:
        return QStringLiteral("comma");
    case MoneySeparator::dot:
        return QStringLiteral("dot");
    case MoneySeparator::apostrophe:
        return QStringLiteral("apostrophe");
    case MoneySeparator::none:
        return QStringLiteral("none");
    }
    // Reached only for a value outside the enum; with no default case above, compilers can warn
    // about an unhandled member.
    return QStringLiteral("space");
}

QString moneySeparatorSymbol(MoneySeparator separator)
{
    return moneySeparatorText(moneySeparatorName(separator)).value_or(QStringLiteral(" "));
}

QString moneySeparatorSample(MoneySeparator separator)
{
    return QStringLiteral("65") + moneySeparatorSymbol(separator) + QStringLiteral("000");
}

// The match is exact, case included. An unknown name gives no value, which lets load keep the
// current separator.
std::optional<MoneySeparator> moneySeparatorFromName(const QString &name)
{
    for (MoneySeparator s : AllSeparators)
        if (moneySeparatorName(s) == name)
            return s;
    return std::nullopt;
}

WorkplacePrefs *WorkplacePrefs::instance()
{
    auto &prefs = slot();
    // Plain new, because the constructor is private and std::make_unique could not call it.
    if (!prefs)
        prefs.reset(new WorkplacePrefs);
    return prefs.get();
}

void WorkplacePrefs::resetInstanceForTests()
{
    // Pointers obtained earlier from instance() dangle after this.
    slot().reset(new WorkplacePrefs);
    setGroupSeparator(QStringLiteral(" "));
}

namespace {
const TestSeam workplacePrefsSeam("workplace preferences",
                                  [] { WorkplacePrefs::resetInstanceForTests(); });
} // namespace

bool WorkplacePrefs::isTextScale(double value)
{
    // Exact comparison is enough because accepted values are copies of the listed ones: 1.15
    // passes, 1.1 does not.
    for (double s : TextScales)
        if (s == value)
            return true;
    return false;
}

void WorkplacePrefs::load()
{
    PreferenceStore *store = preferences();
    if (!store)
        return;
    // The stored number is the enum position (0 small, 1 medium, 2 large), so reordering TileSize
    // would change what devices have already saved. A stored 3 is ignored.
    if (const auto index = store->getInt(key(TileSizeKey)); index && *index >= 0 && *index <= 2) {
        m_tileSize = TileSize(*index);
        emit changed();
    }
    if (const auto name = store->getString(key(MoneySeparatorKey))) {
        if (const auto separator = moneySeparatorFromName(*name)) {
            m_moneySeparator = *separator;
            // Set before the signal, so that listeners which format money again already get the
            // new separator.
            setGroupSeparator(moneySeparatorSymbol(*separator));
            emit changed();
        }
    }
    if (const auto show = store->getBool(key(ShowPricesKey))) {
        m_showPrices = *show;
        emit changed();
    }
}

void WorkplacePrefs::setActiveUser(const QString &userId)
{
    if (m_activeUserId == userId)
        return;
    m_activeUserId = userId;
    // Starting from 1.0 keeps a user with no valid stored size from inheriting the previous
    // user's, say 1.3.
    double scale = 1.0;
    if (PreferenceStore *store = preferences())
        if (const auto stored = store->getDouble(key(TextScaleKeyPrefix) + userId);
            stored && isTextScale(*stored))
            scale = *stored;
    m_textScale = scale;
    emit changed();
}

void WorkplacePrefs::setTextScale(double scale)
{
    if (!isTextScale(scale) || scale == m_textScale)
        return;
    m_textScale = scale;
    emit changed();
    // With no active user there is no key to write under; the size applies until setActiveUser
    // replaces it.
    if (!m_activeUserId)
        return;
    if (PreferenceStore *store = preferences()) {
        store->setDouble(key(TextScaleKeyPrefix) + *m_activeUserId, scale);
        store->flush();
    }
}

void WorkplacePrefs::setTileSize(TileSize size)
{
    if (size == m_tileSize)
        return;
    m_tileSize = size;
    emit changed();
    if (PreferenceStore *store = preferences()) {
        store->setInt(key(TileSizeKey), int(size));
        store->flush();
    }
}

void WorkplacePrefs::setShowPrices(bool show)
{
    if (show == m_showPrices)
        return;
    m_showPrices = show;
    emit changed();
    if (PreferenceStore *store = preferences()) {
        store->setBool(key(ShowPricesKey), show);
        store->flush();
    }
}

void WorkplacePrefs::setMoneySeparator(MoneySeparator separator)
{
    if (separator == m_moneySeparator)
        return;
    m_moneySeparator = separator;
    setGroupSeparator(moneySeparatorSymbol(separator));
    emit changed();
    if (PreferenceStore *store = preferences()) {
        store->setString(key(MoneySeparatorKey), moneySeparatorName(separator));
        store->flush();
    }
}

} // namespace tovu
