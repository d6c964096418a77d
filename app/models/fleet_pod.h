#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// One pod of the whole fleet as the administration console lists it.
class FleetPod {
public:
    QString id;
    QString name; // "Unnamed pod" when absent
    std::optional<QString> deviceSerial;
    std::optional<int64_t> batteryPercentage; // truncated
    std::optional<DateTime> lastSynced;       // text that is no time gives none
    std::optional<QString> accountId;
    std::optional<QString> accountName;       // nested "account"
    std::optional<QString> coachUserId;
    std::optional<QString> coachName;         // nested "coach": name and surname
    std::optional<QString> coachEmail;
    std::optional<QString> status;            // "active", "inactive", "maintenance"

    static FleetPod fromMap(const Json& row);
    // Never synced, or the last sync more than 60 whole days back.
    bool isStale(const Clock& clock = Clock::instance()) const;
    bool operator==(const FleetPod&) const = default;
};

} // namespace kv
