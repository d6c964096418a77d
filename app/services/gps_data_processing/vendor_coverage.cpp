/*
 * Turns the coverage and provider enums into text and into fixed descriptions of what each
 * vendor's export supplies, what it lacks and why. A provider passes through coverageForProvider
 * to a coverage, or to nothing, and coverageInfo then gives the description of that coverage by
 * reference. The descriptions are plain text, so a change to what a reader fills needs a matching
 * edit here by hand.
 */
#include "app/services/gps_data_processing/vendor_coverage.h"

namespace kv {

// The spelling matches the data_source values that the processor tests expect from the two
// Catapult-family readers.
QString dataSourceOf(CatapultFamilyProvider provider) {
    return provider == CatapultFamilyProvider::catapult ? QStringLiteral("catapult") : QStringLiteral("playertek");
}

// Unlike dataSourceOf, this gives the enum name with its type in front and a capital T in
// playerTek, so the two strings cannot stand in for each other.
QString toString(CatapultFamilyProvider provider) {
    return provider == CatapultFamilyProvider::catapult ? QStringLiteral("CatapultFamilyProvider.catapult")
                                                        : QStringLiteral("CatapultFamilyProvider.playerTek");
}

QString toString(VendorCoverage coverage) {
    return coverage == VendorCoverage::catapultFamily ? QStringLiteral("VendorCoverage.catapultFamily")
                                                      : QStringLiteral("VendorCoverage.statSports");
}

const VendorCoverageInfo& coverageInfo(VendorCoverage coverage) {
    // Function-local statics are built once, on the first call, and live until the program ends,
    // so the returned reference stays valid. The initialisers go by position: title, metrics
    // supplied, pairs of missing metric and reason, closing note.
    static const VendorCoverageInfo catapultFamily{
        QStringLiteral("Catapult / PlayerTek export"),
        {QStringLiteral("Total distance and distance per minute"), QStringLiteral("Speed zones, HSR and sprint distance"),
         QStringLiteral("HMLD from metabolic power zones"), QStringLiteral("Accelerations and decelerations"),
         QStringLiteral("Top speed and maximum acceleration"), QStringLiteral("Impacts, impact zones and collision load"),
         QStringLiteral("Player load, energy and work ratio"), QStringLiteral("Heart rate (when straps were worn)")},
        {{QStringLiteral("HSR and sprint efforts"), QStringLiteral("The export counts distance per zone, not efforts.")},
         {QStringLiteral("High-intensity events"), QStringLiteral("Not part of the export.")},
         {QStringLiteral("GPS quality and data gaps"), QStringLiteral("The export holds totals, not samples.")}},
        QStringLiteral("PlayerTek distances in kilometres are converted to metres. One split is imported per player.")};
    // By the closing note, sprint metres are also part of HSR, so the two must not be added up:
    // 300 m in zone 5 and 100 m in zone 6 read as 400 m HSR and 100 m sprint.
    static const VendorCoverageInfo statSports{
        QStringLiteral("STATSports APEX export"),
        {QStringLiteral("Total distance and distance per minute"), QStringLiteral("HML distance"),
         QStringLiteral("HSR and sprint distance and efforts"), QStringLiteral("Accelerations, decelerations and power plays"),
         QStringLiteral("Top speed and maximum acceleration"), QStringLiteral("Collisions"),
         QStringLiteral("Session type and time on pitch")},
        {{QStringLiteral("Heart rate"), QStringLiteral("Not read from this export.")},
         {QStringLiteral("Metabolic power zones"), QStringLiteral("The export gives HML distance only.")},
         {QStringLiteral("Player load and energy"), QStringLiteral("Not in the standard metrics template.")},
         {QStringLiteral("High-intensity events"), QStringLiteral("Not part of the export.")}},
        QStringLiteral("HSR is distance zones 5 and 6 and sprint distance zone 6 of the export's own zone settings.")};
    return coverage == VendorCoverage::catapultFamily ? catapultFamily : statSports;
}

std::optional<VendorCoverage> coverageForProvider(std::optional<GPSProvider> provider) {
    if (!provider) return std::nullopt;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new provider.
    switch (*provider) {
    case GPSProvider::catapult:
    case GPSProvider::playerTek: return VendorCoverage::catapultFamily;
    case GPSProvider::statSports: return VendorCoverage::statSports;
    case GPSProvider::korvane: break;
    }
    // Reached for korvane, which has no vendor description.
    return std::nullopt;
}

} // namespace kv
