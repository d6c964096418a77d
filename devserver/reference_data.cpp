/*
 * Puts built-in lookup rows, help texts, session templates and switches from constant tables into
 * a store, adding those it does not find there. One entry point runs the seed steps in turn over a
 * shared Seeder, which holds the store, a single timestamp for the run and the tally of added
 * rows. Each generated id is built from the kind of row and its place in the table, so an entry
 * gets the same id at every run. New entries therefore go at the end of a table; one put in the
 * middle would shift the ids of those after it.
 */
#include "devserver/reference_data.h"

#include "devserver/executor.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace kv::devserver {

namespace {

// Fixed ids: "5e<kind>0000-0000-4000-8000-<index>".
enum RefKind { kRefPosition = 1, kRefRoster, kRefFaq, kRefAnswer, kRefTemplate, kRefDrill, kRefFlag, kRefSetting, kRefCreator };

// The index is padded to twelve hex digits, so refId(kRefFaq, 10) gives
// 5e030000-0000-4000-8000-00000000000a. That is 36 characters and a closing zero, which fit the
// buffer.
std::string refId(RefKind kind, int index) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "5e%02x0000-0000-4000-8000-%012x", unsigned(kind), unsigned(index));
    return buf;
}

// The value is the key that the sport fields of the tables below repeat, so the spelling must
// match there.
struct Sport {
    const char* value;
    const char* title;
};
// The size must equal the number of entries: a longer list does not compile, but a shorter one
// leaves null pointers at the end. The same holds for the other std::array tables here.
const std::array<Sport, 5> kSports = {{
    {"soccer", "Soccer"}, {"rugby", "Rugby"}, {"hockey", "Hockey"}, {"cricket", "Cricket"}, {"netball", "Netball"},
}};

struct Position {
    const char* sport;
    const char* position;
    const char* group;
};
// The positions of the position-group table, and those the demo squads play.
const std::array<Position, 39> kPositions = {{
    {"soccer", "Goalkeeper", "Goalkeepers"},   {"soccer", "Defender", "Defenders"},
    {"soccer", "Centre Back", "Defenders"},     {"soccer", "Full Back", "Defenders"},
    {"soccer", "Midfielder", "Midfielders"},    {"soccer", "Central Midfielder", "Midfielders"},
    {"soccer", "Winger", "Forwards"},           {"soccer", "Forward", "Forwards"},
    {"soccer", "Striker", "Forwards"},          {"rugby", "Prop", "Forwards"},
    {"rugby", "Hooker", "Forwards"},            {"rugby", "Lock", "Forwards"},
    {"rugby", "Flanker", "Forwards"},           {"rugby", "Number 8", "Forwards"},
    {"rugby", "Scrum-half", "Backs"},           {"rugby", "Fly-half", "Backs"},
    {"rugby", "Centre", "Backs"},               {"rugby", "Wing", "Backs"},
    {"rugby", "Fullback", "Backs"},             {"hockey", "Goalkeeper", "Goalkeepers"},
    {"hockey", "Defender", "Defenders"},        {"hockey", "Midfielder", "Midfielders"},
    {"hockey", "Forward", "Forwards"},          {"netball", "GS", "Attack"},
    {"netball", "GA", "Attack"},                {"netball", "WA", "Midcourt"},
    {"netball", "C", "Midcourt"},               {"netball", "WD", "Midcourt"},
    {"netball", "GD", "Defence"},               {"netball", "GK", "Defence"},
    {"cricket", "Batter", "Batters"},           {"cricket", "Bowler", "Bowlers"},
    {"cricket", "All-rounder", "All-rounders"}, {"cricket", "Wicket-keeper", "Keepers"},
    {"soccer", "Wing Back", "Defenders"},       {"soccer", "Defensive Midfielder", "Midfielders"},
    {"soccer", "Attacking Midfielder", "Midfielders"}, {"hockey", "Sweeper", "Defenders"},
    {"rugby", "Utility Back", "Backs"},
}};

struct RosterRule {
    const char* sport;
    const char* sessionType;
    int maxPlayers;
};
const std::array<RosterRule, 10> kRosterRules = {{
    {"soccer", "match", 18},  {"soccer", "training", 25}, {"rugby", "match", 23},   {"rugby", "training", 30},
    {"hockey", "match", 16},  {"hockey", "training", 22}, {"cricket", "match", 12}, {"cricket", "training", 16},
    {"netball", "match", 12}, {"netball", "training", 14},
}};

