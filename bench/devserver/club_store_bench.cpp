// The local backend over a club-sized store: 50 teams of 20 players, 10,000 sessions with their
// squads and 300,000 session-data rows. Reported: the session list's first page for a coach
// (the app's GET_SESSION document, straight into the executor), and 100 clients over real HTTP
// reading and writing for a fixed time (requests per second and p99 latency), and the memory
// one read of the whole club takes.
//
// The seeded store is kept beside the executable (devserver_club_<version>.sqlite) and copied
// for each run, so only the first run pays for the seeding. KV_CLUB_SECONDS sets the length of
// the HTTP run (10 s).
#include "devserver/devserver.h"
#include "devserver/executor.h"
#include "devserver/schema.h"
#include "devserver/store.h"
#include "devserver/user_pool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace kv;
using namespace kv::devserver;

namespace {

// Sessions are shared out evenly: 10,000 over 50 teams gives each team 200, and 20 players a team
// gives 1,000 players. The seeding SQL and the session picks in MixedHttpLoad are both worked out
// from these constants.
constexpr int kTeams = 50;
constexpr int kPlayersPerTeam = 20;
constexpr int kSessions = 10000;
// Twice kTeams, so in MixedHttpLoad two clients act for each coach.
constexpr int kClients = 100;

// Ids of the seeded rows: "<kind><index>-0000-4000-8000-<index>".
std::string clubId(int kind, int i) {
    // The id takes 36 characters and the terminator, which fits in 40. clubId(kUser, 7) gives
    // "0c000007-0000-4000-8000-000000000007". The first group has six hex digits for the index, so
    // an index above 0xffffff would make it wider than a UUID allows.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02x%06x-0000-4000-8000-%012x", unsigned(kind), unsigned(i), unsigned(i));
    return buf;
}
// The same id as SQL over an integer expression.
std::string clubIdSql(int kind, const std::string& expr) {
    // The expression is pasted in twice as a bare function argument, so "i - 1" needs no brackets.
    // The format must stay the same as in clubId, because the benchmarks address seeded rows by
    // ids built in C++.
    return "printf('%02x%06x-0000-4000-8000-%012x', " + std::to_string(kind) + ", " + expr + ", " + expr + ")";
}
// The kind is the first byte of an id, so rows of different tables can share an index without
// sharing an id: user 1 starts with 0c and team 1 with 0e. A new kind needs a value of its own
// that fits two hex digits.
enum Kind { kUser = 0x0c, kTeam = 0x0e, kPlayer = 0x0b, kSession = 0x05, kData = 0x0d, kDrill = 0x0a, kSquad = 0x0f,
            kLink = 0x01, kMember = 0x02, kScope = 0x03, kAccount = 0x04, kTeamPlayer = 0x06 };

const std::string kClubAccount = clubId(kAccount, 1);
// coachId(0) is the owner of the account and has no team; 1 to 50 are the coaches of the teams
// with the same number.
std::string coachId(int team) { return clubId(kUser, team); }

// Left open on purpose: each use appends a number of Unix seconds and ", 'unixepoch')" to close
// the call. The fixed width of the result makes text order the same as time order.
const char* kStamp = "strftime('%Y-%m-%dT%H:%M:%S.000000+00:00', ";

// Numbered rows 1..n through one recursive statement.
void clubFill(Store& s, const std::string& insertHead, const std::string& select, int n, const std::string& where = "1") {
    // The condition filters the numbers after they are generated, so a narrower one leaves gaps in
    // i rather than renumbering the rows. The first number does not depend on n, so n = 0 would
    // still give row 1.
    s.exec(insertHead + " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) + ") " +
           select + " FROM n WHERE " + where);
}

