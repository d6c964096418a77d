#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct SessionDataModel;

// One figure exactly as another vendor's file reported it.
struct VendorMetric {
    QString label; // the vendor's column name, blanks cut
    QString value; // display text of the reported figure

    bool operator==(const VendorMetric&) const = default;
    QString toString() const;
};

// The vendor figures of an imported row, from its detailed metrics ("provider" and "raw").
struct VendorProvenance {
    QString provider;                 // as stored, e.g. "statsports"
    std::vector<VendorMetric> metrics; // sorted by label, by code unit

    // None for computed rows (no "raw"), an empty provider, or no figure with a display text.
    static std::optional<VendorProvenance> forSessionData(const SessionDataModel& row);
    // "Catapult", "PlayerTek", "STATSports"; any other provider as stored.
    QString providerLabel() const;

    // The display text of one vendor value; none when it has none.
    static std::optional<QString> displayText(const Json& value);

    bool operator==(const VendorProvenance&) const = default;
    QString toString() const;
};

} // namespace kv