// Question and answer sit together here but go into two tables, and the name is written to both
// rows.
struct Faq {
    const char* category;
    const char* name;
    const char* question;
    const char* answer;
};
// Editing a text here reaches only stores that lack the entry, since a question found by its id is
// skipped and not rewritten.
const std::array<Faq, 8> kFaqs = {{
    {"Getting Started", "first-team", "How do I set up my first team?",
     "Open Teams and choose New Team. Give the team a name, its sport and age group, then add players from your "
     "roster or create new ones."},
    {"Getting Started", "pair-pod", "How do I pair a GPS pod?",
     "Open Pods, switch the pod on and choose Scan. Pick the pod from the list; once it is linked you can assign it "
     "to a player for each session."},
    {"Features", "sync-session", "How do I bring a recording into a session?",
     "Open the session, choose the player and pick the pod or the recording file. The recording is processed, its "
     "metrics are stored and the map and timeline of the session fill in."},
    {"Features", "acwr", "What does the ACWR figure mean?",
     "The acute:chronic workload ratio compares the last seven days of high-intensity load with the weekly average "
     "of the last four weeks. Between 0.8 and 1.3 is the optimal band; above 1.5 the risk of injury rises."},
    {"Features", "templates", "Can I reuse a session plan?",
     "Save a session as a template, or start from one of the system templates in the template library. A session "
     "made from a template takes its drills and planned duration."},
    {"Teams", "player-two-teams", "Can a player belong to more than one team?",
     "Yes. A player can be a member of several of your teams; the roster shows every team the player belongs to."},
    {"Teams", "return-to-play", "How do I track a player's return from injury?",
     "Start a return-to-play plan from the player's load page. The plan moves through its stages as the player "
     "progresses, and each step forward needs medical clearance."},
    {"Support", "contact", "How do I contact support?",
     "Open Support from the profile page and send us a message; we answer within one working day."},
}};

struct Drill {
    const char* name;
    int minutes;
};
// The planned length is not stored here: it is summed from the drills, whose order in the list
// becomes their order in the template.
struct Template {
    const char* name;
    const char* description;
    const char* sport;
    const char* activity;
    std::vector<Drill> drills;
};
// Built at the first call and kept until the program ends, so the reference stays valid for
// callers.
const std::vector<Template>& templates() {
    static const std::vector<Template> list = {
        {"Soccer Training Session", "Warm-up, possession, a small-sided game and a cool-down", "soccer", "training",
         {{"Warm-up", 15}, {"Rondo possession", 15}, {"Small-sided game", 30}, {"Cool-down", 10}}},
        {"Soccer Match", "Two halves with a half-time break", "soccer", "match",
         {{"Warm-up", 20}, {"First half", 45}, {"Second half", 45}}},
        {"Rugby Training Session", "Warm-up, contact conditioning, unit work and a team run", "rugby", "training",
         {{"Warm-up", 15}, {"Contact conditioning", 20}, {"Lineout and scrum", 20}, {"Team run", 25}}},
        {"Rugby Match", "Two halves of forty minutes", "rugby", "match",
         {{"Warm-up", 20}, {"First half", 40}, {"Second half", 40}}},
        {"Hockey Training Session", "Skills, a conditioned game and a cool-down", "hockey", "training",
         {{"Warm-up", 15}, {"Passing and receiving", 20}, {"Conditioned game", 25}, {"Cool-down", 10}}},
        {"Cricket Nets Session", "Fielding, nets and fitness", "cricket", "training",
         {{"Warm-up", 15}, {"Fielding drills", 25}, {"Nets", 45}, {"Fitness", 15}}},
        {"Netball Training Session", "Footwork, attacking drills and match play", "netball", "training",
         {{"Warm-up", 10}, {"Footwork and agility", 15}, {"Centre-pass attack", 20}, {"Match play", 20}}},
    };
    return list;
}

struct Flag {
    const char* key;
    const char* name;
    const char* description;
    const char* category;
};
// The flags the route table reads.
const std::array<Flag, 2> kFlags = {{
    {"templates", "Session templates", "The session template library and sessions made from templates", "Sessions"},
    {"load_management", "Squad load management", "Squad load, readiness and return-to-play screens", "Load"},
}};

// The value is text whatever the type: the boolean below is the word false, not 0.
struct Setting {
    const char* key;
    const char* name;
    const char* value;
    const char* type;
    const char* description;
    const char* category;
    bool isPublic;
};
const std::array<Setting, 1> kSettings = {{
    {"maintenance_mode", "Maintenance mode", "false", "boolean",
     "While on, every user but the platform administrators sees the maintenance screen", "Platform", false},
}};