// Builds the store from numbered rows whose ids, owners and figures all follow from the row
// number, so two seedings give the same club rows. Rows are written after those they refer to:
// users, account, teams, players, sessions, then the rows that hang on a session.
void seedClub(const std::string& path) {
    Store s(path);
    for (const auto& sql : Schema::instance().createStatements()) s.exec(sql);
    UserPool::createTables(s);
    // All rows go in under one transaction that ends at the commit below, so a seeding that stops
    // part-way leaves none of them committed.
    s.begin(true);
    const std::string t0 = std::to_string(1700000000);
    // The club's owner (user 0) and one coach per team, members of the club's account.
    clubFill(s, "INSERT INTO \"user\" (id, name, surname, email, role_id, created_at, updated_at)",
             "SELECT " + clubIdSql(kUser, "i - 1") + ", 'Coach' || i, 'S', 'coach' || i || '@club.test', 2, " + kStamp + t0 +
                 ", 'unixepoch'), " + kStamp + t0 + ", 'unixepoch')",
             kTeams + 1);
    // Needs user 0, which the fill above makes: it runs i from 1 to 51 and uses i - 1 as the
    // index, giving users 0 to 50.
    s.exec("INSERT INTO account (id, name, type, owner_user_id) VALUES ('" + kClubAccount + "', 'Club', 'club', '" + coachId(0) + "')");
    // Member i is user i for 1 to 50. The owner gets no member row and is tied to the account
    // through owner_user_id.
    clubFill(s, "INSERT INTO account_member (id, account_id, user_id, role, accepted_at)",
             "SELECT " + clubIdSql(kMember, "i") + ", '" + kClubAccount + "', " + clubIdSql(kUser, "i") + ", 'coach', " + kStamp + t0 +
                 ", 'unixepoch')",
             kTeams);
    // Team i belongs to coach i, the pairing that later rows and the benchmarks rely on. Age
    // groups run from U10 (i = 9) to U18 (i = 8).
    clubFill(s, "INSERT INTO teams (id, name, sport, coach_user_id, age_group)",
             "SELECT " + clubIdSql(kTeam, "i") + ", 'Team ' || i, 'soccer', " + clubIdSql(kUser, "i") + ", 'U' || (10 + i % 9)", kTeams);
    // Each membership is scoped to one team, the one with the same number.
    clubFill(s, "INSERT INTO member_scope (id, account_member_id, team_id)",
             "SELECT " + clubIdSql(kScope, "i") + ", " + clubIdSql(kMember, "i") + ", " + clubIdSql(kTeam, "i"), kTeams);
    // SQL integer division puts players in blocks: 1 to 20 are in team 1, 21 starts team 2 and
    // 1000 ends team 50.
    const std::string teamOfPlayer = "(1 + (i - 1) / " + std::to_string(kPlayersPerTeam) + ")";
    clubFill(s, "INSERT INTO players (id, first_name, last_name, position, team_id, coach_id, created_by_user_id)",
             "SELECT " + clubIdSql(kPlayer, "i") + ", 'First' || i, 'Last' || i, 'midfielder', " + clubIdSql(kTeam, teamOfPlayer) + ", " +
                 clubIdSql(kUser, teamOfPlayer) + ", " + clubIdSql(kUser, teamOfPlayer),
             kTeams * kPlayersPerTeam);
    // The same membership as players.team_id, repeated as link rows. Both use teamOfPlayer, so
    // they agree.
    clubFill(s, "INSERT INTO team_players (id, team_id, player_id)",
             "SELECT " + clubIdSql(kTeamPlayer, "i") + ", " + clubIdSql(kTeam, teamOfPlayer) + ", " + clubIdSql(kPlayer, "i"),
             kTeams * kPlayersPerTeam);
    // Sessions go round the teams, one every six hours; one in twenty is deleted.
    const std::string teamOfSession = "(1 + (i - 1) % " + std::to_string(kTeams) + ")";
    // Session i starts i * 21600 seconds after the base time and lasts 5400. Sessions 1, 51 and
    // 101 are team 1's. As 50 teams take turns, the deleted sessions (multiples of 20) all fall on
    // teams 10, 20, 30, 40 and 50, which lose 100 of their 200 each; the other teams keep all 200.
    clubFill(s, "INSERT INTO sessions (id, name, user_id, date, activity, sport, start_time, end_time, session_status, created_at, "
                "updated_at, deleted_at)",
             "SELECT " + clubIdSql(kSession, "i") + ", 'Session ' || i, " + clubIdSql(kUser, teamOfSession) + ", " + kStamp + t0 +
                 " + i * 21600, 'unixepoch'), 'training', 'soccer', " + kStamp + t0 + " + i * 21600, 'unixepoch'), " + kStamp + t0 +
                 " + i * 21600 + 5400, 'unixepoch'), 'completed', " + kStamp + t0 + " + i * 21600, 'unixepoch'), " + kStamp + t0 +
                 ", 'unixepoch'), CASE WHEN i % 20 = 0 THEN " + kStamp + t0 + ", 'unixepoch') END",
             kSessions);
    // One team row per session, with the same team whose coach owns the session, so the coach's
    // list and the team's list lead to the same seeded sessions.
    clubFill(s, "INSERT INTO session_teams (id, session_id, team_id, added_at)",
             "SELECT " + clubIdSql(kSquad, "i") + ", " + clubIdSql(kSession, "i") + ", " + clubIdSql(kTeam, teamOfSession) + ", " +
                 kStamp + t0 + " + i * 21600, 'unixepoch')",
             kSessions);
    // The drill has the number of its session, so the session-data fill below can work out a drill
    // id from the session alone.
    clubFill(s, "INSERT INTO session_drills (id, session_id, name, order_index)",
             "SELECT " + clubIdSql(kDrill, "i") + ", " + clubIdSql(kSession, "i") + ", 'Rondo', 0", kSessions);
    // Row j of a session's squad: session (j - 1) / 20 + 1, its team's player (j - 1) % 20.
    const std::string sq = std::to_string(kPlayersPerTeam);
    // Rows 1 to 20 belong to session 1, rows 21 to 40 to session 2, and so on.
    const std::string sessionOf = "(1 + (i - 1) / " + sq + ")";
    // Must pick the same team as teamOfSession. Row 1021 is in session 52; (52 - 1) % 50 * 20 is
    // 20, plus 1, plus 1020 % 20 = 0, gives player 21, the first of team 2, and session 52 is team
    // 2's.
    const std::string playerOf = "((" + sessionOf + " - 1) % " + std::to_string(kTeams) + " * " + sq + " + 1 + (i - 1) % " + sq + ")";
    const int squadRows = kSessions * kPlayersPerTeam;
    // invited_at moves on by a second per row, so a squad sorted by invitation has one definite
    // order.
    clubFill(s, "INSERT INTO session_players (id, session_id, player_id, status, invited_at, position)",
             "SELECT " + clubIdSql(kLink, "i") + ", " + clubIdSql(kSession, sessionOf) + ", " + clubIdSql(kPlayer, playerOf) +
                 ", 'confirmed', " + kStamp + t0 + " + i, 'unixepoch'), 'midfielder'",
             squadRows);
    // Starts with a comma because it is appended to the 'pod' column of both fills below. Its
    // seven values fill the last seven columns of dataCols in that order, so the two strings must
    // change together. The remainders vary the figures: the distance runs from 4000 to 6999 and
    // the top speed from 6.0 to 9.9.
    const std::string metrics = ", 4000 + i % 3000, 200 + i % 300, 6 + (i % 40) * 0.1, 300 + i % 500, 120 + i % 200, 40 + i % 90, 5400";
    const std::string dataCols = "INSERT INTO session_data (id, session_id, drill_id, player_id, data_source, total_distance_m, "
                                 "player_load, max_speed_ms, hmld_distance_m, hsr_distance_m, sprint_distance_m, time_on_pitch_seconds)";
    // Each player's whole-session row, and the drill rows of half the squad: 30 rows a session.
    clubFill(s, dataCols,
             "SELECT " + clubIdSql(kData, "i") + ", " + clubIdSql(kSession, sessionOf) + ", NULL, " + clubIdSql(kPlayer, playerOf) +
                 ", 'pod'" + metrics,
             squadRows);
    // Ids start after the 200,000 whole-session rows, at 200001, so the two fills cannot collide.
    // The condition keeps the first 10 of each 20 rows, which gives 100,000 drill rows and 300,000
    // in all.
    clubFill(s, dataCols,
             "SELECT " + clubIdSql(kData, std::to_string(squadRows) + " + i") + ", " + clubIdSql(kSession, sessionOf) + ", " +
                 clubIdSql(kDrill, sessionOf) + ", " + clubIdSql(kPlayer, playerOf) + ", 'pod'" + metrics,
             squadRows, "(i - 1) % " + sq + " < " + std::to_string(kPlayersPerTeam / 2));
    s.commit();
}

