#include "devserver/demo_data.h"

#include "devserver/devserver.h"
#include "devserver/executor.h"
#include "platform/base/clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace kv::devserver {
namespace {

constexpr int64_t kMinute = 60LL * 1000 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Fixed ids: "de<kind>0000-0000-4000-8000-<index>".
enum Kind { kUser = 1, kCoach, kTeam, kPlayer, kPod, kSession, kMembership, kPlayerSport, kSessionTeam,
            kSessionPlayer, kAssignment, kSegment, kEvent, kData };

std::string idOf(Kind kind, int index) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "de%02x0000-0000-4000-8000-%012x", unsigned(kind), unsigned(index));
    return buf;
}

std::string at(int64_t utcMicros) { return timestampFromMicros(utcMicros); }

double round1(double v) { return std::round(v * 10.0) / 10.0; }
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// splitmix64: the same figures on every run.
class Figures {
public:
    explicit Figures(uint64_t seed) : state_(seed) {}
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int intBetween(int lo, int hi) { return lo + int(unit() * double(hi - lo + 1)) % (hi - lo + 1); }

private:
    double unit() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return double(z >> 11) / double(1ULL << 53);
    }
    uint64_t state_;
};

enum class Sport { soccer, rugby };

struct DemoTeam {
    const char* name;
    const char* sport;
    const char* description;
    const char* ageGroup;
    const char* level;
    const char* location;
};

const std::array<DemoTeam, 2> kTeams = {{
    {"Korvane Academy U16", "soccer", "Under-16 academy squad", "U16", "Academy", "Riverside Park"},
    {"Korvane RFC Seniors", "rugby", "Senior first team", "Senior", "Club", "Northfield Ground"},
}};

struct DemoPlayer {
    int team;
    const char* first;
    const char* last;
    const char* position;
    const char* jersey;
    const char* role;
    int age;
    int birthMonth, birthDay;
    double weightKg, heightCm;
    double topSpeed;     // m/s
    double matchPerMin;  // metres per minute in a match
    double hsrShare;     // high-speed running share of the distance in a match
    bool contact;        // rugby forward: more impacts and collisions
};

const std::array<DemoPlayer, 16> kPlayers = {{
    {0, "Liam", "Walker", "Goalkeeper", "1", "player", 15, 3, 14, 64.5, 178, 7.2, 68, 0.02, false},
    {0, "Noah", "Bennett", "Centre Back", "4", "captain", 15, 9, 2, 66.0, 179, 7.9, 104, 0.06, false},
    {0, "Ethan", "Hughes", "Centre Back", "5", "player", 15, 1, 23, 63.2, 181, 7.7, 102, 0.06, false},
    {0, "Oliver", "Price", "Full Back", "2", "player", 14, 11, 8, 57.8, 170, 8.3, 114, 0.09, false},
    {0, "Mason", "Clarke", "Central Midfielder", "8", "vice_captain", 15, 6, 30, 57.1, 168, 8.0, 120, 0.08, false},
    {0, "Lucas", "Turner", "Central Midfielder", "6", "player", 14, 4, 17, 55.4, 167, 7.8, 118, 0.08, false},
    {0, "Jayden", "Foster", "Winger", "7", "player", 15, 8, 11, 54.0, 165, 8.7, 116, 0.11, false},
    {0, "Samuel", "Okafor", "Striker", "9", "player", 15, 2, 5, 63.0, 175, 8.6, 110, 0.10, false},
    {1, "Tom", "Gallagher", "Prop", "1", "player", 29, 5, 19, 118.0, 183, 7.0, 68, 0.04, true},
    {1, "Ryan", "Doyle", "Hooker", "2", "vice_captain", 26, 10, 3, 104.5, 180, 7.5, 70, 0.045, true},
    {1, "Ben", "Hartley", "Lock", "4", "player", 27, 7, 27, 112.3, 198, 7.4, 69, 0.045, true},
    {1, "Sione", "Tupou", "Flanker", "7", "captain", 24, 12, 12, 101.2, 188, 8.2, 75, 0.055, true},
    {1, "Callum", "Reid", "Number 8", "8", "player", 25, 3, 9, 108.0, 191, 8.1, 73, 0.05, true},
    {1, "Jack", "Morgan", "Scrum-half", "9", "player", 23, 1, 30, 79.4, 173, 8.6, 82, 0.08, false},
    {1, "Daniel", "Evans", "Fly-half", "10", "player", 22, 6, 6, 86.1, 181, 8.8, 78, 0.085, false},
    {1, "Tama", "Ngata", "Wing", "11", "player", 21, 9, 21, 90.2, 184, 9.3, 76, 0.10, false},
}};