SqlValue txt(const char* s) { return SqlValue::text(s); }

class Seeder {
public:
    Seeder(Store& store, int64_t now) : store_(store), now_(SqlValue::text(timestampFromMicros(now))) {}

    // Runs an insert and counts the rows it added.
    void insert(const std::string& sql, const std::vector<SqlValue>& params) {
        store_.query(sql, params);
        // Must follow its insert directly, since another statement in between could replace the
        // count. An insert that found its row present adds 0.
        added_ += store_.changes();
    }
    bool exists(const std::string& sql, const std::vector<SqlValue>& params) { return !store_.query(sql, params).rows.empty(); }
    // Runs a repair of rows already there; not counted as added.
    void update(const std::string& sql, const std::vector<SqlValue>& params) { store_.query(sql, params); }
    const SqlValue& now() const { return now_; }
    int64_t added() const { return added_; }

private:
    Store& store_;
    SqlValue now_;
    int64_t added_ = 0;
};

void seedSports(Seeder& s) {
    for (const Sport& sp : kSports)
        s.insert("INSERT OR IGNORE INTO sports_enum (value, title) VALUES (?, ?)", {txt(sp.value), txt(sp.title)});
    // The counter moves on even when the row is already there, which ties an id to the place in
    // the table: hockey's Goalkeeper, the twentieth entry, has the id ending in 14, hex for 20.
    int i = 0;
    for (const Position& p : kPositions)
        s.insert("INSERT INTO sport_positions (id, position, sport, position_group) SELECT ?, ?, ?, ? WHERE NOT EXISTS "
                 "(SELECT 1 FROM sport_positions WHERE sport = ? AND lower(position) = lower(?))",
                 {SqlValue::text(refId(kRefPosition, ++i)), txt(p.position), txt(p.sport), txt(p.group), txt(p.sport),
                  txt(p.position)});
}

void seedCategories(Seeder& s) {
    static const char* kCodes[] = {"U6",  "U7",  "U8",  "U9",  "U10", "U11", "U12", "U13",   "U14",
                                   "U15", "U16", "U17", "U18", "U19", "U20", "U21", "Senior"};
    // The order is stored as a number because text order would put U10 before U6; U6 gets 1 and
    // Senior 17.
    int order = 0;
    for (const char* code : kCodes) {
        // Skips the letter: U9 becomes Under 9, while Senior, not starting with U, is its own
        // label.
        const std::string label = code[0] == 'U' ? std::string("Under ") + (code + 1) : std::string(code);
        s.insert("INSERT OR IGNORE INTO playing_categories (code, label, sort_order, is_active) VALUES (?, ?, ?, 1)",
                 {txt(code), SqlValue::text(label), SqlValue::integer(++order)});
    }
    // A limit someone has changed stays, because the check asks only for the sport and session
    // type, whatever the row's id or number.
    int i = 0;
    for (const RosterRule& r : kRosterRules)
        s.insert("INSERT INTO generic_roster_config (id, sport, session_type, max_players) SELECT ?, ?, ?, ? WHERE NOT "
                 "EXISTS (SELECT 1 FROM generic_roster_config WHERE sport = ? AND session_type = ?)",
                 {SqlValue::text(refId(kRefRoster, ++i)), txt(r.sport), txt(r.sessionType), SqlValue::integer(r.maxPlayers),
                  txt(r.sport), txt(r.sessionType)});
}

void seedFaq(Seeder& s) {
    int i = 0;
    for (const Faq& f : kFaqs) {
        // Counted before the check below, so that a skipped question still uses up its number and
        // the later ones keep their ids.
        const std::string id = refId(kRefFaq, ++i);
        // Matching the wording as well keeps out a second copy of a question that is stored under
        // another id.
        if (s.exists("SELECT 1 FROM faq WHERE id = ? OR question = ?", {SqlValue::text(id), txt(f.question)})) continue;
        s.insert("INSERT INTO faq (id, name, question, category, created_at) VALUES (?, ?, ?, ?, ?)",
                 {SqlValue::text(id), txt(f.name), txt(f.question), txt(f.category), s.now()});
        // Takes the question's index without moving it on: the third answer's id starts with 5e04,
        // the third question's with 5e03, and both end in 3.
        s.insert("INSERT INTO faq_answers (id, question_id, name, answer) VALUES (?, ?, ?, ?)",
                 {SqlValue::text(refId(kRefAnswer, i)), SqlValue::text(id), txt(f.name), txt(f.answer)});
    }
}

