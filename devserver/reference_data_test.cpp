// The reference rows: added to a store when absent, never twice, and what was changed stays.
#include "devserver/test_support.h"

#include <QTemporaryDir>

#include <map>

namespace kv::devserver::test {
namespace {

// Expected row counts per table, and also the list of tables that counts() queries. The two maps
// are compared whole, so one row too few or too many in a single table fails the test. A change to
// the seeded rows needs the matching number changed here.
const std::map<std::string, int> kReference = {
    {"sports_enum", 5},     {"sport_positions", 39}, {"playing_categories", 17}, {"generic_roster_config", 10},
    {"faq", 8},             {"faq_answers", 8},      {"session_templates", 7},   {"template_drills", 26},
    {"notification_type", 4}, {"feature_flags", 2},  {"system_settings", 1},
};

// The store lives in dir, so servers opened one after another within a test work on the same data,
// while another test gets its own empty directory.
class ReferenceDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Gives back a server that is already started. With reference false it runs on the store
    // without seeding, which lets a test alter or empty rows before the next start.
    std::unique_ptr<DevServer> open(bool reference = true) {
        DevServerOptions o;
        o.dataDir = dir.path();
        o.signingKey = sharedKey();
        o.referenceData = reference;
        auto s = std::make_unique<DevServer>(o);
        s->start();
        return s;
    }
    // An error in the answer is a non-fatal failure that prints the whole answer, so the cause
    // shows next to whatever fails later.
    static Json data(DevServer& s, const std::string& query) {
        const Json r = s.execute(query);
        EXPECT_FALSE(r.contains("errors")) << r.dump();
        return r["data"];
    }
    // Asks for all counts in one query by aliasing each aggregate to its table name, as in "faq:
    // faq_aggregate { aggregate { count } }", so that d[table] finds the number again.
    static std::map<std::string, int> counts(DevServer& s) {
        std::string doc = "query {";
        for (const auto& [table, n] : kReference) doc += " " + table + ": " + table + "_aggregate { aggregate { count } }";
        const Json d = data(s, doc + " }");
        std::map<std::string, int> out;
        for (const auto& [table, n] : kReference) out[table] = d[table]["aggregate"]["count"].get<int>();
        return out;
    }
    QTemporaryDir dir;
};

// The steps build on each other: each starts from the store the previous one left, so their order
// matters.
TEST_F(ReferenceDataTest, AFreshStoreASecondStartAndAnOlderStore) {
    struct Step {
        const char* name;
        const char* before;  // run on the store before it is opened again
        int maintenanceRows; // rows of maintenance_mode whose value is "true"
    };
    const Step steps[] = {
        {"fresh store", nullptr, 0},
        {"second start", "mutation { update_system_settings(where: {key: {_eq: \"maintenance_mode\"}}, _set: {value: \"true\"}) "
                         "{ affected_rows } update_feature_flags(where: {key: {_eq: \"templates\"}}, _set: {enabled: false}) "
                         "{ affected_rows } }", 1},
        {"older store", "mutation { delete_faq(where: {}) { affected_rows } delete_sport_positions(where: {sport: {_eq: \"netball\"}}) "
                        "{ affected_rows } delete_playing_categories(where: {code: {_eq: \"Senior\"}}) { affected_rows } "
                        "delete_session_templates(where: {sport: {_eq: \"cricket\"}}) { affected_rows } "
                        "update_session_templates(where: {is_system_template: {_eq: true}}, _set: {created_by_user_id: null}) "
                        "{ affected_rows } }", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The edit runs with seeding off, and this server is stopped before the next one opens the
        // same directory.
        if (step.before) {
            auto s = open(false);
            data(*s, step.before);
            s->stop();
        }
        auto s = open();
        // A second start that added rows again would raise a count, and a deleted row that did not
        // come back would lower one. After the older-store step, for instance, faq must be at 8
        // again.
        EXPECT_EQ(counts(*s), kReference);
        const Json d = data(*s, R"G(query { settings: system_settings(where: {key: {_eq: "maintenance_mode"}, value: {_eq: "true"}}) { id }
            flags: feature_flags(where: {enabled: {_eq: false}}) { key }
            creatorless: session_templates(where: {created_by_user_id: {_is_null: true}}) { id } })G");
        // The value set to "true" in the second step must outlive that start and the third one,
        // hence 0, 1, 1 over the steps.
        EXPECT_EQ(int(d["settings"].size()), step.maintenanceRows);
        EXPECT_TRUE(d["creatorless"].empty()) << d["creatorless"].dump();
        // No flag is off in a fresh store; the one switched off in the second step must stay off
        // from then on.
        EXPECT_EQ(d["flags"].size(), step.maintenanceRows == 0 ? 0u : 1u);
    }
}

// Goes over HTTP with a coach's token, so the answers pass through the access rules of that role.
TEST_F(ReferenceDataTest, ACoachReadsThePickersInOrder) {
    auto s = open();
    TokenSpec t;
    t.userId = "0c000000-0000-4000-8000-00000000000c";
    t.allowedRoles = {"coach"};
    QNetworkAccessManager nam;
    auto ask = [&](const std::string& q) {
        Json body = {{"query", q}};
        return postRaw(nam, s->graphqlUrl(), QByteArray::fromStdString(body.dump()), s->mintToken(t)).body;
    };
    const Json d = ask(R"G(query { sports_enum { value title }
        playing_categories(where: {is_active: {_eq: true}}, order_by: {sort_order: asc}) { code label }
        sport_positions(where: {sport: {_eq: "soccer"}}) { position position_group sport_enum { title } }
        generic_roster_config { sport session_type max_players }
        faq(where: {deleted_at: {_is_null: true}}) { question answers { answer } }
        session_templates(where: {is_system_template: {_eq: true}}) { name template_drills { name } } })G")["data"];
    ASSERT_TRUE(d.is_object());
    std::vector<std::string> sports, codes;
    for (const Json& r : d["sports_enum"]) sports.push_back(r["value"].get<std::string>());
    for (const Json& r : d["playing_categories"]) codes.push_back(r["code"].get<std::string>());
    // The query asks for no order on sports_enum, yet the exact sequence is compared, so the
    // default order counts too.
    EXPECT_EQ(sports, (std::vector<std::string>{"soccer", "rugby", "hockey", "cricket", "netball"}));
    // Fatal on purpose: codes[10] below would read past the end of a shorter list.
    ASSERT_EQ(codes.size(), 17u);
    EXPECT_EQ(codes.front(), "U6");
    EXPECT_EQ(codes[10], "U16");
    EXPECT_EQ(codes.back(), "Senior");
    // Only membership is checked below, so further soccer positions do not break the test.
    std::set<std::string> positions;
    for (const Json& r : d["sport_positions"]) {
        positions.insert(r["position"].get<std::string>());
        EXPECT_EQ(r["sport_enum"]["title"], "Soccer");
    }
    for (const char* p : {"Goalkeeper", "Centre Back", "Full Back", "Central Midfielder", "Winger", "Striker"})
        EXPECT_TRUE(positions.count(p)) << p;
    EXPECT_EQ(d["generic_roster_config"].size(), 10u);
    for (const Json& q : d["faq"]) EXPECT_EQ(q["answers"].size(), 1u);
    for (const Json& tpl : d["session_templates"]) EXPECT_FALSE(tpl["template_drills"].empty());
    // Reference rows are read-only for a coach.
    const Json w = ask("mutation { insert_sports_enum_one(object: {value: \"chess\", title: \"Chess\"}) { value } }");
    EXPECT_TRUE(w.contains("errors")) << w.dump();
}

// The inbox cannot read a notification without a date: the store never keeps one.
TEST_F(ReferenceDataTest, EveryNotificationHasADate) {
    // Without reference rows the inserted notification is the only one expected, which the size
    // check at the end relies on.
    auto s = open(false);
    const Json made = data(*s, R"G(mutation { insert_notification_one(object: {user_id: "0c000000-0000-4000-8000-00000000000c",
        title: "t", message: "m", created_at: null}) { id created_at } })G");
    EXPECT_TRUE(made["insert_notification_one"]["created_at"].is_string()) << made.dump();
    const std::string id = made["insert_notification_one"]["id"].get<std::string>();
    // The empty where matches all rows, so the stored date is overwritten with null and must be
    // filled in again by the store.
    data(*s, "mutation { update_notification(where: {}, _set: {created_at: null}) { affected_rows } }");
    const Json after = data(*s, "query { notification { created_at } }");
    ASSERT_EQ(after["notification"].size(), 1u);
    EXPECT_TRUE(after["notification"][0]["created_at"].is_string()) << after.dump();
}

} // namespace
} // namespace kv::devserver::test