struct DemoPod {
    const char* name;
    const char* serial;
    const char* firmware;
    int battery;
    const char* status;
};

const std::array<DemoPod, 9> kPods = {{
    {"KV-POD-01", "KVP-2411-0101", "2.4.1", 96, "active"},
    {"KV-POD-02", "KVP-2411-0102", "2.4.1", 88, "active"},
    {"KV-POD-03", "KVP-2411-0103", "2.4.1", 91, "active"},
    {"KV-POD-04", "KVP-2411-0104", "2.4.1", 73, "active"},
    {"KV-POD-05", "KVP-2411-0105", "2.3.7", 64, "active"},
    {"KV-POD-06", "KVP-2411-0106", "2.4.1", 100, "active"},
    {"KV-POD-07", "KVP-2411-0107", "2.3.7", 52, "active"},
    {"KV-POD-08", "KVP-2411-0108", "2.4.1", 85, "active"},
    {"KV-POD-09", "KVP-2411-0109", "2.3.7", 18, "maintenance"},
}};

struct DemoSession {
    int team;
    const char* name;
    bool match;
    int daysAgo;
    int startMinuteOfDay;  // UTC
    int plannedMinutes;    // playing time
    int elapsedMinutes;    // start to end (a match adds half time)
    double trainingLoad;   // share of match running in a training
    const char* intensity;
};

const std::array<DemoSession, 9> kSessions = {{
    {0, "U16 Technical Session", false, 26, 17 * 60, 75, 75, 0.85, "AMBER"},
    {1, "Seniors Contact Conditioning", false, 24, 18 * 60 + 30, 90, 90, 0.82, "RED"},
    {0, "U16 vs Millbrook Rovers", true, 21, 10 * 60, 80, 90, 1.0, "RED"},
    {1, "Seniors Lineout & Defence", false, 17, 18 * 60 + 30, 90, 90, 0.8, "AMBER"},
    {0, "U16 Small-Sided Games", false, 14, 17 * 60, 75, 75, 0.9, "AMBER"},
    {1, "Seniors vs Harbour Town RFC", true, 10, 15 * 60, 80, 90, 1.0, "RED"},
    {0, "U16 Speed & Finishing", false, 7, 17 * 60, 75, 75, 0.86, "AMBER"},
    {1, "Seniors Team Run", false, 4, 18 * 60 + 30, 80, 80, 0.8, "GREEN"},
    {0, "U16 vs Eastgate Athletic", true, 2, 10 * 60, 80, 90, 1.0, "RED"},
}};

// Who did not take part: session index, player index, status.
struct Missing {
    int session;
    int player;
    const char* status;
};
const std::array<Missing, 3> kMissing = {{{3, 10, "absent"}, {4, 5, "injured"}, {6, 5, "absent"}}};

// Substituted match players: session, player, minutes played.
struct Substitution {
    int session;
    int player;
    int minutes;
};
const std::array<Substitution, 2> kSubstitutions = {{{2, 7, 60}, {5, 8, 68}}};

