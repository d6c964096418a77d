// Lists read from the backend: a row the app cannot read is left out and logged once with its id;
// the other rows are listed. A fresh store's template library lists the system templates.
#include "app/services/admin_analytics_service.h"
#include "app/services/audit_security_service.h"
#include "app/services/client_source.h"
#include "app/services/dashboard_service.h"
#include "app/services/notification_service.h"
#include "app/services/peer_benchmarks_service.h"
#include "app/services/pod_service.h"
#include "app/services/preferences_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "app/services/session_oversight_service.h"
#include "app/services/session_service.h"
#include "app/services/system_settings_service.h"
#include "app/services/team_service.h"
#include "app/services/template_service.h"
#include "devserver/store.h"
#include "platform/base/clock.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;

QString rowsListedId(const QString& id) { return id; }
QString rowsListedId(const std::optional<QString>& id) { return id.value_or(QString()); }

template <typename T>
std::vector<QString> rowsIdsOf(const std::vector<T>& records) {
    std::vector<QString> out;
    for (const T& r : records) out.push_back(rowsListedId(r.id));
    return out;
}

QString rowsText(const std::string& s) { return QString::fromStdString(s); }

// The debug lines written while it runs.
QStringList rowsLinesLoggedBy(const std::function<void()>& work) {
    static QStringList* sink = nullptr;
    QStringList lines;
    sink = &lines;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->push_back(m); });
    work();
    qInstallMessageHandler(previous);
    sink = nullptr;
    return lines;
}