void seedTemplates(Seeder& s) {
    // Every template row names its creator; the system templates name the platform, no user.
    const SqlValue creator = SqlValue::text(refId(kRefCreator, 1));
    // Runs first and repairs system templates already stored; those added further down bring the
    // creator with them.
    s.update("UPDATE session_templates SET created_by_user_id = ? WHERE is_system_template = 1 AND created_by_user_id IS NULL",
             {creator});
    int i = 0, d = 0;
    for (const Template& t : templates()) {
        const std::string id = refId(kRefTemplate, ++i);
        // Taken, and the count moved on, before the check that may skip the template, so drill ids
        // do not depend on what is stored. The first template has four drills, ids 1 to 4; the
        // second begins at 5 even if the first was skipped. Shortening an earlier list would lower
        // the later numbers and could give a new template a drill id already in use.
        const int drillBase = d;
        d += int(t.drills.size());
        // The name counts only among system templates, so a user's own template of the same name
        // does not keep this one out.
        if (s.exists("SELECT 1 FROM session_templates WHERE id = ? OR (is_system_template = 1 AND name = ?)",
                     {SqlValue::text(id), txt(t.name)}))
            continue;
        // For the first template 15 + 15 + 30 + 10 makes 70 minutes.
        int minutes = 0;
        for (const Drill& dr : t.drills) minutes += dr.minutes;
        s.insert("INSERT INTO session_templates (id, name, description, sport, activity, created_by_user_id, is_public, "
                 "is_system_template, expected_duration_minutes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?)",
                 {SqlValue::text(id), txt(t.name), txt(t.description), txt(t.sport), txt(t.activity), creator,
                  SqlValue::integer(minutes), s.now(), s.now()});
        // The template row goes in first because its drills refer to it. Ids start at 1 but
        // order_index at 0, hence the added 1 in the id alone.
        for (size_t k = 0; k < t.drills.size(); ++k)
            s.insert("INSERT INTO template_drills (id, template_id, name, planned_duration_minutes, order_index, "
                     "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {SqlValue::text(refId(kRefDrill, drillBase + int(k) + 1)), SqlValue::text(id), txt(t.drills[k].name),
                      SqlValue::integer(t.drills[k].minutes), SqlValue::integer(int64_t(k)), s.now(), s.now()});
    }
}

void seedNotificationTypes(Seeder& s) {
    static constexpr std::pair<const char*, const char*> kTypes[] = {
        {"general", "General"}, {"session", "Session"}, {"pod", "Pod"}, {"alert", "Alert"}};
    for (const auto& [value, title] : kTypes)
        s.insert("INSERT OR IGNORE INTO notification_type (value, title) VALUES (?, ?)", {txt(value), txt(title)});
}

void seedSwitches(Seeder& s) {
    int i = 0;
    // OR IGNORE leaves a conflicting row untouched, so a flag switched off since then is not
    // switched on again by a later run.
    for (const Flag& f : kFlags)
        s.insert("INSERT OR IGNORE INTO feature_flags (id, key, name, description, enabled, category, created_at, "
                 "updated_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?)",
                 {SqlValue::text(refId(kRefFlag, ++i)), txt(f.key), txt(f.name), txt(f.description), txt(f.category),
                  s.now(), s.now()});
    // Can start again at 0, since the kind inside the id keeps setting 1 apart from flag 1.
    i = 0;
    for (const Setting& st : kSettings)
        s.insert("INSERT OR IGNORE INTO system_settings (id, key, name, value, type, description, category, is_public, "
                 "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {SqlValue::text(refId(kRefSetting, ++i)), txt(st.key), txt(st.name), txt(st.value), txt(st.type),
                  txt(st.description), txt(st.category), SqlValue::integer(st.isPublic ? 1 : 0), s.now(), s.now()});
}

} // namespace

// Opens no transaction of its own. The result counts rows added, repairs left out, so 0 means that
// nothing was added.
int64_t seedReferenceData(Store& store, int64_t nowMicros) {
    Seeder s(store, nowMicros);
    seedSports(s);
    seedCategories(s);
    seedFaq(s);
    seedTemplates(s);
    seedNotificationTypes(s);
    seedSwitches(s);
    return s.added();
}

} // namespace kv::devserver