struct DemoEvent {
    int session;
    const char* type;
    int seconds;
    int player;  // -1: none
    const char* description;
    const char* severity;  // nullptr: none
};
const std::array<DemoEvent, 7> kEvents = {{
    {0, "water_break", 2100, -1, "Water break", nullptr},
    {2, "substitution", 3600, 7, "Samuel Okafor off, rested for the next match", nullptr},
    {4, "injury", 900, 5, "Ankle knock in a tackle, stopped training", "moderate"},
    {5, "injury", 1500, 11, "Shoulder stinger, played on", "minor"},
    {5, "substitution", 4080, 8, "Tom Gallagher off for a fresh prop", nullptr},
    {7, "technical_issue", 300, -1, "KV-POD-05 lost its GPS fix for two minutes", "minor"},
    {8, "water_break", 1200, -1, "Drinks break in the heat", nullptr},
}};

const char* missingStatus(int session, int player) {
    for (const auto& m : kMissing)
        if (m.session == session && m.player == player) return m.status;
    return nullptr;
}

int minutesPlayed(int session, int player) {
    for (const auto& s : kSubstitutions)
        if (s.session == session && s.player == player) return s.minutes;
    return kSessions[size_t(session)].plannedMinutes;
}

// Index of the player in their team: the pod they wear.
int slotOf(int player) {
    int slot = 0;
    for (int i = 0; i < player; ++i)
        if (kPlayers[size_t(i)].team == kPlayers[size_t(player)].team) ++slot;
    return slot;
}

struct DayDate {
    int year, month, day;
};

DayDate birthDate(const DemoPlayer& p, int thisYear) { return {thisYear - p.age, p.birthMonth, p.birthDay}; }

