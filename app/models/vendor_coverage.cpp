/*
 * Holds the fixed descriptions of what each vendor's export can and cannot fill, and the names
 * used for those vendors. A caller starts with a GPS provider, asks coverageForProvider for its
 * coverage group, and passes that group to coverageInfo for the label, imported groups, gaps and
 * note. Catapult and PlayerTek share one description, yet dataSourceOf still tells them apart in
 * stored rows. The descriptions are constant and are not computed from imported data.
 */
#include "app/models/vendor_coverage.h"

namespace kv {

QString dataSourceOf(CatapultFamilyProvider provider) {
    // Both spellings are lower case because they are data values, unlike the "playerTek" in
    // toString. The second branch takes everything that is not catapult, so a new enum value would
    // need its own case here and in the toString below.
    return provider == CatapultFamilyProvider::catapult ? QStringLiteral("catapult") : QStringLiteral("playertek");
}

QString toString(CatapultFamilyProvider provider) {
    return provider == CatapultFamilyProvider::catapult ? QStringLiteral("CatapultFamilyProvider.catapult")
                                                        : QStringLiteral("CatapultFamilyProvider.playerTek");
}

QString toString(VendorCoverage coverage) {
    return coverage == VendorCoverage::catapultFamily ? QStringLiteral("VendorCoverage.catapultFamily")
                                                      : QStringLiteral("VendorCoverage.statSports");
}

const VendorCoverageInfo& coverageInfo(VendorCoverage coverage) {
    // Both descriptions are built once, when control first reaches them, and the returned
    // reference stays valid until the program ends. The braces follow the field order of
    // VendorCoverageInfo: label, imported groups, gaps with reasons, then the note, which is empty
    // for this family.
    static const VendorCoverageInfo catapultFamily{
        QStringLiteral("Catapult / PlayerTek session export"),
        {QStringLiteral("Distance, distance per minute and speed zones"), QStringLiteral("High-speed running and sprint distance"),
         QStringLiteral("Top speed"), QStringLiteral("Player load and energy"),
         QStringLiteral("Metabolic power zones and high metabolic load distance"), QStringLiteral("Accelerations and decelerations by zone"),
         QStringLiteral("Impact severity bands and contact load"), QStringLiteral("Power plays, impacts and work ratio"),
         QStringLiteral("Heart rate load, max and time in zone, where straps were worn"), QStringLiteral("Session duration")},
        {{QStringLiteral("Sprint and high-speed effort counts"),
          QStringLiteral("This export reports distance and time per speed zone, but not how many separate efforts made them up.")},
         {QStringLiteral("Max acceleration"), QStringLiteral("Acceleration is reported as counts per zone rather than a single peak value.")}},
        std::nullopt};
    // The gaps mirror the other vendor's list in places: player load and energy are imported above
    // but are a gap here, whereas maximum acceleration is the reverse. A metric that moves from
    // gap to imported has to be edited in both lists of the same description.
    static const VendorCoverageInfo statSports{
        QStringLiteral("STATSports session export"),
        {QStringLiteral("Distance, distance per minute and activity distance"),
         QStringLiteral("High-speed running and sprint distance, with effort counts"), QStringLiteral("Top speed and max acceleration"),
         QStringLiteral("High metabolic load distance"), QStringLiteral("Accelerations and decelerations by zone"), QStringLiteral("Collisions"),
         QStringLiteral("Session duration")},
        {{QStringLiteral("Player load and energy"), QStringLiteral("Not included in this export format.")},
         {QStringLiteral("Contact load"), QStringLiteral("Collisions are reported as a count without severity, and a load figure would have "
                                                         "to assume how hard each one was.")},
         {QStringLiteral("Full speed-zone breakdown"),
          QStringLiteral("Only the top two zones are reported individually, so the histogram covers those rather than every band.")},
         {QStringLiteral("Work ratio"), QStringLiteral("Not included in this export format.")}},
        QStringLiteral("Speed and acceleration zones are configurable per club in Sonra. These are read as exported — if your zone "
                       "thresholds differ from the defaults, the zone figures reflect your settings, not ours.")};
    return coverage == VendorCoverage::catapultFamily ? catapultFamily : statSports;
}

std::optional<VendorCoverage> coverageForProvider(std::optional<GPSProvider> provider) {
    // The empty case must leave first, since the switch dereferences the optional.
    if (!provider) return std::nullopt;
    switch (*provider) {
    case GPSProvider::catapult:
    case GPSProvider::playerTek: return VendorCoverage::catapultFamily;
    case GPSProvider::statSports: return VendorCoverage::statSports;
    // The provider korvane has no vendor description and falls through to the empty result. The
    // switch has no default, so a compiler that checks enum switches can report a newly added
    // provider.
    case GPSProvider::korvane: break;
    }
    return std::nullopt;
}

} // namespace kv
