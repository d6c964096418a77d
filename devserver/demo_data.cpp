/*
 * Fills a store with a demo club: a coach, two squads, pods, about nine weeks of completed
 * sessions, two planned ones, injuries, notifications and benchmarks. Constant tables hold the
 * content, and buildDemoRows turns them into JSON rows whose ids come from table indexes and whose
 * dates count from one midnight. seedDemoData finds that midnight, compares the rows with the
 * store by id and by unique key, and sends what is missing as one insert mutation. Because ids
 * follow the indexes, a repeated call recognises its earlier rows, and reordering a table would
 * change which row an id means. Tables must be built parents first, since both the insert order
 * and the skipping of children rely on it.
 */
#include "devserver/demo_data.h"

#include "devserver/demo_users.h"

#include "devserver/devserver.h"
#include "devserver/executor.h"
#include "devserver/request_guard.h"
#include "devserver/schema.h"
#include "platform/base/clock.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace kv::devserver {
namespace {

// Times here are 64-bit microseconds. A day is 86,400,000,000 of them, more than 32 bits hold, so
// the int64_t type of these constants is what keeps products such as an int count of days times
// kDay from overflowing.
constexpr int64_t kMinute = 60LL * 1000 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Fixed ids: "de<kind>0000-0000-4000-8000-<index>".
enum Kind { kUser = 1, kCoach, kTeam, kPlayer, kPod, kSession, kMembership, kPlayerSport, kSessionTeam,
            kSessionPlayer, kAssignment, kSegment, kEvent, kData, kDrill, kReturnToPlay, kNotification, kAccount,
            kAccountMember, kBenchmark, kPosition, kThresholds };

// Builds the id from the kind's number in two hex digits and the index in twelve: kTeam is 3, so
// team 1 becomes "de030000-0000-4000-8000-000000000001". Ids are unique as long as an index is
// used once within its kind. A new kind belongs at the end of the enum, because one in the middle
// would renumber those after it and a seeded store would no longer be recognised.
std::string idOf(Kind kind, int index) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "de%02x0000-0000-4000-8000-%012x", unsigned(kind), unsigned(index));
    return buf;
}

std::string at(int64_t utcMicros) { return timestampFromMicros(utcMicros); }

enum class Sport { soccer, rugby };

// A squad. Its index in kTeams is the `team` of players, sessions, planned sessions and absences,
// and index plus one gives its id.
struct DemoTeam {
    const char* name;
    const char* sport;
    const char* description;
    // Also written as the players' age group and as the category recorded with a session, so its
    // value should be one of the codes in kDemoCategories.
    const char* ageGroup;
    const char* level;
    const char* location;
};

// The order matters beyond the ids: kSportThresholds is read by the same index, and code for the
// drills tests for team 0, the soccer squad.
const std::array<DemoTeam, 2> kTeams = {{
    {"Korvane Academy U16", "soccer", "Under-16 academy squad", "U16", "Academy", "Riverside Park"},
    {"Korvane RFC Seniors", "rugby", "Senior first team", "Senior", "Club", "Northfield Ground"},
}};

// A squad member. The index in kPlayers is what absences, events and notifications refer to, and
// the id uses index plus one.
struct DemoPlayer {
    int team;
    const char* first;
    const char* last;
    const char* position;
    const char* jersey;
    const char* role;
    // The age reached during the year of the seeding, not necessarily the age on the day. An age
    // of 15 with a birthday on 14 March gives a birth date in 2010 when seeded in 2025, so before
    // that day ageOn still returns 14.
    int age;
    int birthMonth, birthDay;
    double weightKg, heightCm;
    double topSpeed;     // m/s, the best of a recent season; the personal best is 0.2 above
    double matchPerMin;  // metres per minute in a match
    double hsrShare;     // high-speed running share of the distance in a match
    bool contact;        // rugby forward: more impacts and collisions
};

// Append to a squad rather than insert. Index 5 (Lucas Turner) is written into kMissing, kEvents,
// kNotifications and the planned sessions, and his return-to-play row uses id index 6; Ben Hartley
// is index 10 and id index 11. A player's rank within the team also picks the pod, so a squad may
// not outgrow kPods.
const std::array<DemoPlayer, 16> kPlayers = {{
    {0, "Liam", "Walker", "Goalkeeper", "1", "player", 15, 3, 14, 64.5, 178, 7.45, 68, 0.02, false},
    {0, "Noah", "Bennett", "Centre Back", "4", "captain", 15, 9, 2, 66.0, 179, 7.9, 104, 0.06, false},
    {0, "Ethan", "Hughes", "Centre Back", "5", "player", 15, 1, 23, 63.2, 181, 7.7, 102, 0.06, false},
    {0, "Oliver", "Price", "Full Back", "2", "player", 14, 11, 8, 57.8, 170, 8.3, 114, 0.09, false},
    {0, "Mason", "Clarke", "Central Midfielder", "8", "vice_captain", 15, 6, 30, 57.1, 168, 8.0, 120, 0.08, false},
    {0, "Lucas", "Turner", "Central Midfielder", "6", "player", 14, 4, 17, 55.4, 167, 7.8, 118, 0.08, false},
    {0, "Jayden", "Foster", "Winger", "7", "player", 15, 8, 11, 54.0, 165, 8.7, 116, 0.11, false},
    {0, "Samuel", "Okafor", "Striker", "9", "player", 15, 2, 5, 63.0, 175, 8.6, 110, 0.10, false},
    {1, "Tom", "Gallagher", "Prop", "1", "player", 29, 5, 19, 118.0, 183, 7.4, 68, 0.04, true},
    {1, "Ryan", "Doyle", "Hooker", "2", "vice_captain", 26, 10, 3, 104.5, 180, 7.6, 70, 0.045, true},
    {1, "Ben", "Hartley", "Lock", "4", "player", 27, 7, 27, 112.3, 198, 7.5, 69, 0.045, true},
    {1, "Sione", "Tupou", "Flanker", "7", "captain", 24, 12, 12, 101.2, 188, 8.2, 75, 0.055, true},
    {1, "Callum", "Reid", "Number 8", "8", "player", 25, 3, 9, 108.0, 191, 8.1, 73, 0.05, true},
    {1, "Jack", "Morgan", "Scrum-half", "9", "player", 23, 1, 30, 79.4, 173, 8.6, 82, 0.08, false},
    {1, "Daniel", "Evans", "Fly-half", "10", "player", 22, 6, 6, 86.1, 181, 8.5, 78, 0.085, false},
    {1, "Tama", "Ngata", "Wing", "11", "player", 21, 9, 21, 90.2, 184, 8.95, 76, 0.10, false},
}};

// A pod of the demo coach. Its position in kPods decides who wears it, through slotOf.
struct DemoPod {
    const char* name;
    const char* serial;
    const char* firmware;
    int battery;
    const char* status;
};

// Both squads share these pods: the first player of either team wears the first, the eighth wears
// the eighth. With eight players a side the ninth, which is in maintenance, is not assigned to
// anyone. Its name and its 18% are repeated in a notification text and have to change together.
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

// A completed session, placed in time by daysAgo and startMinuteOfDay relative to the midnight
// handed to buildDemoRows.
struct DemoSession {
    int team;
    const char* name;
    bool match;
    // Together with the team this is also the key by which kMissing finds the session, so two
    // sessions of one team on one day would share their absences.
    int daysAgo;
    int startMinuteOfDay;  // UTC
    int elapsedMinutes;    // start to end (a match adds half time): the expected duration too
    double trainingLoad;   // share of match running in a training
    const char* intensity;
};