// The seeded store, made once and kept beside the executable.
std::string clubSeed() {
    // applicationDirPath needs the QCoreApplication that main creates first. An existing file is
    // used as it is, so a change to the sizes or to the SQL of seedClub shows only once this name
    // changes or the file is removed.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("devserver_club_v1.sqlite"));
    if (!QFile::exists(path)) {
        // The store is built under another name and renamed when complete. A run that is
        // interrupted leaves just the partial file, which the next run removes, so the final name
        // never stands for a half-seeded store.
        const QString partial = path + QStringLiteral(".partial");
        QFile::remove(partial);
        const auto start = std::chrono::steady_clock::now();
        seedClub(partial.toStdString());
        QFile::rename(partial, path);
        std::fprintf(stderr, "seeded %s in %.1f s\n", qPrintable(path),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return path.toStdString();
}

// A copy of the seeded store in a folder of its own, as a server's data folder.
struct ClubCopy {
    // Removes the folder when the ClubCopy goes. The benchmarks declare their copy first, so
    // stores and servers working in the folder are destroyed before it.
    QTemporaryDir dir;
    ClubCopy() {
        // Each benchmark works on its own copy, so the sessions and status changes written by one
        // do not reach the kept seed or another benchmark. QFile::copy reports failure through its
        // result, and without a store there is nothing to measure.
        if (!QFile::copy(QString::fromStdString(clubSeed()), dir.filePath(QStringLiteral("devserver.sqlite"))))
            throw std::runtime_error("cannot copy the seeded store");
    }
    // The same name as in the constructor. It is what a server given this folder as dataDir opens,
    // so that it serves the seeded rows.
    QString store() const { return dir.filePath(QStringLiteral("devserver.sqlite")); }
};

// GET_SESSION as the app's session service sends it.
const char* const kGetSession =
    "query GET_SESSION($userId: uuid!, $limit: Int = 20, $offset: Int = 0) {"
    " sessions(where: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}}, order_by: [{start_time: desc_nulls_first},"
    " {created_at: desc}], limit: $limit, offset: $offset) { id name date activity pod_id sport user_id start_time"
    " end_time session_classification session_intensity expected_duration_minutes ball_in_play template_id session_status"
    " session_data_aggregate(where: {drill_id: {_is_null: true}}) { aggregate { count sum { player_load total_distance_m }"
    " max { max_speed_ms } } }"
    " session_segments(where: {deleted_at: {_is_null: true}}, order_by: {start: asc}) { id title start session_id end player_id }"
    " session_teams(order_by: {added_at: asc}) { id session_id team_id added_at team { id name sport age_group } }"
    " session_players(order_by: {invited_at: asc}) { id player_id status invited_at responded_at attended_at notes"
    " session_id position is_starter category_at_session age_at_session player { id is_managed is_generic first_name"
    " last_name position user { id name surname } } }"
    " player_pod_assignments(where: {unassigned_at: {_is_null: true}}, order_by: {assigned_at: asc}) { id player_id"
    " pod_id assigned_at notes session_id player { id is_managed is_generic first_name last_name position user { id"
    " name surname } } pod { id name device_serial firmware_version battery_percentage last_synced } }"
    " session_events(order_by: {event_time_seconds: asc}) { id event_type event_time_seconds player_id description"
    " severity created_at player { id user { id name surname } } } }"
    " sessions_aggregate(where: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}}) { aggregate { count } } }";

// The team's session list (session service), a session's rows (session data service), and two
// writes: a new session of the team, a status change of one of the coach's sessions.
const char* const kSessionsByTeam =
    "query GetSessionsByTeam($team_id: uuid!, $limit: Int = 20, $offset: Int = 0) { session_teams(where: {team_id:"
    " {_eq: $team_id}, session: {deleted_at: {_is_null: true}}}, order_by: {session: {date: desc}}, limit: $limit,"
    " offset: $offset) { session { id name user_id date activity sport start_time end_time session_status"
    " session_intensity session_classification expected_duration_minutes ball_in_play template_id"
    " session_segments(where: {deleted_at: {_is_null: true}}) { id } } } }";
// With drill_id null this answers a session's 20 whole-session rows and leaves out its 10 drill
// rows.
const char* const kSessionRows =
    "query GetSessionData($session_id: uuid!) { session_data(where: {session_id: {_eq: $session_id}, drill_id: {_is_null: true}},"
    " order_by: {total_distance_m: desc}) { id player_id total_distance_m max_speed_ms player_load hsr_distance_m"
    " sprint_distance_m player { id first_name last_name } } }";
// The session's team row travels inside $session as nested data, so one request writes both
// tables.
const char* const kAddSession =
    "mutation AddSession($session: sessions_insert_input!) { insert_sessions_one(object: $session) { id } }";
const char* const kStatusUpdate =
    "mutation UpdateSessionStatus($id: uuid!, $session_status: String!) { update_sessions_by_pk(pk_columns: {id: $id},"
    " _set: {session_status: $session_status, updated_at: \"now()\"}) { id session_status } }";

// Runs the request without HTTP or token, so that the difference from GetSessionFirstPageKeepAlive
// shows what those add.
void GetSessionFirstPage(benchmark::State& state) {
    ClubCopy copy;
    // Opening through the server brings the copy up to this build's schema (its indexes).
    {
        // The block ends the server's life before a second Store opens the same file below.
        DevServerOptions o;
        o.dataDir = copy.dir.path();
        DevServer open(o);
        open.start();
    }
    Store store(copy.store().toStdString());
    Executor executor(store);
    // Coach 7's sessions are 7, 57, 107 up to 9957. None is a multiple of 20, so none is deleted
    // and the full count is 200.
    const Access coach = Access::user(coachId(7), {kClubAccount});
    // No limit is sent, so the document's default of 20 applies.
    const Json request = {{"query", kGetSession}, {"variables", {{"userId", coachId(7)}, {"offset", 0}}}};
    size_t sessions = 0;
    int64_t total = 0;
    for (auto _ : state) {
        // An answer with errors ends the run with its text as the message, so a refused request is
        // not reported as a fast one.
        Json r = executor.execute(request, coach);
        if (r.contains("errors")) {
            state.SkipWithError(r.dump().c_str());
            break;
        }
        // Kept from the last answer as a check on the measured work: a full page should show 20
        // sessions out of 200.
        sessions = r["data"]["sessions"].size();
        total = r["data"]["sessions_aggregate"]["aggregate"]["count"];
        benchmark::DoNotOptimize(r);
    }
    state.counters["sessions"] = double(sessions);
    state.counters["coach_sessions"] = double(total);
}
BENCHMARK(GetSessionFirstPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One keep-alive HTTP/1.1 connection to the server.
class ClubClient {
public:
    // Opens a blocking connection to the loopback address and throws if that fails, so a
    // constructed client is connected.
    explicit ClubClient(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot connect");
        // Turns off Nagle's algorithm, which could hold back a small last segment until earlier
        // data is acknowledged and so add waiting time to the latencies.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~ClubClient() { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same one twice.
    ClubClient(const ClubClient&) = delete;
    ClubClient& operator=(const ClubClient&) = delete;

    // Posts a GraphQL request; the status and body of the answer (status 0: the connection failed).
    std::pair<int, std::string> post(const std::string& token, const std::string& body) {
        // HTTP/1.1 keeps a connection open unless told otherwise, so no header asks for it.
        // Content-Length counts the bytes of the body.
        std::string req = "POST /v1/graphql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
                          token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // send may accept just part of the request, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a connection closed by the server into an error result; without it
        // SIGPIPE would end the whole process.
        for (size_t at = 0; at < req.size();) {
            const ssize_t n = ::send(fd_, req.data() + at, req.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return {0, {}};
            at += size_t(n);
        }
        // The blank line that ends the headers may arrive split over several reads, so the search
        // is repeated over the whole buffer after each one.
        size_t end;
        while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return {0, {}};
        const std::string head = buf_.substr(0, end);
        // Stays 0 when the status line does not parse, which callers treat like a failed
        // connection.
        int status = 0;
        std::sscanf(head.c_str(), "HTTP/1.%*d %d", &status);
        // Header names are case-insensitive. Lowering keeps the length, so a position found in the
        // lowered copy is valid in head too.
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const size_t cl = lower.find("content-length:");
        // The body's end is known from Content-Length alone; an answer without it counts as a
        // failed connection.
        if (cl == std::string::npos) return {0, {}};
        // 15 is the length of "content-length:". stoul skips the space after it and stops at the
        // line's end.
        const size_t length = std::stoul(head.substr(cl + 15));
        // Drops the headers and the four characters of the blank line, so the body starts at the
        // front of the buffer.
        buf_.erase(0, end + 4);
        while (buf_.size() < length)
            if (!fill()) return {0, {}};
        std::string out = buf_.substr(0, length);
        // Takes out exactly this body, so the next post starts reading at the next answer.
        buf_.erase(0, length);
        return {status, std::move(out)};
    }

private:
    // Appends whatever has arrived, often less than a full answer, which is why post calls it in
    // loops. Both a closed connection (0) and an error (negative) give false.
    bool fill() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf_.append(chunk, size_t(n));
        return true;
    }
    int fd_ = -1;
    // Bytes received but not yet used by post. It outlives a call because a read can bring in more
    // than the part being looked for.
    std::string buf_;
};

// GET_SESSION's first page over one keep-alive connection, a coach of the club asking.
void GetSessionFirstPageKeepAlive(benchmark::State& state) {
    ClubCopy copy;
    DevServerOptions o;
    o.dataDir = copy.dir.path();
    DevServer server(o);
    const quint16 port = server.start();
    TokenSpec spec;
    spec.userId = coachId(7);
    spec.accountIds = {kClubAccount};
    const std::string token = server.mintToken(spec);
    // Serialized once outside the loop, so the timed part is the exchange over the connection.
    const std::string body = Json{{"query", kGetSession}, {"variables", {{"userId", coachId(7)}, {"offset", 0}}}}.dump();
    ClubClient client(port);
    size_t bytes = 0;
    for (auto _ : state) {
        const auto [status, answer] = client.post(token, body);
        // A GraphQL failure can come with status 200, so the body is searched as well.
        if (status != 200 || answer.find("\"errors\"") != std::string::npos) {
            state.SkipWithError(("GET_SESSION failed: " + std::to_string(status) + " " + answer.substr(0, 300)).c_str());
            break;
        }
        bytes = answer.size();
    }
    state.counters["answer_bytes"] = double(bytes);
}
BENCHMARK(GetSessionFirstPageKeepAlive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 100 clients, each a coach of the club, for a fixed time: 70% reads (the coach's session list
// at one of its first pages, the team's session list, a session's rows), 30% writes (a new
// session of the team, a status change).
void MixedHttpLoad(benchmark::State& state) {
    ClubCopy copy;
    DevServerOptions o;
    o.dataDir = copy.dir.path();
    DevServer server(o);
    const quint16 port = server.start();
    // Text that is not a number becomes 0, which leaves clients no time to send; the figures below
    // handle an empty run.
    const double seconds = qEnvironmentVariableIsSet("KV_CLUB_SECONDS") ? qEnvironmentVariable("KV_CLUB_SECONDS").toDouble() : 10.0;
    // Tokens are minted before the threads start, and the clients then just read the vector, so it
    // needs no lock. Coach t's token is at t - 1.
    std::vector<std::string> tokens;
    for (int t = 1; t <= kTeams; ++t) {
        TokenSpec spec;
        spec.userId = coachId(t);
        spec.accountIds = {kClubAccount};
        tokens.push_back(server.mintToken(spec));
    }

    for (auto _ : state) {
        std::atomic<int64_t> failures{0};
        // One list per client: each thread appends to its own, so recording a time takes no lock
        // that would disturb the measurement.
        std::vector<std::vector<double>> latencies(kClients);
        std::vector<std::thread> clients;
        // The deadline is fixed before the threads are created, so starting them uses up part of
        // the run.
        const auto stopAt = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        const auto started = std::chrono::steady_clock::now();
        for (int c = 0; c < kClients; ++c) {
            // c is captured by value because the loop changes it. The rest is shared by reference,
            // which holds because the threads are joined before those variables go.
            clients.emplace_back([&, c] {
                // A fixed seed per client, different for each: client 2 gets 15839. A client
                // therefore draws the same sequence of requests on each run, though how far it
                // gets depends on speed.
                std::mt19937 rng(uint32_t(c) * 7919u + 1u);
                ClubClient client(port);
                // Clients 0 and 50 both act for team 1, 1 and 51 for team 2, so two connections
                // read and write the same coach's data.
                const int team = 1 + c % kTeams;
                const std::string& token = tokens[size_t(team - 1)];
                int added = 0;
                while (std::chrono::steady_clock::now() < stopAt) {
                    // Picks below 35 read the coach's list at offset 0, 20 or 40, below 55 the
                    // team's list, below 70 a session's rows; below 85 they add a session, and the
                    // rest change a status.
                    const int pick = int(rng() % 100);
                    // One of the team's seeded sessions (every kTeams-th session is the team's).
                    const int session = team + kTeams * int(rng() % uint32_t(kSessions / kTeams));
                    Json body;
                    if (pick < 35)
                        body = {{"query", kGetSession}, {"variables", {{"userId", coachId(team)}, {"offset", 20 * int(rng() % 3)}}}};
                    else if (pick < 55)
                        body = {{"query", kSessionsByTeam}, {"variables", {{"team_id", clubId(kTeam, team)}}}};
                    else if (pick < 70)
                        body = {{"query", kSessionRows}, {"variables", {{"session_id", clubId(kSession, session)}}}};
                    else if (pick < 85) {
                        // The client's number and its own counter keep the names apart, as in
                        // "Extra 3-1".
                        Json session = {{"name", "Extra " + std::to_string(c) + "-" + std::to_string(++added)},
                                        {"user_id", coachId(team)},
                                        {"date", "2026-01-01T09:00:00Z"},
                                        {"start_time", "2026-01-01T09:00:00Z"}};
                        // The array is spelled out because nested braces can also be read as a
                        // JSON object, and the nested insert is meant to be a list of rows.
                        session["session_teams"] = {{"data", Json::array({Json{{"team_id", clubId(kTeam, team)}}})}};
                        body = {{"query", kAddSession}, {"variables", {{"session", session}}}};
                    }
                    else
                        body = {{"query", kStatusUpdate},
                                {"variables", {{"id", clubId(kSession, session)}, {"session_status", pick % 2 ? "completed" : "planned"}}}};
                    // Building the request is outside the measured time, turning it into text is
                    // inside.
                    const auto t = std::chrono::steady_clock::now();
                    const auto [status, answer] = client.post(token, body.dump());
                    // Recorded before the answer is checked, so failed requests count in the rate
                    // and the percentiles; read those beside the failures counter.
                    latencies[size_t(c)].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
                    if (status != 200 || answer.find("\"errors\"") != std::string::npos) {
                        // fetch_add returns the earlier count, so one thread alone sees 0 and
                        // prints, and 100 clients failing together do not flood the output.
                        if (failures.fetch_add(1) == 0) std::fprintf(stderr, "failed request: %d %.300s\n", status, answer.c_str());
                        // Status 0 means that the connection can no longer be used, so the client
                        // stops. After any other failure it carries on.
                        if (status == 0) break;
                    }
                }
            });
        }
        // All clients must have finished before their lists are read without a lock.
        for (auto& t : clients) t.join();
        // Runs until the last client is done, so it includes requests still under way at the
        // deadline.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::vector<double> all;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        // Needs the sorted list. With 1,000 times, q = 0.99 reads index 990; the min keeps the
        // index inside the list and an empty run gives 0.
        const auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
        state.counters["requests_per_s"] = double(all.size()) / elapsed;
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["failures"] = double(failures.load());
        state.SetIterationTime(elapsed);
    }
    state.SetLabel(std::to_string(kClients) + " clients, " + std::to_string(std::thread::hardware_concurrency()) + " cores");
}
// One iteration already lasts the chosen time, so the library must not repeat it to reach a
// minimum. UseManualTime makes it report the time given to SetIterationTime.
BENCHMARK(MixedHttpLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The process's resident memory in MB.
double clubResidentMb() {
    // /proc exists on Linux; where the file cannot be opened the result is 0, and so is the growth
    // reported from it.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The line reads like "VmRSS:   20480 kB": cutting 6 characters, trimming and taking the first
    // word leaves 20480, which is 20 MB.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Every session of the club with its squad and figures in one read, as no page of the app asks
// for: reported are the rows answered (0 when refused) and the memory the server holds at its end.
void WholeClubRead(benchmark::State& state) {
    ClubCopy copy;
    {
        DevServerOptions o;
        o.dataDir = copy.dir.path();
        DevServer open(o);
        open.start();
    }
    Store store(copy.store().toStdString());
    Executor executor(store);
    const Json request = {{"query", "query { sessions { id name start_time session_data_aggregate { aggregate { count sum { "
                                    "player_load total_distance_m } max { max_speed_ms } } } session_players { id status player "
                                    "{ id first_name last_name } } } }"}};
    // With no filter on deleted sessions, a full answer is 10,000 sessions with 20 squad rows
    // each, so 210,000 rows.
    double rows = 0, grown = 0;
    for (auto _ : state) {
        // Taken after the store is open, so the cost of opening it is not counted.
        const double before = clubResidentMb();
        Json r = executor.execute(request, Access::admin());
        // The answer and its text are both alive when memory is read again, so the growth covers
        // the two together.
        const std::string text = r.dump();
        grown = clubResidentMb() - before;
        if (!r.contains("errors"))
            for (const auto& s : r["data"]["sessions"]) rows += 1 + double(s["session_players"].size());
        benchmark::DoNotOptimize(text);
    }
    state.counters["rows_answered"] = rows;
    state.counters["memory_grown_mb"] = grown;
}
// Once: memory the allocator keeps after the first read would hide the next one's.
BENCHMARK(WholeClubRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, as clubSeed asks Qt for the executable's folder.
    QCoreApplication app(argc, argv);
    // Takes the library's own flags, such as a filter, out of the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