std::string dateText(const DayDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

int ageOn(const DayDate& born, int64_t utcMicros) {
    auto f = DateTime::fromMicrosecondsSinceEpoch(utcMicros, true).fields();
    int age = f.year - born.year;
    if (f.month < born.month || (f.month == born.month && f.day < born.day)) --age;
    return age;
}

const char* rowIntensity(double ratio) { return ratio > 0.95 ? "RED" : ratio > 0.8 ? "AMBER" : "GREEN"; }

// The metric row of one player in one session.
Json sessionData(int s, int p, int64_t end, const std::string& podId, Figures& fig) {
    const DemoSession& ses = kSessions[size_t(s)];
    const DemoPlayer& pl = kPlayers[size_t(p)];
    const bool rugby = kTeams[size_t(pl.team)].sport == std::string("rugby");
    const int minutes = minutesPlayed(s, p);
    const double load = ses.match ? 1.0 : ses.trainingLoad;

    double total = std::clamp(pl.matchPerMin * minutes * load * fig.between(0.95, 1.05), 4000.0, 11000.0);
    double maxSpeed = std::clamp(pl.topSpeed * (ses.match ? fig.between(0.95, 1.0) : fig.between(0.91, 0.98)), 6.0, 9.5);
    double personalMax = pl.topSpeed + 0.2;
    double hsr = total * pl.hsrShare * (ses.match ? 1.0 : 0.8) * fig.between(0.85, 1.15);
    // Sprinting starts at 7 m/s.
    double sprint = maxSpeed < 7.0 ? 0.0 : hsr * std::clamp((maxSpeed - 6.5) / 8.0, 0.04, 0.4) * fig.between(0.85, 1.15);
    double hmld = total * fig.between(0.14, 0.2);
    double activity = total * fig.between(0.6, 0.72);
    int accelerations = int(std::lround(minutes * (rugby ? 0.3 : 0.36) * load * fig.between(0.85, 1.15)));
    int decelerations = int(std::lround(accelerations * fig.between(0.88, 1.05)));
    int hsrEfforts = std::max(1, int(std::lround(hsr / 22.0)));
    int sprintEfforts = sprint > 0 ? std::max(1, int(std::lround(sprint / 18.0))) : 0;
    int hie = accelerations + decelerations + sprintEfforts;
    double playerLoad = total * (pl.contact ? 0.12 : 0.1) * fig.between(0.95, 1.05);
    double perMin = total / minutes;
    bool above90 = maxSpeed >= 0.9 * personalMax;
    double peak1 = perMin * fig.between(1.6, 1.9);
    double peak3 = peak1 * fig.between(2.45, 2.7);
    double peak5 = peak3 * fig.between(1.55, 1.65);
    bool podFault = s == 7 && slotOf(p) == 4;  // the pod that lost its fix

    Json row = {
        {"id", idOf(kData, s * 100 + p + 1)},
        {"session_id", idOf(kSession, s + 1)},
        {"player_id", idOf(kPlayer, p + 1)},
        {"pod_id", podId},
        {"data_source", "pod"},
        {"processed_at", at(end + 2 * kHour)},
        {"position", pl.position},
        {"total_distance_m", round1(total)},
        {"distance_per_min", round1(perMin)},
        {"hmld_distance_m", round1(hmld)},
        {"hmld_percentage", round1(hmld / total * 100)},
        {"hmld_per_min", round1(hmld / minutes)},
        {"activity_distance_2ms", round1(activity)},
        {"activity_percentage", round1(activity / total * 100)},
        {"hsr_distance_m", round1(hsr)},
        {"hsr_efforts", hsrEfforts},
        {"sprint_distance_m", round1(sprint)},
        {"sprint_efforts", sprintEfforts},
        {"explosive_distance_m", round1(std::max(0.0, hmld - hsr))},
        {"max_speed_ms", round2(maxSpeed)},
        {"personal_max_percentage", round1(maxSpeed / personalMax * 100)},
        {"above_90_percent_max", above90},
        {"seconds_above_90_percent_max", above90 ? fig.intBetween(3, 28) : 0},
        {"accelerations_3ms", accelerations},
        {"accelerations_per_min", round2(double(accelerations) / minutes)},
        {"max_acceleration", round2(fig.between(3.6, 5.2))},
        {"decelerations_3ms", decelerations},
        {"hie_count", hie},
        {"hie_per_min", round2(double(hie) / minutes)},
        {"session_type", ses.match ? "match" : "training"},
        {"session_intensity", rowIntensity(total / (pl.matchPerMin * minutes))},
        {"full_or_drill", "FULL"},
        {"load_score", round1(playerLoad * 0.8 + hsr * 0.1)},
        {"fatigue_index", round1(fig.between(12, 38) * load)},
        {"recovery_score", round1(fig.between(60, 92))},
        {"gps_quality_percentage", podFault ? 86.4 : round1(fig.between(94, 99.5))},
        {"data_gaps_count", podFault ? 4 : fig.intBetween(0, 2)},
        {"detailed_metrics",
         {{"provider", "korvane"},
          {"duration_seconds", minutes * 60},
          {"metabolic_power_avg", round1(fig.between(7.5, 11.0) * load)},
          {"work_ratio", round2(total / playerLoad)}}},
        {"distance_to_max_speed_m", round1(fig.between(24, 46))},
        {"momentum_peak", round1(pl.weightKg * maxSpeed)},
        {"energy_kcal", round1(pl.weightKg * total / 1000.0 * fig.between(0.98, 1.1))},
        {"player_load", round1(playerLoad)},
        {"acceleration_index", round2(accelerations / (total / 10.0))},
        {"hr_load", round1(minutes * fig.between(1.4, 2.1) * load)},
        {"hr_max_bpm", rugby ? fig.intBetween(176, 194) : fig.intBetween(188, 204)},
        {"time_in_red_zone_min", round1(minutes * fig.between(0.05, 0.15) * (ses.match ? 1.0 : 0.6))},
        {"peak_distance_1min_m", round1(peak1)},
        {"peak_distance_3min_m", round1(peak3)},
        {"peak_distance_5min_m", round1(peak5)},
        {"time_on_pitch_seconds", minutes * 60},
    };
    if (rugby) {
        int impacts = pl.contact ? fig.intBetween(24, 46) : fig.intBetween(10, 24);
        row["impact_count"] = impacts;
        row["collision_load"] = round1(impacts * fig.between(1.8, 2.6));
    } else {
        row["cod_count"] = fig.intBetween(38, 92);
        row["cod_severity_avg"] = round2(fig.between(1.8, 2.6));
    }
    return row;
}

struct DemoRows {
    Json user = Json::array(), coaches = Json::array(), teams = Json::array(), players = Json::array(),
         playerSports = Json::array(), pods = Json::array(), teamPlayers = Json::array(), sessions = Json::array(),
         sessionTeams = Json::array(), sessionPlayers = Json::array(), assignments = Json::array(),
         segments = Json::array(), events = Json::array(), sessionData = Json::array();
};

DemoRows buildDemoRows(int64_t nowMicros) {
    DemoRows r;
    const int64_t today = nowMicros - ((nowMicros % kDay) + kDay) % kDay;  // midnight UTC
    const int thisYear = DateTime::fromMicrosecondsSinceEpoch(nowMicros, true).year();
    const std::string coach = demoCoachId;
    const std::string coachProfile = idOf(kCoach, 1);
    Figures fig(0x4B4F5256414E45ULL);

    auto startOf = [&](const DemoSession& s) { return today - s.daysAgo * kDay + s.startMinuteOfDay * kMinute; };
    auto endOf = [&](const DemoSession& s) { return startOf(s) + s.elapsedMinutes * kMinute; };
    const int64_t firstStart = startOf(kSessions.front());
    const int64_t lastEnd = endOf(kSessions.back());

    r.user.push_back({{"id", coach},
                      {"name", "Demo"},
                      {"surname", "Coach"},
                      {"email", demoCoachEmail},
                      {"role_id", 2},
                      {"contact_number", "+44 7700 900123"},
                      {"coach_id", coachProfile},
                      {"is_demo", true},
                      {"created_at", at(firstStart - 14 * kDay)}});
    r.coaches.push_back({{"id", coachProfile},
                         {"user_id", coach},
                         {"preferred_sport", "soccer"},
                         {"club", "Korvane Demo Club"},
                         {"age_group", "U16"},
                         {"contact_number", "+44 7700 900123"}});

    for (size_t t = 0; t < kTeams.size(); ++t) {
        const DemoTeam& team = kTeams[t];
        r.teams.push_back({{"id", idOf(kTeam, int(t) + 1)},
                           {"name", team.name},
                           {"sport", team.sport},
                           {"description", team.description},
                           {"coach_user_id", coach},
                           {"age_group", team.ageGroup},
                           {"level", team.level},
                           {"location", team.location},
                           {"contact_email", demoCoachEmail},
                           {"season", std::to_string(thisYear)},
                           {"created_at", at(firstStart - 10 * kDay)}});
    }

    for (size_t i = 0; i < kPods.size(); ++i) {
        const DemoPod& pod = kPods[i];
        r.pods.push_back({{"id", idOf(kPod, int(i) + 1)},
                          {"name", pod.name},
                          {"device_serial", pod.serial},
                          {"firmware_version", pod.firmware},
                          {"gps_module_type", "GNSS 10 Hz"},
                          {"status", pod.status},
                          {"location", "Kit bag"},
                          {"linked", true},
                          {"battery_percentage", pod.battery},
                          {"last_battery_update", at(lastEnd + kHour)},
                          {"last_synced", at(lastEnd + kHour)},
                          {"coach_user_id", coach}});
    }

    for (size_t i = 0; i < kPlayers.size(); ++i) {
        const DemoPlayer& p = kPlayers[i];
        const DemoTeam& team = kTeams[size_t(p.team)];
        const std::string playerId = idOf(kPlayer, int(i) + 1);
        const std::string teamId = idOf(kTeam, p.team + 1);
        r.players.push_back({{"id", playerId},
                             {"first_name", p.first},
                             {"last_name", p.last},
                             {"preferred_sport", team.sport},
                             {"position", p.position},
                             {"age_group", team.ageGroup},
                             {"club", team.name},
                             {"team_id", teamId},
                             {"coach_id", coach},
                             {"created_by_user_id", coach},
                             {"is_managed", true},
                             {"date_of_birth", dateText(birthDate(p, thisYear))},
                             {"weight_kg", p.weightKg},
                             {"height_cm", p.heightCm},
                             {"personal_max_speed_ms", round2(p.topSpeed + 0.2)}});
        r.playerSports.push_back({{"id", idOf(kPlayerSport, int(i) + 1)},
                                  {"player_id", playerId},
                                  {"sport_value", team.sport},
                                  {"is_primary", true}});
        r.teamPlayers.push_back({{"id", idOf(kMembership, int(i) + 1)},
                                 {"team_id", teamId},
                                 {"player_id", playerId},
                                 {"jersey_number", p.jersey},
                                 {"role", p.role},
                                 {"is_active", true},
                                 {"joined_at", at(firstStart - 9 * kDay)},
                                 {"default_pod_id", idOf(kPod, slotOf(int(i)) + 1)}});
    }

    int segment = 0;
    for (size_t s = 0; s < kSessions.size(); ++s) {
        const DemoSession& ses = kSessions[s];
        const DemoTeam& team = kTeams[size_t(ses.team)];
        const std::string sessionId = idOf(kSession, int(s) + 1);
        const int64_t start = startOf(ses), end = endOf(ses);
        r.sessions.push_back({{"id", sessionId},
                              {"name", ses.name},
                              {"user_id", coach},
                              {"date", at(start)},
                              {"activity", ses.match ? "match" : "training"},
                              {"sport", team.sport},
                              {"start_time", at(start)},
                              {"end_time", at(end)},
                              {"session_intensity", ses.intensity},
                              {"expected_duration_minutes", ses.plannedMinutes},
                              {"session_status", "completed"},
                              {"created_at", at(start - 2 * kDay)}});
        r.sessionTeams.push_back({{"id", idOf(kSessionTeam, int(s) + 1)},
                                  {"session_id", sessionId},
                                  {"team_id", idOf(kTeam, ses.team + 1)},
                                  {"added_by_user_id", coach},
                                  {"added_at", at(start - 2 * kDay)}});

        struct Window {
            const char* title;
            double start, end;
        };
        static constexpr Window kMatchWindows[] = {{"First half", 0, 47}, {"Second half", 53, 100}};
        static constexpr Window kTrainingWindows[] = {{"Warm-up", 0, 20}, {"Main block", 20, 100}};
        for (const Window& w : ses.match ? kMatchWindows : kTrainingWindows)
            r.segments.push_back({{"id", idOf(kSegment, ++segment)},
                                  {"session_id", sessionId},
                                  {"title", w.title},
                                  {"start", w.start},
                                  {"end", w.end}});

        int starters = 0;
        for (size_t p = 0; p < kPlayers.size(); ++p) {
            const DemoPlayer& pl = kPlayers[p];
            if (pl.team != ses.team) continue;
            const std::string playerId = idOf(kPlayer, int(p) + 1);
            const int key = int(s) * 100 + int(p) + 1;
            const char* missing = missingStatus(int(s), int(p));
            Json sp = {{"id", idOf(kSessionPlayer, key)},
                       {"session_id", sessionId},
                       {"player_id", playerId},
                       {"status", missing ? missing : "attended"},
                       {"invited_at", at(start - 2 * kDay)},
                       {"responded_at", at(start - 2 * kDay + 3 * kHour)},
                       {"position", pl.position},
                       {"category_at_session", team.ageGroup},
                       {"age_at_session", ageOn(birthDate(pl, thisYear), start)}};
            if (ses.match) sp["is_starter"] = !missing && ++starters <= 15;
            if (!missing) sp["attended_at"] = at(start);
            r.sessionPlayers.push_back(std::move(sp));
            if (missing) continue;

            const std::string podId = idOf(kPod, slotOf(int(p)) + 1);
            r.assignments.push_back({{"id", idOf(kAssignment, key)},
                                     {"session_id", sessionId},
                                     {"player_id", playerId},
                                     {"pod_id", podId},
                                     {"assigned_by_user_id", coach},
                                     {"assigned_at", at(start - 20 * kMinute)}});
            r.sessionData.push_back(sessionData(int(s), int(p), end, podId, fig));
        }
    }

    for (size_t e = 0; e < kEvents.size(); ++e) {
        const DemoEvent& ev = kEvents[e];
        const int64_t start = startOf(kSessions[size_t(ev.session)]);
        Json row = {{"id", idOf(kEvent, int(e) + 1)},
                    {"session_id", idOf(kSession, ev.session + 1)},
                    {"event_type", ev.type},
                    {"event_time_seconds", ev.seconds},
                    {"description", ev.description},
                    {"created_by_user_id", coach},
                    {"created_at", at(start + ev.seconds * 1000000LL)}};
        if (ev.player >= 0) row["player_id"] = idOf(kPlayer, ev.player + 1);
        if (ev.severity) row["severity"] = ev.severity;
        r.events.push_back(std::move(row));
    }
    return r;
}

std::string firstError(const Json& reply) {
    if (!reply.contains("errors") || !reply["errors"].is_array() || reply["errors"].empty()) return {};
    const Json& e = reply["errors"][0];
    return e.contains("message") && e["message"].is_string() ? e["message"].get<std::string>() : e.dump();
}

} // namespace

