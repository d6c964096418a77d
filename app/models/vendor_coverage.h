#pragma once

#include "app/models/gps_import.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The member of the Catapult family an export comes from.
enum class CatapultFamilyProvider { catapult, playerTek };
// "catapult" or "playertek": the rows' data source and the "provider" of their detailed metrics.
QString dataSourceOf(CatapultFamilyProvider provider);
QString toString(CatapultFamilyProvider provider); // "CatapultFamilyProvider.catapult"

// A metric group an export format cannot supply, and why.
struct CoverageGap {
    QString group;
    QString reason;

    bool operator==(const CoverageGap&) const = default;
};

// Which metric groups an import of each vendor format fills and which it cannot.
enum class VendorCoverage { catapultFamily, statSports };
QString toString(VendorCoverage coverage); // "VendorCoverage.statSports"

struct VendorCoverageInfo {
    QString label; // shown in capitals as a heading
    std::vector<QString> imported;
    std::vector<CoverageGap> gaps;
    std::optional<QString> note;
};
const VendorCoverageInfo& coverageInfo(VendorCoverage coverage);
// catapultFamily for Catapult and PlayerTek, statSports for STATSports, none otherwise.
std::optional<VendorCoverage> coverageForProvider(std::optional<GPSProvider> provider);

} // namespace kv
