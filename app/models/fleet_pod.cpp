/*
 * Reads one pod row, including the names nested under "account" and "coach", and judges whether
 * its last sync is too old. Only the id is required. Errors inside a nested object are passed on
 * with the key of that object.
 */
#include "app/models/fleet_pod.h"

#include "app/models/admin_row_readers.h"
#include "app/models/record_support.h"

namespace kv {

FleetPod FleetPod::fromMap(const Json& row) {
    FleetPod p;
    p.id = row::reqString(row, "id");
    p.name = row::optString(row, "name").value_or(QStringLiteral("Unnamed pod"));
    p.deviceSerial = row::optString(row, "device_serial");
    p.batteryPercentage = rec::optWhole(row, "battery_percentage");
    p.lastSynced = row::lenientDateTime(row, "last_synced");
    p.accountId = row::optString(row, "account_id");
    p.coachUserId = row::optString(row, "coach_user_id");
    p.status = row::optString(row, "status");
    (void)row::optString(row, "firmware_version"); // likewise
    if (const Json* account = row::optObject(row, "account")) {
        try {
            p.accountName = row::optString(*account, "name");
        } catch (const RowFormatException& e) {
            rec::rethrowNested("account", e);
        }
    }
    if (const Json* coach = row::optObject(row, "coach")) {
        try {
            p.coachName = rec::joinedName(*coach);
            p.coachEmail = row::optString(*coach, "email");
        } catch (const RowFormatException& e) {
            rec::rethrowNested("coach", e);
        }
    }
    return p;
}

// A sync time that could not be read counts as no sync, hence stale. Days are whole: 60 days and
// 23 hours is not yet stale, 61 days is.
bool FleetPod::isStale(const Clock& clock) const {
    if (!lastSynced) return true;
    return clock.now().difference(*lastSynced).inDays() > 60;
}

} // namespace kv
