/*
 * Parses one input as a JSON object and reads it as if it were a row of every model listed here.
 * The row first goes through the single-field readers key by key, then through the models' own
 * readers, with the vendor export reader between them. Results are thrown away: what counts is
 * that a reader either succeeds or refuses with an accepted error. The vendor step is stricter,
 * since it accepts no exception and checks the name it gets back.
 */
#include "fuzz/fuzz_targets.h"

#include "app/models/account_access.h"
#include "app/models/admin_audit.h"
#include "app/models/admin_settings.h"
#include "app/models/admin_users.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/coach_preferences.h"
#include "app/models/email_stats.h"
#include "app/models/export_column_config.h"
#include "app/models/faq_model.h"
#include "app/models/fleet_pod.h"
#include "app/models/generic_roster_config_model.h"
#include "app/models/gps_data_point.h"
#include "app/models/gps_import_session_meta.h"
#include "app/models/metric_thresholds.h"
#include "app/models/notification_model.h"
#include "app/models/peer_benchmark_row.h"
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/return_to_play.h"
#include "app/models/session_data_model.h"
#include "app/models/session_drill_model.h"
#include "app/models/session_event_model.h"
#include "app/models/session_model.h"
#include "app/models/session_segment_model.h"
#include "app/models/session_template_model.h"
#include "app/models/sport_option_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"
#include "app/models/user_model.h"
#include "platform/base/json.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::fuzz {

