/*
 * Pins down how the administration records read rows, fill in defaults, compare and write
 * themselves. Rows are given as JSON text, parsed by fixture and passed to fromMap; the results
 * are checked on the fields, on toMap and on the exact text. Small case tables cover the
 * boundaries, and rows of the wrong shape must throw RowFormatException. The dashboard records
 * have no reader, so their test builds them directly.
 */
#include "app/models/admin_audit.h"
#include "app/models/admin_dashboard.h"
#include "app/models/admin_settings.h"
#include "app/models/fleet_pod.h"
#include "app/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

TEST(AuditLogTest, EnumerationsByExactName) {
    struct Case {
        const char* action;
        AuditAction expected;
    };
    // "Create" and "" check that only an exact name matches, and "delete" and "export" that the
    // underscore of the enumerator stays out of the row text.
    const Case cases[] = {{"create", AuditAction::create}, {"Create", AuditAction::other},
                          {"bulkDelete", AuditAction::bulkDelete}, {"delete", AuditAction::delete_},
                          {"export", AuditAction::export_}, {"", AuditAction::other}};
    for (const auto& c : cases) {
        // The timestamp is there because fromMap throws without it, before the action could be
        // checked.
        Json row = fixture(R"({"timestamp": "2024-05-01T10:00:00Z"})");
        row["action"] = c.action;
        EXPECT_EQ(AuditLog::fromMap(row).action, c.expected) << c.action;
    }
    // No action is given here, so the "other" expected below comes from a missing key, whereas
    // that of entity_type comes from an unknown text.
    const auto a = AuditLog::fromMap(fixture(R"({"timestamp": "2024-05-01T10:00:00Z", "entity_type": "gizmo",
                                                 "severity": "critical", "metadata": {"k": 1}})"));
    EXPECT_EQ(a.entityType, AuditEntityType::other);
    EXPECT_EQ(a.severity, AuditSeverity::critical);
    EXPECT_EQ(a.userId, QString());
    const Json m = a.toMap();
    EXPECT_EQ(m["entity_type"], "other");
    EXPECT_EQ(m["action"], "other");
    EXPECT_EQ(m["user_id"], "");
    EXPECT_EQ(m["metadata"]["k"], 1);
    EXPECT_TRUE(m["changes"].is_null());
    // Absent fields still count: they are written as null, or as "" for user_id, and not left out.
    EXPECT_EQ(m.size(), 14u);
    EXPECT_EQ(a.toString(), QStringLiteral("AuditLog(id: null, timestamp: 2024-05-01 10:00:00.000Z, action: other, "
                                           "entityType: other, severity: critical)"));
    // A severity in the wrong case falls to low, although the same word in lower case is a valid
    // name.
    EXPECT_EQ(AuditLog::fromMap(fixture(R"({"timestamp": "2024-05-01T10:00:00Z", "severity": "HIGH"})")).severity,
              AuditSeverity::low);
}

TEST(AuditLogTest, TimestampAndTypesAreChecked) {
    // In order: no timestamp, a timestamp that is a number, one that is text but no time, then two
    // rows with a good timestamp where another field has the wrong type.
    const char* rows[] = {R"({})", R"({"timestamp": 17})", R"({"timestamp": "noon"})",
                          R"({"timestamp": "2024-05-01", "user_name": 3})", R"({"timestamp": "2024-05-01", "metadata": [1]})"};
    for (const char* r : rows) {
        EXPECT_THROW(AuditLog::fromMap(fixture(r)), RowFormatException) << r;
        // SecurityEvent doesn't read user_name, so that row would load without an error. The other
        // four rows fail on fields that both records read.
        if (!QString::fromUtf8(r).contains(QStringLiteral("user_name"))) {
            EXPECT_THROW(SecurityEvent::fromMap(fixture(r)), RowFormatException) << r;
        }
    }
    EXPECT_THROW(SecurityEvent::fromMap(fixture(R"({"timestamp": "2024-05-01", "resolved": "no"})")), RowFormatException);
}

TEST(SecurityEventTest, DefaultsAndMap) {
    const auto e = SecurityEvent::fromMap(fixture(R"({"id": "e1", "timestamp": "2024-05-01T10:00:00"})"));
    EXPECT_FALSE(e.resolved);
    EXPECT_EQ(e.eventType, QString());
    EXPECT_EQ(e.description, QString());
    const Json m = e.toMap();
    EXPECT_EQ(m["resolved"], false);
    EXPECT_TRUE(m["resolved_at"].is_null());
    // The input has no zone, so none is added: the text gains milliseconds but no Z. The
    // resolved_at further down came with a Z and keeps it.
    EXPECT_EQ(m["timestamp"], "2024-05-01T10:00:00.000"); // as held
    EXPECT_EQ(m["severity"], "low");
    const auto r = SecurityEvent::fromMap(
        fixture(R"({"timestamp": "2024-05-01T10:00:00Z", "resolved": true, "resolved_at": "2024-05-02T10:00:00Z"})"));
    EXPECT_TRUE(r.resolved);
    EXPECT_EQ(r.toMap()["resolved_at"], "2024-05-02T10:00:00.000Z");
}