// The service fixture over a store in a folder of the test's, so rows can be spoiled in SQLite.
class ListRowsTest : public test::ServiceBackendTest {
protected:
    ListRowsTest() { serverOptions.dataDir = dir.path(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ServiceBackendTest::SetUp();
        insertUser(adminAda, "Ada", 4);
        insertRow("teams", {{"id", teamA}, {"name", "A"}, {"coach_user_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Parent"}, {"user_id", coachA}});
        insertRow("pod", {{"id", podA}, {"name", "Parent pod"}, {"coach_user_id", coachA}, {"user_id", coachA}});
        insertRow("notification_type", {{"value", "general"}, {"title", "General"}});
    }
    // Writes the value (null when absent) straight into the stored row, past every check of the backend.
    void spoil(const std::string& table, const std::string& id, const std::string& column, const std::optional<std::string>& value) {
        devserver::Store store(QDir(dir.path()).filePath(QStringLiteral("devserver.sqlite")).toStdString());
        store.query("UPDATE \"" + table + "\" SET \"" + column + "\" = ? WHERE id = ?",
                    {value ? devserver::SqlValue::text(*value) : devserver::SqlValue::null(), devserver::SqlValue::text(id)});
        ASSERT_EQ(store.changes(), 1) << table << " " << id;
    }
    QTemporaryDir dir;
};

TEST_F(ListRowsTest, AnUnreadableRowIsLeftOutAndTheOthersAreListed) {
    const ClientSource client(&svc::signedInClient);
    const DateTime now = Clock::instance().now();
    const DateTime dayAgo = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - 86400LL * 1000000LL);
    const DateTime dayAhead = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 86400LL * 1000000LL);
    const char* const badTime = "2020-13-45T10:00:00Z"; // sorts as a past time, reads as none

    struct Case {
        const char* name;
        const char* table;
        std::function<Json(int)> row; // the fields of the n-th of three rows, besides its id
        const char* column;           // spoiled in the middle row
        std::optional<std::string> bad;
        const char* owner;
        bool admin;
        std::function<std::vector<QString>(const std::vector<QString>&)> list; // given the three rows' ids
    };
    const Case cases[] = {
        {"template library", "session_templates",
         [](int n) { return Json{{"name", "T" + std::to_string(n)}, {"sport", "soccer"}, {"activity", "training"},
                                 {"created_by_user_id", coachA}, {"is_public", true}}; },
         "created_by_user_id", std::nullopt, "[TemplateService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(TemplateService(client).getTemplates(QStringLiteral("training"), std::nullopt, rowsText(coachA)))); }},
        {"coach's players", "players",
         [](int n) { return Json{{"first_name", "P" + std::to_string(n)}, {"coach_id", coachA}}; },
         "last_max_speed_date", badTime, "[TeamService]", false,
         [&](const std::vector<QString>&) {
             std::vector<QString> ids;
             for (const CoachPlayerWithTeams& p : runTask(TeamService(client).getCoachPlayers(rowsText(coachA)))) ids.push_back(rowsListedId(p.player.id));
             return ids;
         }},
        {"sessions page", "sessions",
         [](int n) { return Json{{"name", "S" + std::to_string(n)}, {"user_id", coachA}}; },
         "start_time", badTime, "[SessionService]", false,
         [&](const std::vector<QString>&) {
             UserModel user;
             user.id = rowsText(coachA);
             return rowsIdsOf(runTask(SessionService(client).getSessions(user, 0)).sessions);
         }},
        {"compared sessions", "sessions",
         [](int n) { return Json{{"name", "C" + std::to_string(n)}, {"user_id", coachA}}; },
         "date", badTime, "[SessionContextService]", false,
         [&](const std::vector<QString>& ids) { return rowsIdsOf(runTask(SessionContextService(client).getCompareSessionMeta(ids))); }},
        {"pods", "pod",
         [](int n) { return Json{{"name", "Pod " + std::to_string(n)}, {"coach_user_id", coachA}, {"user_id", coachA}}; },
         "last_battery_update", badTime, "[PodService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(PodService(client).getPods(rowsText(coachA)))); }},
        {"pod recordings", "session_data",
         [](int) { return Json{{"session_id", sessionA}, {"pod_id", podA}}; },
         "created_at", badTime, "[PodService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(PodService(client).getPodRecordings(rowsText(podA)))); }},
        {"preferred sports", "user_preferred_sports",
         [](int n) { return Json{{"user_id", coachA}, {"sport_value", "sport" + std::to_string(n)}}; },
         "created_at", badTime, "[PreferredSportsService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(PreferredSportsService(client).getPreferredSports(rowsText(coachA)))); }},
        {"notifications", "notification",
         [](int n) { return Json{{"user_id", coachA}, {"title", "N" + std::to_string(n)}, {"message", "m"}, {"type", "general"}}; },
         "created_at", badTime, "[NotificationService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(NotificationService(client).getNotifications(rowsText(coachA)))); }},
        {"dashboard's recent sessions", "sessions",
         [](int n) { return Json{{"name", "R" + std::to_string(n)}, {"user_id", coachA}, {"date", "2026-01-0" + std::to_string(n) + "T10:00:00Z"}}; },
         "date", badTime, "[DashboardService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(DashboardService(client).getRecentSessions(rowsText(coachA)))); }},
        {"session's data", "session_data",
         [](int) { return Json{{"session_id", sessionA}, {"player_id", nullptr}}; },
         "detailed_metrics", "{not json", "[SessionDataService]", false,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(SessionDataService(client).getSessionDataBySession(rowsText(sessionA)))); }},
        {"platform's sessions", "sessions",
         [](int n) { return Json{{"name", "O" + std::to_string(n)}, {"user_id", coachA}}; },
         "start_time", badTime, "[SessionOversightService]", true,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(SessionOversightService(client).getAllSessions(0, std::nullopt, dayAgo, dayAhead)).sessions); }},
        {"security events", "security_events",
         [](int n) { return Json{{"event_type", "login_failed"}, {"severity", "low"}, {"description", "E" + std::to_string(n)}}; },
         "timestamp", badTime, "[AuditSecurityService]", true,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(AuditSecurityService(client).getSecurityEvents(false)).events); }},
        {"feature flags", "feature_flags",
         [](int n) { return Json{{"key", "flag" + std::to_string(n)}, {"name", "F"}}; },
         "updated_at", badTime, "[SystemSettingsService]", true,
         [](const std::vector<QString>&) { return rowsIdsOf(runTask(SystemSettingsService(Graph::api().client()).getFeatureFlags())); }},
        {"peer benchmarks", "position_age_benchmarks",
         [](int n) { return Json{{"sport", "soccer"}, {"category", "U16"}, {"metric_key", "m" + std::to_string(n)}}; },
         "computed_at", badTime, "[PeerBenchmarksService]", true,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(PeerBenchmarksService(client).fetch(QStringLiteral("soccer"), QStringLiteral("U16")))); }},
        {"platform's activity", "sessions",
         [](int n) { return Json{{"name", "A" + std::to_string(n)}, {"user_id", coachA}}; },
         "created_at", "2999-13-45T10:00:00Z", "[AdminAnalyticsService]", true,
         [&](const std::vector<QString>&) { return rowsIdsOf(runTask(AdminAnalyticsService(client).getRecentActivity())); }},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        std::vector<std::string> ids;
        for (int n = 1; n <= 3; ++n) {
            char id[40];
            std::snprintf(id, sizeof id, "7e%06x-0000-4000-8000-%012x", unsigned(caseNumber), unsigned(n));
            Json row = c.row(n);
            row["id"] = id;
            ids.push_back(insertRow(c.table, row));
        }
        spoil(c.table, ids[1], c.column, c.bad);
        if (c.admin) signInAsAdmin();
        else signInAs(coachA);
        std::vector<QString> listed;
        const QStringList lines = rowsLinesLoggedBy([&] {
            try {
                listed = c.list({rowsText(ids[0]), rowsText(ids[1]), rowsText(ids[2])});
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
        auto has = [&listed](const std::string& id) { return std::count(listed.begin(), listed.end(), rowsText(id)) == 1; };
        EXPECT_TRUE(has(ids[0]));
        EXPECT_TRUE(has(ids[2]));
        EXPECT_FALSE(std::count(listed.begin(), listed.end(), rowsText(ids[1])));
        QStringList about;
        for (const QString& line : lines)
            if (line.contains(rowsText(ids[1]))) about << line;
        EXPECT_EQ(about.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        if (about.size() != 1) continue;
        EXPECT_TRUE(about[0].startsWith(QLatin1String(c.owner) + QLatin1Char(' '))) << about[0].toStdString();
        if (c.bad) {
            EXPECT_FALSE(about[0].contains(rowsText(*c.bad))) << about[0].toStdString();
        }
    }
}

// The program's store: the system templates come with it, and every coach's library lists them.
class FreshStoreTemplatesTest : public test::ServiceBackendTest {
protected:
    FreshStoreTemplatesTest() { serverOptions.referenceData = true; }
};

TEST_F(FreshStoreTemplatesTest, ACoachsLibraryListsTheSystemTemplates) {
    TemplateService templates{ClientSource(&svc::signedInClient)};
    const struct {
        const char* activity;
        QStringList names;
    } tabs[] = {
        {"training", {"Cricket Nets Session", "Hockey Training Session", "Netball Training Session", "Rugby Training Session",
                      "Soccer Training Session"}},
        {"match", {"Rugby Match", "Soccer Match"}},
    };
    for (const std::string& coach : {coachA, coachB}) {
        signInAs(coach);
        for (const auto& tab : tabs) {
            SCOPED_TRACE(coach + " " + tab.activity);
            QStringList names;
            for (const SessionTemplateModel& t : runTask(templates.getTemplates(QString::fromLatin1(tab.activity), std::nullopt, rowsText(coach)))) {
                names << t.name;
                EXPECT_TRUE(t.isSystemTemplate);
                EXPECT_FALSE(t.createdByUserId.isEmpty());
            }
            EXPECT_EQ(names.join(QStringLiteral(", ")).toStdString(), tab.names.join(QStringLiteral(", ")).toStdString());
        }
    }
}

} // namespace
} // namespace kv