// These nine keep indexes 0 to 8, which kEvents, kNotifications and the injury stories use
// directly. The last entry must stay the latest of the completed sessions, because its end is
// taken as lastEnd, from which pod sync times and notification times are counted. The first
// entry's start is what a later seeding reads back to find its day.
const std::array<DemoSession, 9> kSessions = {{
    {0, "U16 Technical Session", false, 26, 17 * 60, 75, 0.85, "AMBER"},
    {1, "Seniors Contact Conditioning", false, 24, 18 * 60 + 30, 90, 0.82, "RED"},
    {0, "U16 vs Millbrook Rovers", true, 21, 10 * 60, 90, 1.0, "RED"},
    {1, "Seniors Lineout & Defence", false, 17, 18 * 60 + 30, 90, 0.8, "AMBER"},
    {0, "U16 Small-Sided Games", false, 14, 17 * 60, 75, 0.9, "AMBER"},
    {1, "Seniors vs Harbour Town RFC", true, 10, 15 * 60, 90, 1.0, "RED"},
    {0, "U16 Speed & Finishing", false, 7, 17 * 60, 75, 0.86, "AMBER"},
    {1, "Seniors Team Run", false, 4, 18 * 60 + 30, 80, 0.8, "GREEN"},
    {0, "U16 vs Eastgate Athletic", true, 2, 10 * 60, 90, 1.0, "RED"},
}};

// The sessions above, then both teams' earlier weeks: nine weeks of training and matches, so
// that the load figures have a chronic window.
const std::vector<DemoSession>& demoSessions() {
    // Built once, on the first call, and shared by reference afterwards. The list has 9 + 4 + 15 +
    // 1 + 10 = 39 sessions. The position in it becomes the session's id, and the planned sessions
    // are numbered from its end.
    static const std::vector<DemoSession> list = [] {
        // The fixed sessions go in first so that an index into kSessions is also an index into
        // this list.
        std::vector<DemoSession> all(kSessions.begin(), kSessions.end());
        static constexpr const char* kRecent[] = {"U16 Pressing Patterns", "U16 Conditioning Circuit", "U16 Set Pieces",
                                                  "U16 Possession Games"};
        static constexpr int kRecentDays[] = {5, 10, 17, 24};
        // The first of these, five days ago, gets index 9. It is the training that
        // kSplitSessionDaysAgo selects for drills, and a notification refers to it by that index.
        for (int i = 0; i < 4; ++i) all.push_back({0, kRecent[i], false, kRecentDays[i], 17 * 60, 75, 0.84, "AMBER"});
        static constexpr const char* kMatches[] = {"U16 vs Hillcrest Juniors", "U16 vs Westbrook Town", "U16 vs Lakeside Youth",
                                                   "U16 vs Oakfield Academy", "U16 vs Marston Colts"};
        static constexpr const char* kTrainings[] = {"U16 Build-up Play", "U16 Finishing", "U16 Defensive Shape",
                                                     "U16 Transitions", "U16 Rondos & Pressing"};
        // Weeks 4 to 8 back hold a match and two trainings each. Week 4 gives a match 28 days ago
        // and trainings 30 and 33 days ago.
        for (int w = 4; w <= 8; ++w) {
            all.push_back({0, kMatches[w - 4], true, 7 * w, 10 * 60, 90, 1.0, "RED"});
            all.push_back({0, kTrainings[w - 4], false, 7 * w + 2, 17 * 60, 75, 0.82, "AMBER"});
            // Takes the name after the one used two lines above and wraps round: week 4 uses entry
            // 1, and week 8 uses (8 - 3) % 5 = 0. So each training name appears twice, in
            // neighbouring weeks except for the wrapped one.
            all.push_back({0, kTrainings[(w - 3) % 5], false, 7 * w + 5, 17 * 60, 70, 0.8, "GREEN"});
        }
        all.push_back({0, "U16 Pre-season Fitness", false, 63, 17 * 60, 75, 0.78, "GREEN"});
        // The seniors' earlier weeks: two sessions a week, a match every other week.
        static constexpr const char* kSeniorTrainings[] = {"Seniors Scrum Session", "Seniors Attack Shape", "Seniors Breakdown Work",
                                                           "Seniors Kicking Game", "Seniors Pre-season Conditioning"};
        static constexpr const char* kSeniorSecond[] = {"Seniors vs Northfield RFC", "Seniors Captain's Run", "Seniors vs Riverside RFC",
                                                        "Seniors Defence Drills", "Seniors vs Castleton RFC"};
        for (int w = 4; w <= 8; ++w) {
            all.push_back({1, kSeniorTrainings[w - 4], false, 7 * w + 3, 18 * 60 + 30, 90, 0.82, "AMBER"});
            // Even weeks are matches. The names in kSeniorSecond alternate in the same rhythm:
            // weeks 4, 6 and 8 take entries 0, 2 and 4, which are the fixtures. Changing the first
            // week or the order of the names would put a match name on a training.
            const bool match = w % 2 == 0;
            all.push_back(match ? DemoSession{1, kSeniorSecond[w - 4], true, 7 * w + 6, 15 * 60, 90, 1.0, "RED"}
                                : DemoSession{1, kSeniorSecond[w - 4], false, 7 * w + 6, 18 * 60 + 30, 75, 0.78, "GREEN"});
        }
        return all;
    }();
    return list;
}

// Who did not take part: team, days before now, player index, status. Lucas Turner is injured
// (and in return to play); Jayden Foster missed the weeks before the last one, which he played
// at full load.
struct Missing {
    // Matched by team and day rather than by session index, so an entry keeps its meaning when
    // sessions are appended, but it has to be moved along when a session's daysAgo changes. An
    // entry without such a session has no effect.
    int team;
    int daysAgo;
    int player;
    const char* status;
};
// Lucas Turner has no entry for the training five days ago, so he counts as attending it. Jayden
// Foster is missing 21, 17, 14 and 10 days ago and present from 7 days ago on, which is the jump
// in load that the ACWR notification speaks of.
const std::array<Missing, 9> kMissing = {{{1, 17, 10, "absent"},
                                          {0, 14, 5, "injured"},
                                          {0, 7, 5, "absent"},
                                          {0, 10, 5, "injured"},
                                          {0, 2, 5, "injured"},
                                          {0, 10, 6, "absent"},
                                          {0, 14, 6, "absent"},
                                          {0, 17, 6, "absent"},
                                          {0, 21, 6, "absent"}}};

// Something that happened during a completed session. `session` indexes demoSessions() and
// `player` indexes kPlayers.
struct DemoEvent {
    int session;
    const char* type;
    // Counted from the start of the session; the row's creation time is the session start plus
    // this.
    int seconds;
    int player;  // -1: none
    const char* description;
    const char* severity;  // nullptr: none
};
// The ankle knock at 900 seconds in session 4 is the start of Lucas Turner's return-to-play row,
// which computes the same moment as 15 minutes after that session's start. The two have to be
// changed together.
const std::array<DemoEvent, 7> kEvents = {{
    {0, "water_break", 2100, -1, "Water break", nullptr},
    {2, "substitution", 3600, 7, "Samuel Okafor off, rested for the next match", nullptr},
    {4, "injury", 900, 5, "Ankle knock in a tackle, stopped training", "moderate"},
    {5, "injury", 1500, 11, "Shoulder stinger, played on", "minor"},
    {5, "substitution", 4080, 8, "Tom Gallagher off for a fresh prop", nullptr},
    {7, "technical_issue", 300, -1, "KV-POD-05 lost its GPS fix for two minutes", "minor"},
    {8, "water_break", 1200, -1, "Drinks break in the heat", nullptr},
}};

// Tells whether a player missed a session: the status to record, or nullptr when they took part.
// The index must lie within demoSessions(), so the planned sessions, numbered after its end, may
// not be passed here.
const char* missingStatus(int session, int player) {
    const DemoSession& s = demoSessions()[size_t(session)];
    for (const auto& m : kMissing)
        if (m.team == s.team && m.daysAgo == s.daysAgo && m.player == player) return m.status;
    return nullptr;
}

// Index of the player in their team: the pod they wear.
int slotOf(int player) {
    // Counts the earlier players of the same team. Tom Gallagher, index 8, has eight players
    // before him but none of his team, so his slot is 0 and he wears the first pod, as Liam Walker
    // does.
    int slot = 0;
    for (int i = 0; i < player; ++i)
        if (kPlayers[size_t(i)].team == kPlayers[size_t(player)].team) ++slot;
    return slot;
}

struct DayDate {
    int year, month, day;
};