TEST(SystemSettingTest, ReadsValuesAsTextAndComparesIdKeyValue) {
    const auto s = SystemSetting::fromMap(fixture(R"({"id": "s1", "key": "maintenance_mode", "name": "Maintenance",
        "value": true, "is_public": true, "updated_at": "2024-05-01T10:00:00Z"})"));
    // The row holds a JSON boolean, yet the setting keeps it as text.
    EXPECT_EQ(s.value, QStringLiteral("true"));
    EXPECT_TRUE(s.isPublic);
    EXPECT_EQ(s.toString(), QStringLiteral("SystemSetting(id: s1, key: maintenance_mode, name: Maintenance, value: true)"));
    // Equality leaves the name out, so a renamed copy must still be equal and, as equal objects
    // have to, give the same hash.
    auto renamed = s;
    renamed.name = QStringLiteral("Other");
    EXPECT_EQ(renamed, s);
    EXPECT_EQ(renamed.hashCode(), s.hashCode());
    auto changed = s;
    changed.value = QStringLiteral("false");
    EXPECT_FALSE(changed == s);

    // An empty row is accepted here, unlike in AuditLog, because no key of a setting is required.
    const auto bare = SystemSetting::fromMap(fixture("{}"));
    EXPECT_EQ(bare.key, QString());
    EXPECT_FALSE(bare.isPublic);
    EXPECT_TRUE(bare.toMap()["updated_at"].is_null());
    EXPECT_EQ(SystemSetting::fromMap(fixture(R"({"value": 42})")).value, QStringLiteral("42"));
    EXPECT_THROW(SystemSetting::fromMap(fixture(R"({"key": 1})")), RowFormatException);
    EXPECT_THROW(SystemSetting::fromMap(fixture(R"({"created_at": "never"})")), RowFormatException);
}

TEST(FeatureFlagTest, ReadsWritesAndComparesFourFields) {
    const auto f = FeatureFlag::fromMap(fixture(R"({"id": "f1", "key": "templates", "name": "Templates", "description": "Library",
        "enabled": true, "category": "coach", "created_at": "2024-05-01T10:00:00Z"})"));
    EXPECT_TRUE(f.enabled);
    EXPECT_EQ(f.category, QStringLiteral("coach"));
    EXPECT_FALSE(f.updatedAt);
    EXPECT_EQ(f.toString(), QStringLiteral("FeatureFlag(id: f1, key: templates, name: Templates, enabled: true)"));
    const Json m = f.toMap();
    std::vector<std::string> keys;
    // The keys are gathered by iteration because the test checks their order as well as their
    // presence.
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "key", "name", "description", "enabled", "category", "created_at", "updated_at"}));
    EXPECT_EQ(m["created_at"], "2024-05-01T10:00:00.000Z");
    EXPECT_TRUE(m["updated_at"].is_null());
    // Description and category take no part in equality, so changing both leaves the flags equal;
    // switching enabled then breaks it.
    auto other = f;
    other.description.reset();
    other.category = QStringLiteral("x");
    EXPECT_EQ(other, f);
    EXPECT_EQ(other.hashCode(), f.hashCode());
    other.enabled = false;
    EXPECT_FALSE(other == f);

    const auto bare = FeatureFlag::fromMap(fixture("{}"));
    EXPECT_EQ(bare.key, QString());
    EXPECT_EQ(bare.name, QString());
    EXPECT_FALSE(bare.enabled);
    EXPECT_FALSE(bare.id);
    // Each row has one value of the wrong kind. The text "true" is refused for enabled, although
    // MaintenanceMode accepts that text as on.
    for (const char* r : {R"({"key": 1})", R"({"enabled": "true"})", R"({"name": false})", R"({"updated_at": "never"})"})
        EXPECT_THROW(FeatureFlag::fromMap(fixture(r)), RowFormatException) << r;
}

TEST(MaintenanceModeTest, FromTheSettingRow) {
    struct Case {
        const char* row;
        bool enabled;
    };
    // Only the exact text "true" or the boolean true switches maintenance on; "TRUE" and an empty
    // row leave it off without an error.
    const Case cases[] = {{R"({"value": "true"})", true}, {R"({"value": true})", true},
                          {R"({"value": "TRUE"})", false}, {R"({"value": false})", false}, {R"({})", false}};
    for (const auto& c : cases) {
        const Json row = fixture(c.row);
        EXPECT_EQ(MaintenanceMode::fromSettingRow(&row).enabled, c.enabled) << c.row;
    }
    EXPECT_FALSE(MaintenanceMode::fromSettingRow(nullptr).enabled);
    const Json row = fixture(R"({"value": "true", "updated_at": "2024-05-01T10:00:00Z"})");
    const auto m = MaintenanceMode::fromSettingRow(&row);
    const Json j = m.toMap();
    EXPECT_EQ(j["enabled"], true);
    // The setting row supplies just the switch and its update time, so the message and both
    // schedule times stay null.
    EXPECT_TRUE(j["message"].is_null());
    EXPECT_TRUE(j["scheduled_start"].is_null());
    EXPECT_TRUE(j["scheduled_end"].is_null());
    EXPECT_EQ(j["last_updated"], "2024-05-01T10:00:00.000Z");
}