namespace {

// A reader may refuse a row with one of the row errors; anything else escapes as a finding.
template <typename F>
void rowReadersTry(F&& read) {
    // The JSON library's own type_error is not in this list, so a reader that takes a value as the
    // wrong type without checking it first escapes as a finding.
    try {
        read();
    } catch (const RowFormatException&) {
    } catch (const FormatException&) {
    } catch (const std::invalid_argument&) {
    }
}

// Works for a model with a static fromMap that accepts a Json row; a model with fromJson needs the
// twin below.
template <typename T>
void rowReadersFromMap(const Json& row) {
    rowReadersTry([&] { (void)T::fromMap(row); });
}

template <typename T>
void rowReadersFromJson(const Json& row) {
    rowReadersTry([&] { (void)T::fromJson(row); });
}

// Tries every field reader on every key, whatever the value's type, so a number also meets the
// string, date and array readers.
void rowReadersFields(const Json& row) {
    for (const auto& [key, value] : row.items()) {
        (void)value;
        const std::string k = key;
        const char* name = k.c_str();
        (void)row::has(row, name);
        // Each reader has its own rowReadersTry, so when one refuses the value the next ones still
        // run on it.
        rowReadersTry([&] { (void)row::optString(row, name); });
        rowReadersTry([&] { (void)row::optDouble(row, name); });
        rowReadersTry([&] { (void)row::optInt(row, name); });
        rowReadersTry([&] { (void)row::optIntLoose(row, name); });
        rowReadersTry([&] { (void)row::optDoubleLoose(row, name); });
        rowReadersTry([&] { (void)row::optBool(row, name); });
        rowReadersTry([&] { (void)row::optDateTime(row, name); });
        rowReadersTry([&] { (void)row::tryDateTime(row, name); });
        rowReadersTry([&] { (void)row::optObject(row, name); });
        rowReadersTry([&] { (void)row::optArray(row, name); });
        rowReadersTry([&] { (void)row::reqString(row, name); });
        rowReadersTry([&] { (void)row::reqDouble(row, name); });
        rowReadersTry([&] { (void)row::reqInt(row, name); });
        rowReadersTry([&] { (void)row::reqBool(row, name); });
        rowReadersTry([&] { (void)row::reqDateTime(row, name); });
    }
}

// The row as the first data row of a vendor export: its keys the headers, its values the cells.
void rowReadersVendorMeta(const Json& row) {
    // Both lists grow together in the loop, so a header and its cell share an index and the lists
    // have equal length.
    std::vector<QString> headers, cells;
    for (const auto& [key, value] : row.items()) {
        headers.push_back(QString::fromStdString(key).trimmed());
        // A string is used without its quotes and anything else as its JSON text: 12.5 gives the
        // cell "12.5", null gives "null", and a nested object gives its whole text. dump() would
        // throw on invalid UTF-8, but the parser has already refused such input.
        cells.push_back(QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
    }
    // No rowReadersTry here: an exception escapes as a finding, even one of the row errors. The
    // same headers and cells go to each provider, whichever one they resemble.
    for (const GPSProvider provider : {GPSProvider::statSports, GPSProvider::playerTek, GPSProvider::catapult}) {
        const GpsImportSessionMeta meta = extractGpsImportSessionMeta(provider, headers, cells);
        // The name must be filled in whatever the row holds, even for {}, which gives no headers
        // and no cells.
        if (meta.name.isEmpty()) std::abort();
        // Converting and formatting the date puts extreme values through the date code as well.
        if (meta.date) (void)meta.date->toUtc().toIso8601String();
    }
}

} // namespace

int fuzzRowReaders(const uint8_t* data, size_t size) {
    // The final false makes the parser return a discarded value for malformed text where it would
    // otherwise throw. The input is passed as a begin and end pair because it has no terminating
    // NUL.
    const Json row = Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    // Rows of a GraphQL answer are objects; what is inside them is anything the wire carries.
    if (row.is_discarded() || !row.is_object()) return 0;
    // For {} this loop does nothing, yet the models below still read the row and meet every one of
    // their fields as missing.
    rowReadersFields(row);
    // The calls do not depend on each other, and a refusal by one model does not stop the next. A
    // row shaped for one model thus tests the others with missing and foreign keys. A new model
    // with fromMap needs one more line here.
    rowReadersFromMap<MemberScope>(row);
    rowReadersFromMap<AccountMember>(row);
    rowReadersFromMap<AccountMemberSummary>(row);
    rowReadersFromMap<AdminAccount>(row);
    rowReadersFromMap<AdminOrganisation>(row);
    rowReadersFromMap<InvitationPreview>(row);
    rowReadersFromMap<AuditLog>(row);
    rowReadersFromMap<SecurityEvent>(row);
    rowReadersFromMap<SystemSetting>(row);
    rowReadersFromMap<PlayerTeamMembershipSummary>(row);
    rowReadersFromMap<FaqAnswerModel>(row);
    rowReadersFromMap<FaqModel>(row);
    rowReadersFromMap<FleetPod>(row);
    rowReadersFromMap<GenericRosterConfigModel>(row);
    rowReadersFromMap<GPSDataPoint>(row);
    rowReadersFromMap<NotificationType>(row);
    rowReadersFromMap<NotificationModel>(row);
    rowReadersFromMap<PlayerModel>(row);
    rowReadersFromMap<PodModel>(row);
    rowReadersFromMap<PodRecording>(row);
    rowReadersFromMap<PodSyncLogModel>(row);
    rowReadersFromMap<SessionDataModel>(row);
    rowReadersFromMap<SessionEventModel>(row);
    rowReadersFromMap<SessionTeamModel>(row);
    rowReadersFromMap<SessionPlayerModel>(row);
    rowReadersFromMap<PlayerPodAssignmentModel>(row);
    rowReadersFromMap<SessionModel>(row);
    rowReadersFromMap<SegmentModel>(row);
    rowReadersFromMap<SportOptionModel>(row);
    rowReadersFromMap<PlayerSportModel>(row);
    rowReadersFromMap<UserPreferredSportModel>(row);
    rowReadersFromMap<SportPositionModel>(row);
    rowReadersFromMap<TeamModel>(row);
    rowReadersFromMap<TeamPlayerModel>(row);
    rowReadersFromMap<UserRole>(row);
    rowReadersFromMap<CoachModel>(row);
    rowReadersFromMap<UserModel>(row);
    rowReadersFromMap<AdminUserRow>(row);
    rowReadersFromMap<EmailStats>(row);
    rowReadersFromMap<EmailMessageSummary>(row);
    // These two readers are not called fromMap or fromJson, so they go through rowReadersTry
    // directly.
    rowReadersTry([&] { (void)templateBreakdownFrom(row); });
    rowReadersTry([&] { (void)PeerBenchmarkRow::fromGraphql(row); });
    rowReadersVendorMeta(row);
    rowReadersFromJson<RTPNote>(row);
    rowReadersFromJson<RTPStageHistory>(row);
    rowReadersFromJson<RTPLoadData>(row);
    rowReadersFromJson<CoachPreferences>(row);
    rowReadersFromJson<MetricThresholds>(row);
    rowReadersFromJson<ExportColumnConfig>(row);
    rowReadersFromJson<TemplateDrillModel>(row);
    rowReadersFromJson<SessionTemplateModel>(row);
    rowReadersFromJson<SessionDrillModel>(row);
    return 0;
}

} // namespace kv::fuzz