// Depends on the year of the seeding alone, so the birth dates stay the same when a later call
// rebuilds the rows for the same day.
DayDate birthDate(const DemoPlayer& p, int thisYear) { return {thisYear - p.age, p.birthMonth, p.birthDay}; }

// Writes a date as year, month and day with leading zeros, for example 2010-03-14, the form used
// for the columns that hold a day without a time. The values are taken as they are, without a
// range check.
std::string dateText(const DayDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// Whole years completed on the UTC date of the given moment. Sessions before and after a birthday
// therefore record different ages for the same player.
int ageOn(const DayDate& born, int64_t utcMicros) {
    auto f = DateTime::fromMicrosecondsSinceEpoch(utcMicros, true).fields();
    int age = f.year - born.year;
    // The year difference counts a birthday that may still lie ahead. Born on 2010-03-14 and asked
    // for 2025-03-13, the difference is 15 and this step makes it 14; on 2025-03-14 it stays 15.
    if (f.month < born.month || (f.month == born.month && f.day < born.day)) --age;
    return age;
}

// The training whose drills the demo splits the players' rows by.
constexpr int kSplitSessionDaysAgo = 5;
// A part of the training, in minutes from the session's start. The planned and the actual duration
// are both the difference of the two.
struct DemoDrill {
    const char* name;
    int startMinute, endMinute;
    const char* intensity;
};
// The three follow each other without a gap and end at minute 75, the length of the session they
// are attached to. If that session's length changes, the last end has to follow.
const std::array<DemoDrill, 3> kDrills = {{
    {"Warm-up", 0, 15, "low"}, {"Pressing drill", 15, 45, "high"}, {"Small-sided game", 45, 75, "high"},
}};

// The coach's notifications. In the texts "{player}" stands for the player's name, "{session}"
// for the session's and "{day}" for the weekday it starts on (UTC), all taken from the rows.
struct DemoNotification {
    const char* type;
    const char* title;
    const char* message;
    // Counted back from four hours after the end of the last completed session, not from the time
    // of seeding. A value of 1 is therefore three hours after that end, one hour after the planned
    // sessions were created.
    int hoursAgo;
    bool read;
    // These three indexes default to -1, meaning none, so an entry can stop after `read`. A text
    // that uses a placeholder needs the matching index, otherwise the placeholder stays in the
    // text as written.
    int player = -1;   // index in kPlayers
    int session = -1;  // index in demoSessions()
    int planned = -1;  // index in kPlannedSessions
};
// Figures written straight into a text, such as the 18% of KV-POD-09, are copies of values in the
// other tables. Names of players and sessions should go through the placeholders, which are filled
// from the tables themselves.
const std::array<DemoNotification, 13> kNotifications = {{
    {"session", "Session planned", "{session} is on the schedule for {day}.", 1, false, -1, -1, 0},
    {"session", "Session data ready", "{session}: every player's data is processed.", 2, false, -1, 8},
    {"alert", "High load: {player}", "{player}'s ACWR is above 1.5 after this week's sessions. Consider a lighter session.", 20, false, 6},
    {"pod", "Pod battery low", "KV-POD-09 is at 18% and marked for maintenance.", 70, false},
    {"session", "Return to play", "{player} moved to partial training.", 80, true, 5},
    {"alert", "Sprint load spike: {player}", "{player} ran 40% more sprint distance than his four-week average.", 4 * 24, false, 15},
    {"general", "Weekly summary ready", "Last week's team load, top speeds and attendance are ready to review.", 6 * 24, true},
    {"pod", "Pod firmware updated", "Every pod of the academy now runs the latest firmware.", 9 * 24, true},
    {"session", "Session planned", "{session} is on the schedule for {day}.", 12 * 24, true, -1, 9},
    {"alert", "Return-to-play check due", "{player}'s next stage review is due this week.", 16 * 24, false, 5},
    {"general", "New metric: work rate", "Work rate per minute now shows on every session's player list.", 21 * 24, true},
    {"pod", "Pod not synced", "KV-POD-04 has not synced for seven days.", 27 * 24, true},
    {"general", "Welcome to Korvane", "Your demo club is ready: two teams, their players, pods and sessions.", 60 * 24, true},
}};

// The sessions on the schedule after the seeding: one per team, later in the week.
struct PlannedSession {
    int team;
    const char* name;
    int startMinuteOfDay;  // UTC
    int plannedMinutes;
};
// The order pairs each entry with the result of plannedDays, which returns exactly two days. A
// third planned session would need that function to return more.
const std::array<PlannedSession, 2> kPlannedSessions = {{
    {0, "U16 Match Preparation", 17 * 60, 75},
    {1, "Seniors Attack & Defence", 18 * 60 + 30, 80},
}};

// Days after `today` (UTC midnight) of the planned sessions: the next two days of the week
// (Monday to Sunday); with one day left both on it; on a Sunday later that day while both
// start after `now`, else the Monday and Tuesday after.
std::array<int, 2> plannedDays(int64_t today, int64_t now) {
    // weekday() counts from 1 for Monday to 7 for Sunday, so this is the number of days left in
    // the week after today: Friday gives 2 and the sessions fall on Saturday and Sunday, Saturday
    // gives 1 and both fall on Sunday.
    const int left = 7 - DateTime::fromMicrosecondsSinceEpoch(today, true).weekday();
    if (left >= 2) return {1, 2};
    if (left == 1) return {1, 1};
    bool ahead = true;
    // On a Sunday the sessions start at 17:00 and 18:30 UTC, so the earlier one decides. At 16:59
    // both are still ahead and stay on the day; at 17:00 exactly the first is no longer later than
    // now and both move to the new week.
    for (const PlannedSession& p : kPlannedSessions) ahead = ahead && today + p.startMinuteOfDay * kMinute > now;
    return ahead ? std::array<int, 2>{0, 0} : std::array<int, 2>{1, 2};
}

// Replaces each occurrence of the key. The key must not be empty, because an empty one is found at
// every position and the loop would not end. The map of the same name inside seedDemoData has
// nothing to do with this function.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
    // The search goes on behind the inserted value, so a value that itself contains the key is not
    // replaced again.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Maps weekday() values 1 to 7 to entries 0 to 6, for the UTC date of the moment.
const char* weekdayName(int64_t utcMicros) {
    static constexpr const char* kNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    return kNames[DateTime::fromMicrosecondsSinceEpoch(utcMicros, true).weekday() - 1];
}

// Pods of the fleet that are not the demo coach's: a second club's, and stock not yet handed out.
struct FleetPod {
    const char* name;
    const char* serial;
    // Decides the whole ownership of the row: true links the pod to the second club's account and
    // the assistant coach, false leaves it as unlinked warehouse stock.
    bool secondClub;
    int battery;
    const char* status;
};
const std::array<FleetPod, 5> kFleetPods = {{
    {"HHC-POD-01", "KVP-2502-0201", true, 82, "active"},
    {"HHC-POD-02", "KVP-2502-0202", true, 67, "active"},
    {"HHC-POD-03", "KVP-2502-0203", true, 41, "inactive"},
    {"KV-STOCK-01", "KVP-2502-0901", false, 100, "inactive"},
    {"KV-STOCK-02", "KVP-2502-0902", false, 100, "inactive"},
}};
// Fleet pods use the same id kind as the coach's pods, so their indexes start at 101, clear of the
// 1 to 9 that kPods takes. kPods may grow to 100 entries before the two ranges meet.
constexpr int kFleetPodBase = 100;

// The playing categories the demo's sessions record, and the positions the squads play with
// their groups: added when the store lacks them (the program's reference rows hold them too).
const std::array<std::pair<const char*, const char*>, 2> kDemoCategories = {{{"U16", "Under 16"}, {"Senior", "Senior"}}};
// A playing position with its group. The sport and the position name together, with the position
// in lower case, are what seedDemoData looks for in the store.
struct DemoPosition {
    const char* sport;
    const char* position;
    const char* group;
};
// Covers each position name used in kPlayers; a player with a new position needs an entry here as
// well. The id follows the index in this list, so new entries go at the end.
const std::array<DemoPosition, 14> kDemoPositions = {{
    {"soccer", "Goalkeeper", "Goalkeepers"}, {"soccer", "Centre Back", "Defenders"}, {"soccer", "Full Back", "Defenders"},
    {"soccer", "Central Midfielder", "Midfielders"}, {"soccer", "Winger", "Forwards"}, {"soccer", "Striker", "Forwards"},
    {"rugby", "Prop", "Forwards"}, {"rugby", "Hooker", "Forwards"}, {"rugby", "Lock", "Forwards"}, {"rugby", "Flanker", "Forwards"},
    {"rugby", "Number 8", "Forwards"}, {"rugby", "Scrum-half", "Backs"}, {"rugby", "Fly-half", "Backs"}, {"rugby", "Wing", "Backs"},
}};

// Reference benchmarks of U16 soccer ("seed": any year), for the whole category and by group.
struct DemoBenchmark {
    const char* group; // nullptr: the whole category
    const char* metric;
    double mean, p50, p90;
};
// The group names have to match those in kDemoPositions, since that is how a squad member's
// position leads to its group.
const std::array<DemoBenchmark, 12> kDemoBenchmarks = {{
    {nullptr, "max_speed_ms", 7.8, 7.9, 8.6},
    {nullptr, "distance_per_min", 88, 90, 112},
    {nullptr, "total_distance_m", 6100, 6200, 7900},
    {"Midfielders", "max_speed_ms", 7.8, 7.8, 8.4},
    {"Midfielders", "distance_per_min", 96, 98, 118},
    {"Midfielders", "total_distance_m", 6800, 6900, 8400},
    {"Midfielders", "hmld_distance_m", 1350, 1400, 1850},
    {"Midfielders", "hsr_distance_m", 420, 430, 640},
    {"Defenders", "max_speed_ms", 7.7, 7.7, 8.3},
    {"Defenders", "total_distance_m", 5900, 6000, 7400},
    {"Forwards", "max_speed_ms", 8.3, 8.4, 9.0},
    {"Forwards", "sprint_distance_m", 180, 190, 310},
}};

int ageOnDay(const DemoPlayer& p, int thisYear, int64_t utcMicros) { return ageOn(birthDate(p, thisYear), utcMicros); }

// The rows by table, in the order in which the tables were first asked for. That order is the
// insert order, which is why this is a vector and not a map sorted by name.
struct DemoRows {
    std::vector<std::pair<std::string, Json>> tables;  // parents before children
    // Finds a table's rows or appends an empty array for them. The reference points into the
    // vector, so asking for a table that does not exist yet may move the others and leave earlier
    // references dangling.
    Json& table(const std::string& name) {
        for (auto& [n, rows] : tables)
            if (n == name) return rows;
        tables.emplace_back(name, Json::array());
        return tables.back().second;
    }
};

// Builds the complete demo, whether or not the store already has parts of it. `today` must be a
// midnight in UTC, since start times are added to it as minutes of the day, and `now` is a moment
// on that day that decides where the planned sessions go. The same two arguments give the same
// rows, which lets a later call compare them with the store.
DemoRows buildDemoRows(int64_t today, int64_t now) {
    DemoRows r;
    const int thisYear = DateTime::fromMicrosecondsSinceEpoch(today, true).year();
    const std::string coach = demoCoachId;
    const std::string coachProfile = idOf(kCoach, 1);
    const auto& sessions = demoSessions();

    // The first session is 26 days ago at 17:00: with a `today` of 27 May it starts on 1 May at
    // 17:00 UTC. seedDemoData reverses exactly this sum to recover `today`, so the two must be
    // changed together.
    auto startOf = [&](const DemoSession& s) { return today - s.daysAgo * kDay + s.startMinuteOfDay * kMinute; };
    auto endOf = [&](const DemoSession& s) { return startOf(s) + s.elapsedMinutes * kMinute; };
    // A week before the earliest session, which is 63 days ago. The accounts, teams and
    // memberships are dated from this point backwards (30, 14, 10 and 9 days before it), so they
    // exist before the first session is created.
    const int64_t firstStart = today - 70 * kDay;
    // With the last match two days ago, from 10:00 for 90 minutes, this is 11:30 UTC on that day.
    // Pod sync times, the creation of the planned sessions and the notifications are counted from
    // here.
    const int64_t lastEnd = endOf(kSessions.back());

    // The user row goes first because the later rows name the coach as owner, author or member.
    // Its coach_id holds the id of the coach profile, while the players' coach_id further down
    // holds the user's id.
    r.table("user").push_back({{"id", coach},
                               {"name", "Demo"},
                               {"surname", "Coach"},
                               {"email", demoCoachEmail},
                               {"role_id", 2},
                               {"contact_number", "+44 7700 900123"},
                               {"coach_id", coachProfile},
                               {"is_demo", true},
                               {"created_at", at(firstStart - 14 * kDay)}});
    r.table("coaches").push_back({{"id", coachProfile},
                                  {"user_id", coach},
                                  {"preferred_sport", "soccer"},
                                  {"club", "Korvane Demo Club"},
                                  {"age_group", "U16"},
                                  {"contact_number", "+44 7700 900123"}});
    r.table("account").push_back({{"id", demoAccountId},
                                  {"name", "Demo Coaching"},
                                  {"type", "coach"},
                                  {"owner_user_id", coach},
                                  {"created_at", at(firstStart - 14 * kDay)}});
    // A second club the administrator sees: the assistant coach's own account.
    r.table("account").push_back({{"id", idOf(kAccount, 2)},
                                  {"name", "Harbour Hockey Club"},
                                  {"type", "club"},
                                  {"owner_user_id", demoAssistantId},
                                  {"created_at", at(firstStart - 30 * kDay)}});

    for (size_t t = 0; t < kTeams.size(); ++t) {
        const DemoTeam& team = kTeams[t];
        r.table("teams").push_back({{"id", idOf(kTeam, int(t) + 1)},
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
    // The teams' thresholds: the program's presets of their sports (fixed speeds in m/s).
    struct SportThresholds {
        double sprint, hsr, activity, jogRun;
        const char* label;
    };
    // One entry per team in the order of kTeams. It is a plain array read by the team's index, so
    // a new team needs an entry here or the loop below reads past its end.
    static constexpr SportThresholds kSportThresholds[] = {{7.0, 5.5, 2.0, 4.0, "Soccer (Senior)"},
                                                           {7.0, 5.0, 2.0, 4.0, "Rugby Union (Senior, Men)"}};
    for (size_t t = 0; t < kTeams.size(); ++t) {
        const SportThresholds& th = kSportThresholds[t];
        r.table("metric_thresholds").push_back({{"id", idOf(kThresholds, int(t) + 1)},
                                                {"team_id", idOf(kTeam, int(t) + 1)},
                                                {"sprint_mode", "fixed"},
                                                {"hsr_mode", "fixed"},
                                                {"sprint_threshold_ms", th.sprint},
                                                {"hsr_threshold_ms", th.hsr},
                                                {"activity_threshold_ms", th.activity},
                                                {"jog_run_boundary_ms", th.jogRun},
                                                {"sprint_percent_of_max", 70.0},
                                                {"hsr_percent_of_max", 55.0},
                                                {"high_accel_ms2", 3.0},
                                                {"high_decel_ms2", 3.0},
                                                {"accel_zone2_ms2", 3.0},
                                                {"accel_zone3_ms2", 4.0},
                                                {"hmld_wkg", 25.5},
                                                {"power_play_velocity_ms", 3.5},
                                                {"power_play_accel_ms2", 1.0},
                                                {"impact_decel_ms2", 2.75},
                                                {"impact_threshold_g", 5.7},
                                                {"impact_min_speed_drop_ms", 0.83},
                                                {"label", th.label},
                                                {"created_at", at(firstStart - 10 * kDay)},
                                                {"updated_at", at(firstStart - 10 * kDay)}});
    }

    // This reference stays valid because no other table is asked for until both pod loops are
    // done. Adding a call for a new table between them could move the rows it points to.
    Json& pods = r.table("pod");
    for (size_t i = 0; i < kPods.size(); ++i) {
        const DemoPod& pod = kPods[i];
        pods.push_back({{"id", idOf(kPod, int(i) + 1)},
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
                        {"coach_user_id", coach},
                        {"account_id", demoAccountId}});
    }
    for (size_t i = 0; i < kFleetPods.size(); ++i) {
        const FleetPod& pod = kFleetPods[i];
        Json row = {{"id", idOf(kPod, kFleetPodBase + int(i) + 1)},
                    {"name", pod.name},
                    {"device_serial", pod.serial},
                    {"firmware_version", "2.5.0"},
                    {"gps_module_type", "GNSS 10 Hz"},
                    {"status", pod.status},
                    {"location", pod.secondClub ? "Harbour clubhouse" : "Warehouse"},
                    {"linked", pod.secondClub},
                    {"battery_percentage", pod.battery},
                    {"last_battery_update", at(lastEnd - 3 * kDay)}};
        // Stock pods leave out the coach and account keys instead of holding an empty text, so
        // these columns are simply not part of their insert.
        if (pod.secondClub) {
            row["coach_user_id"] = demoAssistantId;
            row["account_id"] = idOf(kAccount, 2);
        }
        pods.push_back(std::move(row));
    }

    for (size_t i = 0; i < kPlayers.size(); ++i) {
        const DemoPlayer& p = kPlayers[i];
        const DemoTeam& team = kTeams[size_t(p.team)];
        const std::string playerId = idOf(kPlayer, int(i) + 1);
        const std::string teamId = idOf(kTeam, p.team + 1);
        // The top speed of the season plus 0.2 is rounded to two decimals, so that binary
        // fractions do not show: 7.45 becomes 7.65.
        r.table("players").push_back({{"id", playerId},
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
                                      {"personal_max_speed_ms", std::round((p.topSpeed + 0.2) * 100) / 100}});
        r.table("player_sports").push_back({{"id", idOf(kPlayerSport, int(i) + 1)},
                                            {"player_id", playerId},
                                            {"sport_value", team.sport},
                                            {"is_primary", true}});
        // The default pod is the same one that the session loop assigns, because both use slotOf.
        // This is also why the pods have to be built before the memberships.
        r.table("team_players").push_back({{"id", idOf(kMembership, int(i) + 1)},
                                           {"team_id", teamId},
                                           {"player_id", playerId},
                                           {"jersey_number", p.jersey},
                                           {"role", p.role},
                                           {"is_active", true},
                                           {"joined_at", at(firstStart - 9 * kDay)},
                                           {"default_pod_id", idOf(kPod, slotOf(int(i)) + 1)}});
    }

    // Runs on across the sessions, so segment ids are unique over the whole demo. With two
    // segments a session, the session at index s gets numbers 2s + 1 and 2s + 2.
    int segment = 0;
    // Writes a session, then its team, segments and drills, then one row per squad member. The
    // session row has to come first, as the others refer to its id.
    for (size_t s = 0; s < sessions.size(); ++s) {
        const DemoSession& ses = sessions[s];
        const DemoTeam& team = kTeams[size_t(ses.team)];
        const std::string sessionId = idOf(kSession, int(s) + 1);
        const int64_t start = startOf(ses), end = endOf(ses);
        // Created two days before the start, the same moment at which the team is added and the
        // players are invited.
        r.table("sessions").push_back({{"id", sessionId},
                                       {"name", ses.name},
                                       {"user_id", coach},
                                       {"date", at(start)},
                                       {"activity", ses.match ? "match" : "training"},
                                       {"sport", team.sport},
                                       {"start_time", at(start)},
                                       {"end_time", at(end)},
                                       {"session_intensity", ses.intensity},
                                       // The length the recordings cover, half time included.
                                       {"expected_duration_minutes", ses.elapsedMinutes},
                                       {"session_status", "completed"},
                                       {"created_at", at(start - 2 * kDay)}});
        r.table("session_teams").push_back({{"id", idOf(kSessionTeam, int(s) + 1)},
                                            {"session_id", sessionId},
                                            {"team_id", idOf(kTeam, ses.team + 1)},
                                            {"added_by_user_id", coach},
                                            {"added_at", at(start - 2 * kDay)}});

        struct Window {
            const char* title;
            double start, end;
        };
        // Start and end run from 0 to 100 whatever the session's length, so they are shares of it
        // and not minutes. A match leaves 47 to 53 uncovered for half time, while a training has
        // no gap.
        static constexpr Window kMatchWindows[] = {{"First half", 0, 47}, {"Second half", 53, 100}};
        static constexpr Window kTrainingWindows[] = {{"Warm-up", 0, 20}, {"Main block", 20, 100}};
        for (const Window& w : ses.match ? kMatchWindows : kTrainingWindows)
            r.table("session_segments").push_back({{"id", idOf(kSegment, ++segment)},
                                                   {"session_id", sessionId},
                                                   {"title", w.title},
                                                   {"start", w.start},
                                                   {"end", w.end}});
        // Drill ids are made from the drill's index alone, so this condition may be true for one
        // session only. It holds for the U16 training five days ago; a second match would repeat
        // the ids.
        if (ses.team == 0 && !ses.match && ses.daysAgo == kSplitSessionDaysAgo)
            for (size_t d = 0; d < kDrills.size(); ++d)
                r.table("session_drills").push_back({{"id", idOf(kDrill, int(d) + 1)},
                                                     {"session_id", sessionId},
                                                     {"name", kDrills[d].name},
                                                     {"planned_duration_minutes", kDrills[d].endMinute - kDrills[d].startMinute},
                                                     {"actual_duration_minutes", kDrills[d].endMinute - kDrills[d].startMinute},
                                                     {"order_index", int(d)},
                                                     {"intensity_level", kDrills[d].intensity},
                                                     {"drill_status", "completed"},
                                                     {"started_at", at(start + kDrills[d].startMinute * kMinute)},
                                                     {"completed_at", at(start + kDrills[d].endMinute * kMinute)}});

        int starters = 0;
        for (size_t p = 0; p < kPlayers.size(); ++p) {
            const DemoPlayer& pl = kPlayers[p];
            if (pl.team != ses.team) continue;
            const std::string playerId = idOf(kPlayer, int(p) + 1);
            // Combines session and player into one number: session index 2 and player index 7 give
            // 208. It stays unique for up to 100 players over both squads. The attendance row and
            // the pod assignment use the same number under different kinds.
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
                       {"age_at_session", ageOnDay(pl, thisYear, start)}};
            // Set on match rows only. A missing player stops the expression before the counter
            // moves, so absences do not use up one of the 15 places. With eight players a side,
            // those who attend are all starters.
            if (ses.match) sp["is_starter"] = !missing && ++starters <= 15;
            if (!missing) sp["attended_at"] = at(start);
            r.table("session_players").push_back(std::move(sp));
            // A player who did not take part keeps the attendance row with its status but gets no
            // pod for that session.
            if (missing) continue;
            r.table("player_pod_assignments").push_back({{"id", idOf(kAssignment, key)},
                                                         {"session_id", sessionId},
                                                         {"player_id", playerId},
                                                         {"pod_id", idOf(kPod, slotOf(int(p)) + 1)},
                                                         {"assigned_by_user_id", coach},
                                                         {"assigned_at", at(start - 20 * kMinute)}});
        }
    }

    // The planned sessions: the team's players asked, the injured one excused.
    const std::array<int, 2> plannedDay = plannedDays(today, now);
    // Kept for the notifications below, which name the weekday on which a planned session starts.
    std::array<int64_t, kPlannedSessions.size()> plannedStart{};
    for (size_t k = 0; k < kPlannedSessions.size(); ++k) {
        const PlannedSession& ps = kPlannedSessions[k];
        // Continues the numbering after the completed sessions: with 39 of them the planned ones
        // get id numbers 40 and 41. Appending a completed session shifts them, and a store seeded
        // before would then take the new session's id for one it already holds.
        const int index = int(sessions.size() + k);
        const std::string sessionId = idOf(kSession, index + 1);
        const int64_t start = today + plannedDay[k] * kDay + ps.startMinuteOfDay * kMinute;
        plannedStart[k] = start;
        // Two hours after the last match. The cap keeps the creation time out of the future if the
        // last session is ever moved close to today; with the match two days back it does not come
        // into play.
        const int64_t made = std::min(lastEnd + 2 * kHour, now);
        // No intensity band: nothing is measured before the session is played.
        r.table("sessions").push_back({{"id", sessionId},
                                       {"name", ps.name},
                                       {"user_id", coach},
                                       {"date", at(start)},
                                       {"activity", "training"},
                                       {"sport", kTeams[size_t(ps.team)].sport},
                                       {"start_time", at(start)},
                                       {"end_time", at(start + ps.plannedMinutes * kMinute)},
                                       {"expected_duration_minutes", ps.plannedMinutes},
                                       {"session_status", "planned"},
                                       {"created_at", at(made)}});
        r.table("session_teams").push_back({{"id", idOf(kSessionTeam, index + 1)},
                                            {"session_id", sessionId},
                                            {"team_id", idOf(kTeam, ps.team + 1)},
                                            {"added_by_user_id", coach},
                                            {"added_at", at(made)}});
        for (size_t p = 0; p < kPlayers.size(); ++p) {
            const DemoPlayer& pl = kPlayers[p];
            if (pl.team != ps.team) continue;
            // Uses the same session and player number as the completed sessions, so the first
            // planned session starts at 3901. There is no pod assignment and no response time yet.
            // Index 5 is Lucas Turner, the injured player.
            r.table("session_players").push_back({{"id", idOf(kSessionPlayer, index * 100 + int(p) + 1)},
                                                  {"session_id", sessionId},
                                                  {"player_id", idOf(kPlayer, int(p) + 1)},
                                                  {"status", p == 5 ? "injured" : "confirmed"},
                                                  {"invited_at", at(made)},
                                                  {"position", pl.position},
                                                  {"category_at_session", kTeams[size_t(ps.team)].ageGroup},
                                                  {"age_at_session", ageOnDay(pl, thisYear, start)}});
        }
    }

    // Events refer to completed sessions only, as the start time is looked up in demoSessions().
    for (size_t e = 0; e < kEvents.size(); ++e) {
        const DemoEvent& ev = kEvents[e];
        const int64_t start = startOf(sessions[size_t(ev.session)]);
        Json row = {{"id", idOf(kEvent, int(e) + 1)},
                    {"session_id", idOf(kSession, ev.session + 1)},
                    {"event_type", ev.type},
                    {"event_time_seconds", ev.seconds},
                    {"description", ev.description},
                    {"created_by_user_id", coach},
                    {"created_at", at(start + ev.seconds * 1000000LL)}};
        // Player and severity are left out of the row when the event has none; other events name
        // the player by kPlayers index plus one.
        if (ev.player >= 0) row["player_id"] = idOf(kPlayer, ev.player + 1);
        if (ev.severity) row["severity"] = ev.severity;
        r.table("session_events").push_back(std::move(row));
    }

    // Lucas Turner's ankle, from the knock in the small-sided games: three stages done, now in
    // partial training and waiting for the medical clearance of the next step.
    const int64_t injured = startOf(kSessions[4]) + 15 * kMinute;
    // The knock was 14 days ago, so rest began 12, active recovery 8 and partial training 3 days
    // ago. The note and the load entry follow one and two days after that, which still leaves them
    // before today; longer stages would push them into the future.
    const int64_t restFrom = injured + 2 * kDay, recoveryFrom = injured + 6 * kDay, partialFrom = injured + 11 * kDay;
    // One finished stage for the history. It is marked successful without a condition, so the
    // stage a player is in now belongs in current_stage and not in this list. The days are whole
    // ones, rounded down; here the three stages last 2, 4 and 5.
    auto stage = [](const char* name, int64_t from, int64_t to, const char* note) {
        return Json{{"stage", name},         {"start_date", at(from)}, {"end_date", at(to)},
                    {"days_in_stage", int((to - from) / kDay)}, {"notes", note}, {"successful", true}};
    };
    // The target load of 4075 is half of the 8150 m baseline. The recorded 3900 is below it, which
    // is why target_met is false; the flag is written by hand and has to follow the numbers.
    r.table("return_to_play").push_back(
        {{"id", idOf(kReturnToPlay, 1)},
         {"player_id", idOf(kPlayer, 6)},
         {"injury_type", "Ankle sprain"},
         {"injury_description", "Lateral ankle sprain from a tackle in the small-sided games"},
         {"injury_date", dateText([&] {
              // The column holds a day without a time, so the moment is cut down to its UTC date.
              const auto f = DateTime::fromMicrosecondsSinceEpoch(injured, true).fields();
              return DayDate{f.year, f.month, f.day};
          }())},
         {"expected_return_date", dateText([&] {
              const auto f = DateTime::fromMicrosecondsSinceEpoch(today + 9 * kDay, true).fields();
              return DayDate{f.year, f.month, f.day};
          }())},
         {"current_stage", "partialTraining"},
         {"stage_started_at", at(partialFrom)},
         {"stage_history", Json::array({stage("injured", injured, restFrom, "Assessed by the physio: grade 1 sprain"),
                                        stage("rest", restFrom, recoveryFrom, "Pain-free at rest"),
                                        stage("activeRecovery", recoveryFrom, partialFrom, "Full range of motion, cleared")})},
         {"medical_clearance", false},
         {"medical_notes", "Cleared for non-contact work; review before contact drills"},
         {"baseline_distance_m", 8150.0},
         {"notes", Json::array({{{"id", "note_1"},
                                 {"author_id", coach},
                                 {"author_name", "Demo Coach"},
                                 {"note", "Jogging and passing without pain; no change of direction at full speed yet"},
                                 {"date", at(partialFrom + kDay)},
                                 {"related_stage", "partialTraining"}}})},
         {"load_data", Json::array({{{"date", at(partialFrom + 2 * kDay)},
                                     {"stage", "partialTraining"},
                                     {"load", 3900.0},
                                     {"session_type", "training"},
                                     {"target_load", 4075.0},
                                     {"target_met", false}}})},
         {"is_active", true},
         {"created_at", at(injured + kHour)}});

    // Ben Hartley's hamstring, before the sessions of the demo: every stage done, back playing.
    const int64_t strained = startOf(kSessions[0]) - 45 * kDay;
    // Seven boundaries for six stages: a stage ends where the next begins, giving 3, 5, 6, 10, 8
    // and 4 days. The last boundary is the start of monitoring and also the completion time of the
    // row.
    const int64_t stages[] = {strained,           strained + 3 * kDay,  strained + 8 * kDay, strained + 14 * kDay,
                              strained + 24 * kDay, strained + 32 * kDay, strained + 36 * kDay};
    const char* names[] = {"injured", "rest", "activeRecovery", "partialTraining", "fullTraining", "returnToPlay"};
    const char* notes[] = {"Grade 1 hamstring strain", "Pain-free walking", "Jogging without pain", "Drills at full pace",
                           "Full contact training", "Played the full match"};
    Json history = Json::array();
    // Reads entry i + 1 for the end of stage i, so stages must hold one entry more than names and
    // notes.
    for (int i = 0; i < 6; ++i) history.push_back(stage(names[i], stages[i], stages[i + 1], notes[i]));
    auto day = [](int64_t t) {
        const auto f = DateTime::fromMicrosecondsSinceEpoch(t, true).fields();
        return dateText(DayDate{f.year, f.month, f.day});
    };
    // A finished case, so it is inactive and has a completion time. The targets follow from the
    // 6900 m baseline: 3450 is half of it for partial training and 5520 is 80% for full training.
    // The loads of 3600 and 5800 reach them, hence both flags are true.
    r.table("return_to_play").push_back(
        {{"id", idOf(kReturnToPlay, 2)},
         {"player_id", idOf(kPlayer, 11)},
         {"injury_type", "Hamstring strain"},
         {"injury_description", "Felt the hamstring tighten on a sprint in training"},
         {"injury_date", day(strained)},
         {"expected_return_date", day(strained + 35 * kDay)},
         {"current_stage", "monitoring"},
         {"stage_started_at", at(stages[6])},
         {"stage_history", history},
         {"medical_clearance", false},
         {"medical_clearance_date", at(stages[6] - kDay)},
         {"medical_notes", "Cleared for match play"},
         {"baseline_distance_m", 6900.0},
         {"notes", Json::array({{{"id", "note_2"},
                                 {"author_id", coach},
                                 {"author_name", "Demo Coach"},
                                 {"note", "Back to full training without any tightness"},
                                 {"date", at(stages[4] + 2 * kDay)},
                                 {"related_stage", "fullTraining"}}})},
         {"load_data", Json::array({{{"date", at(stages[3] + 2 * kDay)},
                                     {"stage", "partialTraining"},
                                     {"load", 3600.0},
                                     {"session_type", "training"},
                                     {"target_load", 3450.0},
                                     {"target_met", true}},
                                    {{"date", at(stages[4] + 3 * kDay)},
                                     {"stage", "fullTraining"},
                                     {"load", 5800.0},
                                     {"session_type", "training"},
                                     {"target_load", 5520.0},
                                     {"target_met", true}}})},
         {"is_active", false},
         {"completed_at", at(stages[6])},
         {"created_at", at(strained + kHour)}});

    for (size_t i = 0; i < kNotifications.size(); ++i) {
        const DemoNotification& n = kNotifications[i];
        // Fills the placeholders of a title or a message. The title goes through it too, since
        // some titles name the player.
        auto text = [&](std::string t) {
            if (n.player >= 0)
                t = replaced(t, "{player}", std::string(kPlayers[size_t(n.player)].first) + " " + kPlayers[size_t(n.player)].last);
            if (n.session >= 0 || n.planned >= 0) {
                // A planned session takes precedence when both indexes are set. Its start comes
                // from plannedStart, because the day depends on the weekday of the seeding and is
                // not stored in kPlannedSessions.
                const bool planned = n.planned >= 0;
                const int64_t start = planned ? plannedStart[size_t(n.planned)] : startOf(sessions[size_t(n.session)]);
                t = replaced(t, "{session}", planned ? kPlannedSessions[size_t(n.planned)].name : sessions[size_t(n.session)].name);
                t = replaced(t, "{day}", weekdayName(start));
            }
            return t;
        };
        // The type is written to both type and topic. An entry 20 hours old is dated 16 hours
        // before the end of the last match, so the feed keeps its spacing whenever the demo is
        // seeded.
        r.table("notification").push_back({{"id", idOf(kNotification, int(i) + 1)},
                                           {"user_id", coach},
                                           {"title", text(n.title)},
                                           {"message", text(n.message)},
                                           {"read", n.read},
                                           {"type", n.type},
                                           {"topic", n.type},
                                           {"created_at", at(lastEnd + 4 * kHour - n.hoursAgo * kHour)}});
    }
    for (size_t i = 0; i < kDemoBenchmarks.size(); ++i) {
        const DemoBenchmark& b = kDemoBenchmarks[i];
        // A null group stands for the whole category and is written as an explicit null, as are
        // the year and the single position. The unique-key check later treats such nulls by the
        // table's own rules, so they matter for deciding whether the row is already there.
        r.table("position_age_benchmarks").push_back({{"id", idOf(kBenchmark, int(i) + 1)},
                                                      {"sport", "soccer"},
                                                      {"category", "U16"},
                                                      {"competition_year", nullptr},
                                                      {"position_group", b.group ? Json(b.group) : Json(nullptr)},
                                                      {"position", nullptr},
                                                      {"metric_key", b.metric},
                                                      {"sample_size", 0},
                                                      {"mean", b.mean},
                                                      {"p50", b.p50},
                                                      {"p90", b.p90},
                                                      {"source", "seed"},
                                                      {"computed_at", at(today)}});
    }
    return r;
}

// The message of the first error in a reply, or an empty text when there is none, which the
// callers take as success. An error without a text message is returned as its whole JSON text, so
// that it is not mistaken for success.
std::string firstError(const Json& reply) {
    if (!reply.contains("errors") || !reply["errors"].is_array() || reply["errors"].empty()) return {};
    const Json& e = reply["errors"][0];
    return e.contains("message") && e["message"].is_string() ? e["message"].get<std::string>() : responseText(e);
}

// Runs a query with administrator access, so that the lookups cover rows of every user, and
// returns the data part. A failure is thrown, with `what` completing the sentence: "demo data:
// cannot read the demo rows: ...".
Json demoQuery(DevServer& server, const std::string& query, const Json& variables, const char* what) {
    Json reply = server.execute(query, variables, Access::admin());
    if (std::string error = firstError(reply); !error.empty())
        throw std::runtime_error(std::string("demo data: cannot ") + what + ": " + error);
    return reply["data"];
}

// The value of a unique key in a row, as one text; nullopt when a null column keeps the row
// from colliding on it (SQL's rule, but for the columns the key counts null as a value in).
std::optional<std::string> uniqueKeyOf(const Constraint& c, const Json& row) {
    std::string key;
    for (const std::string& column : c.columns) {
        // A column the row does not mention is handled like one that is null.
        Json value = row.contains(column) ? row[column] : Json();
        if (value.is_null()) {
            if (std::find(c.nullEqualColumns.begin(), c.nullEqualColumns.end(), column) == c.nullEqualColumns.end())
                return std::nullopt;
            value = "";  // the key holds such a null as the empty text
        }
        // The JSON text keeps types apart, so the number 1 and the text "1" are different keys.
        // The separator cannot occur inside a value, because JSON escapes control characters in
        // strings; without it the pairs "a", "bc" and "ab", "c" would have to rely on their quotes
        // alone.
        key += value.dump() + '\x1f';
    }
    return key;
}

// For each constraint of the table but its primary key, the keys that the store's rows already
// hold among those of the demo rows (a partial key is taken as if it held for every row).
std::vector<std::set<std::string>> takenKeys(DevServer& server, const Table& t, const Json& objects) {
    // One set per constraint, at the constraint's own index. The caller walks the constraints by
    // the same index, so sets that are not filled must stay in place as empty ones.
    std::vector<std::set<std::string>> taken(t.constraints.size());
    for (size_t i = 0; i < t.constraints.size(); ++i) {
        const Constraint& c = t.constraints[i];
        // The primary key is checked by the caller through the ids. Its empty set means that it
        // does not make a row look replaced.
        if (c.primary) continue;
        const std::string& first = c.columns.front();
        Json values = Json::array();
        bool nullFirst = false;  // a key that counts a null first column: every row is read
        for (const Json& o : objects) {
            // A demo row that cannot collide on this key because of a null does not need to be
            // looked up.
            if (!uniqueKeyOf(c, o)) continue;
            if (o.contains(first) && !o[first].is_null()) values.push_back(o[first]);
            else nullFirst = true;
        }
        // No demo row can collide on this key, so the query is saved.
        if (values.empty() && !nullFirst) continue;
        std::string selection;
        for (const std::string& column : c.columns) selection += " " + column;
        // The query narrows the rows by the first column alone, and its variable needs that
        // column's scalar type. Rows that share the first column but differ in the others are read
        // too; they do no harm, as the complete key is compared afterwards. An `_in` list does not
        // find nulls, which is why a counted null in the first column needs the query without a
        // filter.
        const std::string type = scalarName(t.column(first)->type);
        const Json rows = nullFirst ? demoQuery(server, "query Taken { rows: " + t.name + " {" + selection + " } }", Json::object(),
                                                "read the demo rows' keys")
                                    : demoQuery(server,
                                                "query Taken($values: [" + type + "!]!) { rows: " + t.name + "(where: {" + first +
                                                    ": {_in: $values}}) {" + selection + " } }",
                                                {{"values", values}}, "read the demo rows' keys");
        for (const Json& row : rows["rows"])
            if (const auto key = uniqueKeyOf(c, row)) taken[i].insert(*key);
    }
    return taken;
}

} // namespace

// Adds what the store lacks and returns true if it sent an insert. It returns false when another
// user holds the demo address or when nothing is missing, and throws std::runtime_error when a
// lookup or the insert fails. A demo row that was deleted counts as missing and is added again by
// the next call.
bool seedDemoData(DevServer& server, DateTime now) {
    // Three lookups in one request: the coach by id, a user with the demo address in any letter
    // case, and the first demo session, whose start tells when the store was first seeded.
    const Json found = demoQuery(server,
                                 "query DemoCoach($id: uuid!, $email: String!, $first: uuid!) {"
                                 " by_id: user_by_pk(id: $id) { id }"
                                 " by_email: user(where: {email: {_ilike: $email}}, limit: 1) { id }"
                                 " first: sessions_by_pk(id: $first) { start_time } }",
                                 {{"id", demoCoachId}, {"email", demoCoachEmail}, {"first", idOf(kSession, 1)}},
                                 "look up the demo coach");
    // Someone else signed up with the demo address: their data are not touched.
    if (found["by_id"].is_null() && !found["by_email"].empty()) return false;

    // The days follow the first seeding: a later start places what it adds beside what is there.
    const int64_t nowMicros = now.microsecondsSinceEpoch();
    // The double remainder gives the time of day as a value from 0 up even for moments before
    // 1970, where % alone is negative. One hour before the epoch yields 23 hours, and the midnight
    // found is the one before and not the one after.
    int64_t today = nowMicros - ((nowMicros % kDay) + kDay) % kDay;  // midnight UTC
    if (found["first"].is_object() && found["first"]["start_time"].is_string())
        if (const auto t = DateTime::tryParse(found["first"]["start_time"].get<std::string>())) {
            // Solves startOf for `today`: a stored start of 1 May 17:00, less 17 hours and plus 26
            // days, gives 27 May at midnight, even if the server starts again in June. Without
            // this the missing rows would be dated from the new day and no longer fit the old
            // ones. If the text cannot be parsed, the current day is kept.
            const DemoSession& first = kSessions.front();
            today = t->microsecondsSinceEpoch() - first.startMinuteOfDay * kMinute + first.daysAgo * kDay;
        }

    // The time of day of now on that day: the planned sessions come after it.
    DemoRows rows = buildDemoRows(today, today + ((nowMicros % kDay) + kDay) % kDay);
    // Only the rows the store lacks (by id and by every unique key), parents before children, in
    // one request; a row already there is never written.
    std::string params, fields;
    // The parameter list, the fields and the variables grow together: a table with missing rows
    // adds one entry to each under the same name, and a table without any adds nothing.
    Json variables = Json::object();
    // Categories by code and positions by sport and position (any letter case).
    const Json reference = demoQuery(server, "query DemoReference { playing_categories { code } sport_positions { sport position } }",
                                     Json::object(), "read the reference rows");
    // These reference rows may come from another source under other ids, so they are compared by
    // meaning: categories by exact code, positions by sport and lower-case name.
    std::set<std::string> codes, positions;
    auto lower = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return t;
    };
    for (const Json& c : reference["playing_categories"]) codes.insert(c["code"].get<std::string>());
    for (const Json& p : reference["sport_positions"])
        if (p["sport"].is_string() && p["position"].is_string())
            positions.insert(p["sport"].get<std::string>() + "|" + lower(p["position"].get<std::string>()));
    Json categories = Json::array(), demoPositions = Json::array();
    // Added categories get sort orders from 101 upwards, counted over those actually added: if
    // only Senior is missing, it gets 101.
    int order = 100;
    for (const auto& [code, label] : kDemoCategories)
        if (!codes.count(code)) categories.push_back({{"code", code}, {"label", label}, {"sort_order", ++order}, {"is_active", true}});
    for (size_t i = 0; i < kDemoPositions.size(); ++i) {
        const DemoPosition& p = kDemoPositions[i];
        if (positions.count(std::string(p.sport) + "|" + lower(p.position))) continue;
        // The id uses the place in the whole list and not the count of missing ones, so a position
        // gets the same id whichever others the store already has.
        demoPositions.push_back({{"id", idOf(kPosition, int(i) + 1)}, {"sport", p.sport}, {"position", p.position}, {"position_group", p.group}});
    }
    // The reference rows are put in front of the demo tables. GraphQL runs the fields of a
    // mutation one after another in the order written, so the text built here fixes the insert
    // order.
    if (!categories.empty()) {
        params += "$playing_categories: [playing_categories_insert_input!]!";
        fields += " playing_categories: insert_playing_categories(objects: $playing_categories) { affected_rows }";
        variables["playing_categories"] = std::move(categories);
    }
    if (!demoPositions.empty()) {
        params += std::string(params.empty() ? "" : ", ") + "$sport_positions: [sport_positions_insert_input!]!";
        fields += " sport_positions: insert_sport_positions(objects: $sport_positions) { affected_rows }";
        variables["sport_positions"] = std::move(demoPositions);
    }
    // Ids of demo rows left out because the store holds a row of its own in their place; their
    // children are left out with them.
    std::map<std::string, std::set<std::string>> replaced;
    // Goes through the tables in build order. A child is tested against the left-out ids of its
    // parents, so a parent table that came later would be missed and its children inserted with a
    // reference to nothing.
    for (auto& [table, objects] : rows.tables) {
        Json ids = Json::array();
        for (const Json& o : objects) ids.push_back(o["id"]);
        const Json have = demoQuery(server, "query Have($ids: [uuid!]!) { rows: " + table + "(where: {id: {_in: $ids}}) { id } }",
                                    {{"ids", ids}}, "read the demo rows");
        std::set<std::string> present;
        for (const Json& h : have["rows"]) present.insert(h["id"].get<std::string>());
        // Each table name used in buildDemoRows must exist in the schema, as the result is used
        // without a check for null.
        const Table& schemaTable = *Schema::instance().table(table);
        const std::vector<std::set<std::string>> taken = takenKeys(server, schemaTable, objects);
        // Creates the entry even if it stays empty. References into a std::map survive later
        // insertions, so this one stays usable through the loop, and a row pointing to an earlier
        // row of its own table is covered as well.
        std::set<std::string>& left = replaced[table];
        Json missing = Json::array();
        for (Json& o : objects) {
            const std::string id = o["id"].get<std::string>();
            // Present rows are skipped without being marked as left out, so their children are
            // still added when those are missing.
            if (present.count(id)) continue;
            bool leave = false;
            // Stops at the first unique key that a stored row already holds. Inserting such a row
            // would fail, and as there is one request for the whole demo, the other rows would not
            // get their insert either.
            for (size_t c = 0; c < schemaTable.constraints.size() && !leave; ++c)
                if (const auto key = uniqueKeyOf(schemaTable.constraints[c], o)) leave = taken[c].count(*key) > 0;
            // Carries the omission down: if a pod row was left out, a row naming that pod in a
            // foreign key column is left out whole, not written with a null. The count on the
            // table name comes first so that looking up an unvisited table does not create an
            // entry.
            for (const ForeignKey& fk : schemaTable.foreignKeys)
                if (!leave && o.contains(fk.column) && o[fk.column].is_string() && replaced.count(fk.table))
                    leave = replaced[fk.table].count(o[fk.column].get<std::string>()) > 0;
            if (leave) left.insert(id);
            else missing.push_back(std::move(o));
        }
        // A table with nothing to add stays out of the request, so a fully seeded store ends with
        // no fields at all.
        if (missing.empty()) continue;
        // The inner parentheses make the second part a std::string first; the comma is left out
        // for the first parameter of the request.
        params += (params.empty() ? "" : ", ") + ("$" + table + ": [" + table + "_insert_input!]!");
        fields += " " + table + ": insert_" + table + "(objects: $" + table + ") { affected_rows }";
        variables[table] = std::move(missing);
    }
    // Nothing is missing, so no mutation is sent; one without fields would not be valid GraphQL.
    if (fields.empty()) return false;
    Json reply = server.execute("mutation SeedDemoData(" + params + ") {" + fields + " }", variables, Access::admin());
    if (std::string error = firstError(reply); !error.empty()) throw std::runtime_error("demo data: " + error);
    return true;
}

// Reads the clock once and passes the value on, so that the day and the time of day in one seeding
// come from the same moment.
bool seedDemoData(DevServer& server) { return seedDemoData(server, Clock::instance().now()); }

} // namespace kv::devserver