TEST(FleetPodTest, ReadsFleetRows) {
    // One row covers several lenient readings: the missing name gets a placeholder, 87.9 is cut to
    // 87 and not rounded to 88, and the unreadable "soon" leaves lastSynced empty instead of
    // throwing. The empty first name is skipped, so the coach reads "Dube" with no leading space.
    const auto p = FleetPod::fromMap(fixture(R"({"id": "pod1", "battery_percentage": 87.9, "last_synced": "soon",
        "account": {"name": "North"}, "coach": {"name": "", "surname": "Dube", "email": "d@x.org"}})"));
    EXPECT_EQ(p.name, QStringLiteral("Unnamed pod"));
    EXPECT_EQ(p.batteryPercentage, 87);
    EXPECT_FALSE(p.lastSynced);
    EXPECT_EQ(p.accountName, QStringLiteral("North"));
    EXPECT_EQ(p.coachName, QStringLiteral("Dube"));
    EXPECT_EQ(p.coachEmail, QStringLiteral("d@x.org"));
    EXPECT_FALSE(FleetPod::fromMap(fixture(R"({"id": "p", "coach": {"name": "", "surname": ""}})")).coachName);
    EXPECT_EQ(FleetPod::fromMap(fixture(R"({"id": "p", "coach": {"name": "Ann", "surname": "Dube"}})")).coachName,
              QStringLiteral("Ann Dube"));
    // Leniency ends at the id, which is required, and at values of the wrong type, also inside the
    // nested coach.
    EXPECT_THROW(FleetPod::fromMap(fixture(R"({"name": "x"})")), RowFormatException);
    EXPECT_THROW(FleetPod::fromMap(fixture(R"({"id": "p", "status": 1})")), RowFormatException);
    EXPECT_THROW(FleetPod::fromMap(fixture(R"({"id": "p", "coach": {"email": 1}})")), RowFormatException);
}

TEST(FleetPodTest, StaleAfterSixtyWholeDays) {
    FixedClock clock(DateTime::utc(2024, 6, 1, 12));
    struct Case {
        std::optional<DateTime> lastSynced;
        bool stale;
    };
    // Only whole days count, and there must be more than 60. Sixty days exactly is not stale, nor
    // is 61 days less one hour, which still makes 60 whole days; 61 days is. A pod that never
    // synced is stale.
    const Case cases[] = {{std::nullopt, true},
                          {DateTime::utc(2024, 6, 1, 12).subtract(Duration::fromDays(60)), false},
                          {DateTime::utc(2024, 6, 1, 12).subtract(Duration::fromDays(61)).add(Duration::fromHours(1)), false},
                          {DateTime::utc(2024, 6, 1, 12).subtract(Duration::fromDays(61)), true}};
    for (const auto& c : cases) {
        FleetPod p;
        p.lastSynced = c.lastSynced;
        EXPECT_EQ(p.isStale(clock), c.stale);
    }
}

TEST(AdminDashboardTest, MapsAndTexts) {
    // Fields not named in the initialiser keep their default of 0, which the text below shows for
    // totalTeams.
    const PlatformStats s{.totalCoaches = 3, .newTeamsThisWeek = 1};
    const Json m = s.toMap();
    EXPECT_EQ(m.size(), 11u);
    EXPECT_EQ(m.begin().key(), "totalCoaches");
    EXPECT_EQ(m["newTeamsThisWeek"], 1);
    EXPECT_TRUE(s.toString().startsWith(QStringLiteral("PlatformStats(totalCoaches: 3, totalTeams: 0,")));

    const SystemHealth h{.component = QStringLiteral("GraphQL API"), .status = QStringLiteral("healthy"),
                         .message = QStringLiteral("Responded in 12ms"), .lastChecked = DateTime::utc(2024, 1, 1)};
    // Comparing the whole text also fixes the key order and the absence of spaces.
    EXPECT_EQ(h.toJson(), QStringLiteral(R"({"component":"GraphQL API","status":"healthy","message":"Responded in 12ms",)"
                                         R"("lastChecked":"2024-01-01T00:00:00.000Z"})"));
    const ActivityItem a{.id = QStringLiteral("a"), .type = QStringLiteral("team"), .timestamp = DateTime::utc(2024, 1, 1)};
    EXPECT_TRUE(a.toMap()["userId"].is_null());
    const UsageTrendPoint u{.date = DateTime::local(2024, 1, 1), .sessions = 4, .activeCoaches = 2};
    EXPECT_EQ(u.toMap()["sessions"], 4);
    // The expected text is built from the date's own toString(), so the test doesn't depend on how
    // a local time is rendered.
    EXPECT_EQ(u.toString(), QStringLiteral("UsageTrendPoint(date: ") + u.date.toString() +
                                QStringLiteral(", sessions: 4, activeCoaches: 2)"));
}