bool seedDemoData(DevServer& server, DateTime now) {
    Json found = server.execute(
        "query DemoCoach($id: uuid!, $email: String!) {"
        " by_id: user_by_pk(id: $id) { id }"
        " by_email: user(where: {email: {_ilike: $email}}, limit: 1) { id } }",
        {{"id", demoCoachId}, {"email", demoCoachEmail}}, Access::admin());
    if (std::string error = firstError(found); !error.empty())
        throw std::runtime_error("demo data: cannot look up the demo coach: " + error);
    if (!found["data"]["by_id"].is_null() || !found["data"]["by_email"].empty()) return false;

    const DemoRows rows = buildDemoRows(now.microsecondsSinceEpoch());
    // Parents before children; one request, so all of it or nothing.
    const std::vector<std::pair<std::string, const Json*>> tables = {
        {"user", &rows.user},
        {"coaches", &rows.coaches},
        {"teams", &rows.teams},
        {"pod", &rows.pods},
        {"players", &rows.players},
        {"player_sports", &rows.playerSports},
        {"team_players", &rows.teamPlayers},
        {"sessions", &rows.sessions},
        {"session_teams", &rows.sessionTeams},
        {"session_players", &rows.sessionPlayers},
        {"player_pod_assignments", &rows.assignments},
        {"session_segments", &rows.segments},
        {"session_events", &rows.events},
        {"session_data", &rows.sessionData},
    };
    std::string params, fields;
    Json variables = Json::object();
    for (const auto& [table, objects] : tables) {
        params += (params.empty() ? "" : ", ") + ("$" + table + ": [" + table + "_insert_input!]!");
        fields += " " + table + ": insert_" + table + "(objects: $" + table + ") { affected_rows }";
        variables[table] = *objects;
    }
    Json reply = server.execute("mutation SeedDemoData(" + params + ") {" + fields + " }", variables, Access::admin());
    if (std::string error = firstError(reply); !error.empty()) throw std::runtime_error("demo data: " + error);
    return true;
}

bool seedDemoData(DevServer& server) { return seedDemoData(server, Clock::instance().now()); }

} // namespace kv::devserver
