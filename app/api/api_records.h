#pragma once

// Shared records that the server hands the device besides the menu feed: the signed-in staff
// member, the venue's receipt layout, the floor's table summary with its reservations, a loyalty
// customer, and the results of the office catalogue reads. Malformed data raises JsonTypeError
// (a reservation time that does not parse raises JsonFormatError).

#include "api_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovu {

// A staff member as the roster and the PIN check give it.
struct RosterUser
{
    QString id;
    QString name;
    QString role;
    std::optional<QString> positionName;
    QStringList permissions;
    QStringList accessTypes;

    static RosterUser fromJson(const boost::json::object &o);
    // Exactly the keys id, name, role, positionName (null when absent), permissions, accessTypes;
    // the offline PIN cache stores users in this form and reads them back with fromJson.
    boost::json::object toJson() const;

    // The permission key itself; the role is not looked at (the office's own check admits owners).
    bool has(QStringView permission) const;

    bool operator==(const RosterUser &) const = default;
};

// The venue's receipt layout, printed by the receipt printer.
struct ReceiptLayout
{
    bool showLogo = true;
    bool showName = true;
    qint64 logoWidth = 0;
    qint64 logoHeight = 0;
    QByteArray logoBytes; // the raster exactly as the server prepared it
    QString headerText;
    QString legalName;
    QString inn; // taxpayer number
    bool showOrderNumber = true;
    bool showCashier = true;
    QString promoQrUrl;
    QString promoQrText;
    QString footerText = QStringLiteral("Спасибо!");
    QString footerMode = QStringLiteral("single"); // or "random"
    QStringList footerPhrases;
    QString language = QStringLiteral("ru"); // "ru", "uz" or "en"
    double vatPercent = 0;
    bool showItemCodes = true;
    bool showReviewQr = true;

    // Settings that lack vatPercent give 12; only the default layout has 0.
    static ReceiptLayout fromJson(const boost::json::object &o);
    // The layout used wherever no receipt settings exist.
    static const ReceiptLayout &defaultLayout();

    bool hasLogo() const;
    // Absent when the logo stands for the name (name hidden and a logo to print).
    std::optional<QString> headerName(const std::optional<QString> &locationName) const;
    // The text split at line feeds, each piece trimmed, empty pieces dropped.
    static QStringList textLines(const QString &text);

    bool operator==(const ReceiptLayout &) const = default;
};

struct TableReservation
{
    QString id;
    QString tableId;
    QString kind = QStringLiteral("table");
    QDateTime startsAt; // local time
    qint64 guests = 2;
    QString guestName;
    qint64 prepaid = 0; // minor units

    static TableReservation fromJson(const boost::json::object &o);

    bool operator==(const TableReservation &) const = default;
};

// The floor's tables (kept as the server sent them) and their reservations.
struct TableFloorSummary
{
    QList<boost::json::object> tables;
    QList<TableReservation> reservations;

    static TableFloorSummary fromJson(const boost::json::object &o);
};

struct LoyaltyCustomer
{
    QString id;
    QString phone;
    std::optional<QString> name;
    qint64 bonusBalance = 0; // minor units, rounded half away from zero
    qint64 totalOrders = 0;

    static LoyaltyCustomer fromJson(const boost::json::object &o);

    bool operator==(const LoyaltyCustomer &) const = default;
};

// The office's category list: whether the menu is limited to the location's assortment.
struct CategoriesResult
{
    bool menuScoped = false;
    QList<boost::json::object> categories;

    static CategoriesResult fromJson(const boost::json::object &o);
};

struct AssortmentResult
{
    QList<boost::json::object> categories;
    QList<boost::json::object> products;
    QStringList assignedIds;

    static AssortmentResult fromJson(const boost::json::object &o);
};

} // namespace tovu
