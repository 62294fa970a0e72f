#pragma once

// Result records of pairing, sign-in, registration and the PIN and administrator checks, which
// come back with an error text instead of raising when the server refuses; and the answers of
// the menu fetch and the pairing code. Staff users travel as their decoded JSON object, read by
// the caller as a roster user.

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

struct PairResult
{
    bool ok = false;
    std::optional<QString> error;      // the reason shown when `ok` is false
    std::optional<QString> locationId; // the paired location
    std::optional<QString> deviceId;   // the id the server gave this device
};

struct LocationChoice
{
    QString id;
    QString name;
};

struct DeviceSignInResult
{
    std::optional<QString> error;
    std::optional<PairResult> pair;          // after a sign-in to one location
    std::optional<boost::json::object> user; // the person who signed in
    QList<LocationChoice> locations;         // to choose from; empty unless a choice is needed

    // Signed in, but a location must be chosen from `locations` and the sign-in repeated with it.
    bool needLocation() const { return !error && !pair; }
};

struct VerifyPinResult
{
    bool ok = false;
    std::optional<QString> error;
    std::optional<boost::json::object> user;
};

struct RegisterStartResult
{
    bool ok = false;
    std::optional<QString> error;
};

struct RegisterResult
{
    bool ok = false;
    std::optional<QString> error;
    std::optional<boost::json::object> user;
    std::optional<QString> locationId;
};

// The menu feed's answer: a new body (as received) with its entity tag, or none when the feed held
// under the tag that was sent is still current (the tag is then the one sent).
struct MenuFetch
{
    std::optional<QString> body;
    std::optional<QString> etag;

    bool notModified() const { return !body; }
};

struct PairingCode
{
    QString code;
    std::optional<QDateTime> expiresAt; // local time; none when the server's text is not a date
};

} // namespace tovu
