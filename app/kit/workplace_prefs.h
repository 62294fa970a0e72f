#pragma once

// The workplace's display preferences: each staff member's text size on this device, and the
// device's tile size, prices on tiles and digit-group separator. One app-wide object; every
// setter changes the value and notifies before it writes, so the screen follows a choice at once.

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace tovu {

enum class TileSize { small, medium, large };

enum class MoneySeparator { space, comma, dot, apostrophe, none };

// The member's name as stored ("space", ...), its separator text and its sample ("65 000").
QString moneySeparatorName(MoneySeparator separator);
QString moneySeparatorSymbol(MoneySeparator separator);
QString moneySeparatorSample(MoneySeparator separator);
std::optional<MoneySeparator> moneySeparatorFromName(const QString &name);

class WorkplacePrefs final : public QObject
{
    Q_OBJECT
public:
    static constexpr auto TileSizeKey = "tovu.tileSize";
    static constexpr auto MoneySeparatorKey = "tovu.moneySeparator";
    static constexpr auto ShowPricesKey = "tovu.showPrices";
    static constexpr auto TextScaleKeyPrefix = "tovu.textScale.";
    // The only text sizes ever held.
    static constexpr std::array<double, 4> TextScales{0.85, 1.0, 1.15, 1.3};

    static WorkplacePrefs *instance();
    // A fresh object with the initial values (tests); the old one is destroyed.
    static void resetInstanceForTests();

    const std::optional<QString> &activeUserId() const { return m_activeUserId; }
    double textScale() const { return m_textScale; }
    TileSize tileSize() const { return m_tileSize; }
    bool showPrices() const { return m_showPrices; }
    MoneySeparator moneySeparator() const { return m_moneySeparator; }

    // Reads the three device preferences; an absent or invalid value leaves the current one.
    void load();
    void setActiveUser(const QString &userId);
    void setTextScale(double scale);
    void setTileSize(TileSize size);
    void setShowPrices(bool show);
    void setMoneySeparator(MoneySeparator separator);

    static bool isTextScale(double value);

signals:
    void changed();

private:
    WorkplacePrefs() = default;

    std::optional<QString> m_activeUserId;
    double m_textScale = 1.0;
    TileSize m_tileSize = TileSize::medium;
    bool m_showPrices = true;
    MoneySeparator m_moneySeparator = MoneySeparator::space;
};

} // namespace tovu
