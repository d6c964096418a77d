// Hostile clients over HTTP: inputs that once ended the process, rows planted across coaches,
// and requests whose work must stay bounded.
#include "devserver/executor_run.h"
#include "devserver/request_guard.h"
#include "devserver/test_support.h"

#include <QTemporaryDir>

namespace kv::devserver::test {
namespace {

// Every test here shares one server in the test process, so a crash in the server would end the
// whole test run and not just fail one case. The helpers send bodies the Json type could not
// produce and check that later requests still get answers.
class HardeningTest : public DevServerTest {
protected:
    // The body goes out byte for byte, so it may be malformed JSON or ill-formed UTF-8. Building
    // it as a Json value first would rule those cases out.
    HttpReply raw(const std::string& body, const std::string& token = {}) {
        return postRaw(nam, server->graphqlUrl(), QByteArray::fromStdString(body), token);
    }
    // Runs last in a test, with a fresh token and a trivial document, so a failure here points to
    // state left behind by the earlier requests and not to the query itself.
    void expectStillAnswering() {
        Json r = gql("query { __typename }", Json::object(), tokenFor(coachA));
        EXPECT_EQ(r["data"]["__typename"], "query_root") << r.dump();
    }
    // Relies on validUtf8 returning well-formed text unchanged and putting replacement characters
    // in place of bad bytes, so equality means nothing had to be replaced.
    static bool isUtf8(const std::string& s) { return validUtf8(s) == s; }
};

// Builds the text with loops, so the depth costs this side no stack: nested("[", "1", "]", 3)
// gives [[[1]]]. The levels must not be negative, since the count is cast to size_t for the
// reserve.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
    std::string out;
    out.reserve((open.size() + close.size()) * size_t(levels) + inner.size());
    for (int i = 0; i < levels; ++i) out += open;
    out += inner;
    for (int i = 0; i < levels; ++i) out += close;
    return out;
}

TEST_F(HardeningTest, InputsThatOnceEndedTheProcessGetErrors) {
    // The field what labels the failure output, while says is a fragment that must appear in the
    // error message, so wording around it may change freely.
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* code;
        const char* says;
    };
    // The status tells which layer refused. A body that is valid JSON but holds a bad document
    // gets 200 with errors, an unreadable body gets 400, and one over the cap gets 413. The last
    // case has kMaxRequestBody spaces plus 12 bytes of JSON around them, so it is over the cap by
    // exactly those 12.
    const std::vector<Case> cases = {
        {"a non-ASCII character in the document", R"({"query":"{ é }"})", 200, "parse-failed", "'é'"},
        {"a stray continuation byte's neighbour", R"({"query":"{ ☃ }"})", 200, "parse-failed", "'☃'"},
        {"variables 60,000 levels deep", "{\"query\":\"{ __typename }\",\"variables\":{\"v\":" + nested("[", "1", "]", 60000) + "}}",
         400, "invalid-json", "deeper than 64"},
        {"a body 65 objects deep", nested("{\"a\":", "1", "}", 65), 400, "invalid-json", "deeper than 64"},
        {"bytes that are not UTF-8", "{\"query\":\"{ \xff }\"}", 400, "invalid-json", "not valid JSON"},
        {"an unpaired surrogate in the body", R"({"query":"{ __typename }","variables":{"x":"\uD800"}})", 400, "invalid-json",
         "not valid JSON"},
        {"a body larger than the cap", "{\"query\":\"" + std::string(kMaxRequestBody, ' ') + "\"}", 413, "invalid-json",
         "larger than"},
    };
    // The ASSERT in the loop guards firstCode and firstError, which need an errors entry to read.
    // When it fails it leaves the whole test, so the remaining cases are not tried.
    for (const auto& c : cases) {
        HttpReply r = raw(c.body, tokenFor(coachA));
        EXPECT_EQ(r.status, c.status) << c.what;
        ASSERT_TRUE(r.body.is_object() && r.body.contains("errors")) << c.what << " " << r.body.dump();
        EXPECT_EQ(firstCode(r.body), c.code) << c.what;
        const std::string message = firstError(r.body);
        // Messages quote the offending character. Quoting only the first byte of a multi-byte one
        // such as é would make the reply itself ill-formed, which this line would catch.
        EXPECT_TRUE(isUtf8(message)) << c.what;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
    }
    // Nesting within the limit is fine.
    HttpReply ok = raw("{\"query\":\"{ __typename }\",\"variables\":{\"v\":" + nested("[", "1", "]", 60) + "}}", tokenFor(coachA));
    // The 60 arrays sit inside the variables object, which sits inside the body object, making 62
    // levels against a limit of 64.
    EXPECT_EQ(ok.body["data"]["__typename"], "query_root") << ok.body.dump();
    expectStillAnswering();
}

// The doubled backslashes put the escapes into the GraphQL string literal, so it is the document's
// parser that must judge them. That is why the code is parse-failed here, while the same escape in
// the JSON body gives invalid-json in the test above.
TEST_F(HardeningTest, UnpairedSurrogatesAreSyntaxErrorsAndPairsAreCharacters) {
    insertUser(coachA, "Alice");
    const char* doc = "mutation { insert_teams_one(object: {name: \"%s\", coach_user_id: \"%s\"}) { name } }";
    // The name fills the first %s and the coach the second. snprintf cuts the text at the buffer's
    // 512 bytes, so names passed here have to stay short.
    auto insert = [&](const std::string& name) {
        std::vector<char> buf(512);
        std::snprintf(buf.data(), buf.size(), doc, name.c_str(), coachA.c_str());
        return as(coachA, buf.data());
    };
    // Four ways to be unpaired: a high surrogate before plain text, a low one alone, a high one
    // before an escape that is no low surrogate, and a high one at the end of the string.
    for (const char* bad : {"\\uD800 x", "\\uDC00", "\\uD800\\u0041", "x\\uDBFF"}) {
        Json r = insert(bad);
        EXPECT_EQ(firstCode(r), "parse-failed") << bad << " " << r.dump();
        EXPECT_NE(firstError(r).find("unpaired surrogate"), std::string::npos) << bad;
    }
    // The pair decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is F0 9F 98 80 in UTF-8,
    // the bytes expected below.
    Json good = insert("\\uD83D\\uDE00 ok");
    ASSERT_FALSE(good.contains("errors")) << good.dump();
    EXPECT_EQ(good["data"]["insert_teams_one"]["name"], "\xF0\x9F\x98\x80 ok");
    Json teams = as(coachA, "query { teams { name } }");
    // Exactly one row shows that the four refused mutations stored nothing.
    ASSERT_EQ(teams["data"]["teams"].size(), 1u) << teams.dump();
}

TEST(DevServerStoredBytes, TextThatIsNotUtf8IsWrittenWithReplacementsEvenAfterARestart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DevServerOptions o;
    o.dataDir = dir.path();
    o.signingKey = sharedKey();
    {
        // The block ends the first server before the second opens the same directory, so the name
        // read later must come from what was stored on disk and not from memory.
        DevServer first(o);
        first.start();
        // Planted straight into the store, as an older server would have stored it.
        Json r = first.execute("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
                               {{"o", {{"id", coachA}, {"name", std::string("Al\xED\xA0\x80ice\xff")}, {"role_id", 2}}}});
        // Printed with responseText because a plain dump() throws on strings that are not valid
        // UTF-8.
        ASSERT_FALSE(r.contains("errors")) << responseText(r);
    }
    DevServer second(o);
    second.start();
    TokenSpec s;
    s.userId = coachA;
    s.allowedRoles = {"coach"};
    QNetworkAccessManager nam;
    // The second round must give the same text as the first, so reading the row once may not
    // change what later reads return.
    for (int i = 0; i < 2; ++i) {
        HttpReply r = postRaw(nam, second.graphqlUrl(), R"({"query":"query { user { id name } }"})", second.mintToken(s));
        ASSERT_EQ(r.status, 200);
        ASSERT_TRUE(r.body.contains("data")) << r.body.dump();
        // In UTF-8, ED may only be followed by 80 to 9F, so ED A0 80 is no sequence and each of
        // its three bytes becomes one U+FFFD. The final FF adds a fourth.
        EXPECT_EQ(r.body["data"]["user"][0]["name"], "Al\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDice\xEF\xBF\xBD");
    }
}

TEST_F(HardeningTest, DeepFiltersAreRefusedBeforeAnyWork) {
    insertUser(coachA, "Alice");
    // 20,000 levels as a variable: refused by the body's depth limit.
    std::string deep = nested("{\"_not\":", "{}", "}", 20000);
    HttpReply r = raw("{\"query\":\"query($w: teams_bool_exp!) { teams(where: $w) { id } }\",\"variables\":{\"w\":" + deep + "}}",
                      tokenFor(coachA));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(firstCode(r.body), "invalid-json");
    // As a literal of the document: refused by the parser.
    Json literal = as(coachA, "query { teams(where: " + nested("{_not: ", "{}", "}", 20000) + ") { id } }");
    // In this form the filter is plain text inside the query string, so the JSON depth limit does
    // not see its nesting and the document's parser needs a limit of its own.
    EXPECT_EQ(firstCode(literal), "parse-failed") << literal.dump().substr(0, 300);
    // Within the body's limit but deeper than a filter may nest, through every kind of level.
    const std::vector<std::pair<std::string, std::string>> levels = {
        {"{\"_not\":", "}"}, {"{\"_and\":", "}"}, {"{\"_or\":", "}"}, {"{\"coach\":{\"teams\":", "}}"}};
    const char* doc = "query($w: teams_bool_exp!) { teams(where: $w) { id } }";
    for (const auto& [open, close] : levels) {
        // The coach/teams pair opens two objects per repetition, so it is repeated 20 times where
        // the others are repeated 40 times. Each filter thus has 40 wrapping objects, over the 32
        // allowed. With the innermost object and the two of the body that makes 43, still under
        // the 64 that would stop it earlier with another code.
        const int twoPerLevel = open.find("coach") != std::string::npos ? 2 : 1;
        Json f = as(coachA, doc, {{"w", Json::parse(nested(open, "{}", close, 40 / twoPerLevel))}});
        EXPECT_EQ(firstCode(f), "validation-failed") << open;
        EXPECT_NE(firstError(f).find("nests deeper than 32"), std::string::npos) << open << " " << firstError(f);
        EXPECT_LT(f.dump().size(), 2000u); // the error path does not grow with the depth
    }
    // Filters the store can still take run; deeper joins than its parser takes get a clear error.
    for (const auto& [open, close] : std::vector<std::pair<std::string, std::string>>(levels.begin(), levels.begin() + 3)) {
        // Thirty wrappers plus the name object and its _eq object make 32 nested objects, which
        // must still be accepted. The coach/teams pair is left out of this loop because joins meet
        // a separate limit, tried next.
        Json f = as(coachA, doc, {{"w", Json::parse(nested(open, "{\"name\":{\"_eq\":\"x\"}}", close, 30))}});
        EXPECT_FALSE(f.contains("errors")) << open << " " << f.dump();
    }
    // Twelve repetitions give 24 joins, within the filter limit of 32. Whether the store can take
    // that many is left open, so both a normal answer and the specific error pass, but no other
    // error does.
    Json joins = as(coachA, doc, {{"w", Json::parse(nested(levels[3].first, "{}", levels[3].second, 12))}});
    if (joins.contains("errors")) {
        EXPECT_EQ(firstCode(joins), "validation-failed") << joins.dump();
        EXPECT_NE(firstError(joins).find("nests too deeply"), std::string::npos) << joins.dump();
    }
    expectStillAnswering();
}

TEST_F(HardeningTest, ManyAliasesArgumentsAndFieldsStayBounded) {
    insertUser(coachA, "Alice");
    // 50,000 aliases are answered, each under its own key, in document order.
    std::string doc = "query {";
    for (int i = 0; i < 50000; ++i) doc += " a" + std::to_string(i) + ": __typename";
    doc += " }";
    Json many = as(coachA, doc);
    ASSERT_TRUE(many.contains("data")) << many.dump().substr(0, 300);
    ASSERT_EQ(many["data"].size(), 50000u);
    EXPECT_EQ(many["data"].begin().key(), "a0");
    EXPECT_EQ(many["data"]["a49999"], "query_root");
    // A repeated response key keeps its first place.
    Json repeated = as(coachA, "query { b: __typename a: __typename b: __typename }");
    ASSERT_EQ(repeated["data"].size(), 2u);
    // A map sorted by key would put a first, so this shows that replies keep document order and
    // that the second b did not move the entry to the end.
    EXPECT_EQ(repeated["data"].begin().key(), "b");
    // 100,000 arguments: the duplicate check is linear, and the answer names the first unknown one.
    std::string args = "query { teams(";
    for (int i = 0; i < 100000; ++i) args += "a" + std::to_string(i) + ":1 ";
    args += ") { id } }";
    Json argsReply = as(coachA, args);
    EXPECT_NE(firstError(argsReply).find("no argument named 'a0'"), std::string::npos) << firstError(argsReply);
    // The argument limit exists on this field, so only the duplicate check can refuse this query.
    Json twice = as(coachA, "query { teams(limit: 1, limit: 2) { id } }");
    EXPECT_NE(firstError(twice).find("given twice"), std::string::npos);
    // Fragments that each spread the next twice, 24 levels deep: refused by the bound on fields.
    std::string bomb = "query { ...F0 }";
    // Each fragment doubles the one after it, so F0 expands to 2^24 = 16,777,216 fields from 25
    // short definitions. The bound has to apply while fields are being expanded, since counting
    // them after a full expansion would already have cost the work.
    for (int i = 0; i < 24; ++i)
        bomb += " fragment F" + std::to_string(i) + " on query_root { ...F" + std::to_string(i + 1) + " ...F" +
                std::to_string(i + 1) + " }";
    bomb += " fragment F24 on query_root { __typename }";
    Json exploded = as(coachA, bomb);
    EXPECT_EQ(firstCode(exploded), "validation-failed");
    EXPECT_NE(firstError(exploded).find("expands to more than"), std::string::npos) << firstError(exploded);
    expectStillAnswering();
}

TEST_F(HardeningTest, LikePatternsAreBoundedInLengthAndWork) {
    insertUser(coachA, "Alice");
    // A megabyte of text, stored without the body cap through the in-process door.
    insertRow("teams", {{"name", "big"}, {"coach_user_id", coachA}, {"description", std::string(1 << 20, 'a')}});
    const char* doc = "query($p: String!) { teams(where: {description: {_like: $p}}) { name } }";
    // This pattern is refused for its length alone, before the size of the stored text matters.
    Json tooLong = as(coachA, doc, {{"p", std::string(50000, 'a')}});
    EXPECT_EQ(firstCode(tooLong), "validation-failed");
    EXPECT_NE(firstError(tooLong).find("longer than 1000 characters"), std::string::npos) << firstError(tooLong);
    // The worst case of the matcher: a run of literals after a wildcard that fails at its end.
    Json hard = as(coachA, doc, {{"p", "%" + std::string(998, 'a') + "b"}});
    ASSERT_TRUE(hard.contains("errors")) << hard.dump().substr(0, 200);
    // Either bound may be hit first, depending on the machine's speed: the work allowed for one
    // match or the time allowed for the request.
    EXPECT_TRUE(firstError(hard) == kLikeTooMuchWork || firstCode(hard) == "timeout") << firstError(hard);
    // The same megabyte row costs little here, because aaa is found at the very start. The bound
    // is on work done and not on the size of the text.
    Json easy = as(coachA, doc, {{"p", "%aaa%"}});
    ASSERT_FALSE(easy.contains("errors")) << easy.dump();
    EXPECT_EQ(easy["data"]["teams"].size(), 1u);
    // The result has three outcomes: true, false, or no value when the work allowance in the last
    // argument runs out.
    EXPECT_TRUE(likeMatchBounded("abc", "a%c", false, 100).value());
    // About 900 starts of 100 comparisons each make some 90,000 steps against an allowance of
    // 1000. The missing value means undecided and must not be read as no match.
    EXPECT_FALSE(likeMatchBounded(std::string(1000, 'a'), "%" + std::string(100, 'a') + "b", false, 1000).has_value());
}

// Two requests overlap on one server: a slow one that has to run into the 1500 ms limit and a
// quick one sent 200 ms later that must not wait for it.
TEST(DevServerTimeLimit, ASlowRequestIsStoppedWhileOthersAreAnswered) {
    DevServerOptions o;
    o.signingKey = sharedKey();
    o.requestTimeLimitMs = 1500;
    DevServer server(o);
    server.start();
    server.execute("mutation { insert_user_one(object: {id: \"" + coachA + "\", name: \"Alice\"}) { id } }");
    Json teams = Json::array();
    for (int i = 0; i < 60; ++i)
        teams.push_back({{"name", "t" + std::to_string(i)}, {"coach_user_id", coachA}, {"description", std::string(100000, 'a')}});
    // The rows carry 6,000,000 characters of descriptions and go in through execute, so the cap on
    // HTTP bodies does not apply to them.
    Json seeded = server.execute("mutation($o: [teams_insert_input!]!) { insert_teams(objects: $o) { affected_rows } }", {{"o", teams}});
    ASSERT_EQ(seeded["data"]["insert_teams"]["affected_rows"], 60) << responseText(seeded).substr(0, 300);

    TokenSpec s;
    s.userId = coachA;
    s.allowedRoles = {"coach"};
    const QByteArray token = QByteArray::fromStdString("Bearer " + server.mintToken(s));
    // Returns as soon as the request is queued, without waiting for the answer, which is what lets
    // two requests be in flight together.
    auto post = [&](QNetworkAccessManager& nam, const Json& body) {
        QNetworkRequest req{QUrl(server.graphqlUrl())};
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setRawHeader("Authorization", token);
        return nam.post(req, QByteArray::fromStdString(body.dump()));
    };
    // Each row takes a good part of the per-match work; all of them together take far longer
    // than the time limit.
    QNetworkAccessManager slowNam, fastNam;
    // With 500 letters before the b, a row of 100,000 letters costs about 50 million comparisons
    // and the 60 rows about 3 billion. No single match is heavy enough to be refused, so only the
    // time limit can end the request.
    QNetworkReply* slow = post(slowNam, {{"query", "query($p: String!) { teams(where: {description: {_like: $p}}) { name } }"},
                                         {"variables", {{"p", "%" + std::string(500, 'a') + "b"}}}});
    QEventLoop wait;
    // Runs the event loop for 200 ms so that the slow request is sent and under way before the
    // fast one is posted. The pause must stay well below the 1500 ms limit, or the slow request
    // could be over already.
    QTimer::singleShot(200, &wait, &QEventLoop::quit);
    wait.exec();
    QNetworkReply* fast = post(fastNam, {{"query", "query { teams(limit: 1) { name } }"}});
    bool fastFirst = false;
    // Records the order at the moment the fast reply finishes. Checking after the loop would be
    // too late, since both are finished by then.
    QObject::connect(fast, &QNetworkReply::finished, [&] { fastFirst = !slow->isFinished(); });
    QEventLoop loop;
    int finished = 0;
    // Counts completions from here on, so it relies on neither reply having finished earlier,
    // whose signal would be missed.
    for (QNetworkReply* r : {slow, fast})
        QObject::connect(r, &QNetworkReply::finished, &loop, [&] {
            if (++finished == 2) loop.quit();
        });
    // Ends the loop after 30 seconds even if a reply never comes, so the test then fails at the
    // count instead of hanging.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(finished, 2);
    EXPECT_TRUE(fastFirst);
    Json fastBody = Json::parse(fast->readAll().toStdString(), nullptr, false);
    EXPECT_EQ(fastBody["data"]["teams"].size(), 1u) << fastBody.dump();
    // With exceptions turned off, unreadable text gives a discarded value. contains() is false on
    // it, so the ASSERT below reports the problem.
    Json slowBody = Json::parse(slow->readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(slowBody.contains("errors")) << slowBody.dump().substr(0, 300);
    EXPECT_EQ(slowBody["errors"][0]["extensions"]["code"], "timeout") << slowBody.dump();
    // The server and its store are fine afterwards.
    Json after = server.execute("query { teams_aggregate { aggregate { count } } }");
    EXPECT_EQ(after["data"]["teams_aggregate"]["aggregate"]["count"], 60);
}

// Two coaches with a world each; coach A tries to put rows into B's.
class PlantTest : public DevServerTest {
protected:
    const std::string accountA = "5a000000-0000-4000-8000-00000000000a";
    const std::string accountB = "5b000000-0000-4000-8000-00000000000b";
    const std::string memberA = "6a000000-0000-4000-8000-00000000000a";
    const std::string memberB = "6b000000-0000-4000-8000-00000000000b";
    const std::string podB = "4b000000-0000-4000-8000-00000000000b";
    const std::string orgB = "8b000000-0000-4000-8000-00000000000b";

    // The base class goes first, as the inserts need its server. Users and the organisation come
    // before the accounts, and accounts before members, so that each row names rows already there.
    void SetUp() override {
        DevServerTest::SetUp();
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        insertRow("organisation", {{"id", orgB}, {"name", "Bob's org"}});
        insertRow("account", {{"id", accountA}, {"name", "A"}, {"owner_user_id", coachA}});
        insertRow("account", {{"id", accountB}, {"name", "B"}, {"owner_user_id", coachB}, {"organisation_id", orgB}});
        insertRow("account_member", {{"id", memberA}, {"account_id", accountA}, {"user_id", coachA}, {"role", "owner"}});
        insertRow("account_member", {{"id", memberB}, {"account_id", accountB}, {"user_id", coachB}, {"role", "owner"}});
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Bears"}, {"coach_user_id", coachB}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}, {"created_by_user_id", coachA}});
        insertRow("players", {{"id", playerB1}, {"first_name", "Ben"}, {"coach_id", coachB}, {"created_by_user_id", coachB}});
        insertRow("sessions", {{"id", sessionA}, {"name", "A's"}, {"user_id", coachA}});
        insertRow("sessions", {{"id", sessionB}, {"name", "B's"}, {"user_id", coachB}});
        insertRow("pod", {{"id", podA}, {"name", "A1"}, {"coach_user_id", coachA}});
        insertRow("pod", {{"id", podB}, {"name", "B1"}, {"coach_user_id", coachB}});
    }
    Json asA(const std::string& query, const Json& variables = Json::object()) {
        return gql(query, variables, tokenFor(coachA, {"coach"}, {accountA}));
    }
    // The row of A's (or B's) world a column of t leads to (by the row's id).
    std::optional<std::string> worldValue(const Table& t, const Column& c, bool ofB) const {
        // Prefers the schema: a relationship to a single row that maps just this column to id
        // gives the target table. Only without one does the column's name decide, where a name
        // containing account means account and anything else means user.
        std::string target;
        for (const auto& r : t.relationships)
            if (!r.isArray && r.mapping.size() == 1 && r.mapping[0].first == c.name && r.mapping[0].second == "id") target = r.target;
        if (target.empty()) target = c.name.find("account") != std::string::npos ? "account" : "user";
        // A's id is optional because A has no organisation, while B has a row in every table
        // listed.
        const std::map<std::string, std::pair<std::optional<std::string>, std::string>> worlds = {
            {"user", {coachA, coachB}},        {"account", {accountA, accountB}}, {"account_member", {memberA, memberB}},
            {"teams", {teamA, teamB}},          {"players", {playerA1, playerB1}}, {"sessions", {sessionA, sessionB}},
            {"pod", {podA, podB}},              {"organisation", {std::nullopt, orgB}},
        };
        auto it = worlds.find(target);
        // A target outside the map gives no value. Callers that dereference the result need an
        // entry here for each table an owner column can lead to.
        if (it == worlds.end()) return std::nullopt;
        return ofB ? std::optional<std::string>(it->second.second) : it->second.first;
    }
    // An insert object for t as A: required columns filled, every owner column A's (or null).
    Json objectOf(const Table& t, const std::vector<std::string>& owners) const {
        Json o = Json::object();
        for (const auto& c : t.columns) {
            const bool owner = std::find(owners.begin(), owners.end(), c.name) != owners.end();
            // Owner columns are kept even when nullable, so that each is tried. Other columns are
            // filled only when the insert would fail without them, that is, not null with no
            // default and not generated.
            if (!owner && (!c.notNull || !c.defaultValue.empty() || c.generated())) continue;
            if (c.type == ColumnType::uuid) {
                auto v = worldValue(t, c, false);
                // An owner column for which A has no row is sent as an explicit null. A required
                // column that is no owner is left out instead, and the insert's error then shows
                // that the map needs extending.
                if (v) o[c.name] = *v;
                else if (owner) o[c.name] = nullptr;
                continue;
            }
            switch (c.type) {
            case ColumnType::integer: o[c.name] = 1; break;
            case ColumnType::numeric: o[c.name] = 1.5; break;
            case ColumnType::boolean: o[c.name] = false; break;
            case ColumnType::timestamptz: o[c.name] = "2024-01-01T00:00:00Z"; break;
            case ColumnType::date: o[c.name] = "2024-01-01"; break;
            case ColumnType::jsonb: o[c.name] = Json::object(); break;
            default: o[c.name] = "x";
            }
        }
        return o;
    }
    // Asks back only __typename, so one mutation text works for every table whatever its columns.
    Json insert(const Table& t, const Json& object) {
        return asA("mutation($o: " + t.name + "_insert_input!) { insert_" + t.name + "_one(object: $o) { __typename } }",
                   {{"o", object}});
    }
};

TEST_F(PlantTest, EveryOwnerColumnMustNameTheWriter) {
    const Schema& schema = Schema::instance();
    // The owner columns the rules give; each table here is planted below.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"account_member", {"user_id"}},
        {"member_scope", {"team_id"}},              {"teams", {"coach_user_id"}},
        {"players", {"coach_id", "created_by_user_id", "user_id"}},
        {"pod", {"account_id", "coach_user_id", "user_id"}},
        {"pod_sync_log", {"pod_id", "session_id"}}, {"metric_thresholds", {"session_id", "team_id"}},
        {"metric_profile_overrides", {"session_id", "team_id"}},
    };
    std::map<std::string, std::vector<std::string>> found;
    for (const auto& t : schema.tables()) {
        auto cols = execution::ownerColumnNames(schema, t);
        if (!cols.empty()) found[t.name] = cols;
    }
    // Compares tables, columns and column order exactly. A schema change that adds or drops an
    // owner column fails here until the list is updated on purpose.
    EXPECT_EQ(found, expected);

    for (const auto& [name, owners] : found) {
        const Table& t = *schema.table(name);
        Json own = objectOf(t, owners);
        // The name contains account, so without a relationship to go by, worldValue would fall
        // back to an account id. Setting the member directly avoids depending on that.
        if (name == "member_scope") own["account_member_id"] = memberA;
        // The control case: a row naming only A's rows must be accepted, otherwise the refusals
        // below could have some other cause than the changed column.
        Json accepted = insert(t, own);
        EXPECT_FALSE(accepted.contains("errors")) << name << " " << own.dump() << " " << accepted.dump();
        // A session's thresholds are one row: the accepted one goes, so that a planted row meets
        // the access rules and not that key.
        if (name == "metric_thresholds") seed("mutation { delete_metric_thresholds(where: {}) { affected_rows } }");
        // Changes one owner column at a time and leaves the others A's, so one column that goes
        // unchecked cannot hide behind another. For players, coach_id becomes B while
        // created_by_user_id and user_id stay A.
        for (const auto& column : owners) {
            Json planted = own;
            planted[column] = *worldValue(t, *t.column(column), true);
            Json refused = insert(t, planted);
            EXPECT_EQ(firstCode(refused), "permission-error") << name << "." << column << " " << planted.dump() << " " << refused.dump();
            EXPECT_NE(firstError(refused).find("permission"), std::string::npos);
        }
    }
    // Nothing of B's world changed hands: B still sees only B's own.
    Json bPlayers = gql("query { players { id } pod { id } }", Json::object(), tokenFor(coachB, {"coach"}, {accountB}));
    // SetUp gave B one player and one pod, so a second of either would be a planted row that got
    // through.
    EXPECT_EQ(bPlayers["data"]["players"].size(), 1u) << bPlayers.dump();
    EXPECT_EQ(bPlayers["data"]["pod"].size(), 1u) << bPlayers.dump();
}

TEST_F(PlantTest, APlayerPlantedInAnotherRosterCannotLeakItsNotes) {
    // The reported path: A creates a player owned by B, B adopts it, A reads B's notes.
    Json planted = asA("mutation($o: players_insert_input!) { insert_players_one(object: $o) { id } }",
                       {{"o", {{"first_name", "Trojan"}, {"coach_id", coachB}, {"created_by_user_id", coachA}}}});
    // The row does name A as its creator. That must not be enough: every owner column has to pass,
    // and coach_id names B.
    EXPECT_EQ(firstCode(planted), "permission-error") << planted.dump();
    Json roster = gql("query { players(where: {first_name: {_eq: \"Trojan\"}}) { id } }", Json::object(), tokenFor(coachB));
    EXPECT_TRUE(roster["data"]["players"].empty()) << roster.dump();
    // Nor can A hand an own player over afterwards, or point a pod at B.
    Json moved = asA("mutation { update_players_by_pk(pk_columns: {id: \"" + playerA1 + "\"}, _set: {coach_id: \"" + coachB +
                     "\"}) { id } }");
    // Updates need the check as much as inserts do. A may change this row, but the new coach_id
    // would place it in B's world.
    EXPECT_EQ(firstCode(moved), "permission-error") << moved.dump();
    Json pod = asA("mutation { update_pod_by_pk(pk_columns: {id: \"" + podA + "\"}, _set: {user_id: \"" + coachB + "\"}) { id } }");
    EXPECT_EQ(firstCode(pod), "permission-error") << pod.dump();
    // Columns that are not owners stay A's to change, on rows that legitimately name others.
    Json renamed = asA("mutation { update_players_by_pk(pk_columns: {id: \"" + playerA1 + "\"}, _set: {first_name: \"Anna\"}) { first_name } }");
    EXPECT_EQ(renamed["data"]["update_players_by_pk"]["first_name"], "Anna") << renamed.dump();
    // Administrators are not bound by the rule.
    Json admin = server->execute("mutation { update_players_by_pk(pk_columns: {id: \"" + playerA1 + "\"}, _set: {coach_id: \"" +
                                 coachB + "\"}) { id } }");
    // Comes last because it really moves the player to B, after which A's update above would no
    // longer start from a row of A's.
    EXPECT_FALSE(admin.contains("errors")) << admin.dump();
}

TEST(DevServerParts, RequestJsonParserKeepsOrderAndBoundsDepth) {
    std::string why;
    auto v = parseRequestJson(R"({"b":1,"a":[true,null,2.5,"x"],"b":3})", 64, &why);
    ASSERT_TRUE(v.has_value()) << why;
    // The key b appears twice: it keeps its first place but takes its last value, so the result is
    // b = 3 followed by a.
    EXPECT_EQ(v->begin().key(), "b");
    EXPECT_EQ((*v)["b"], 3);
    EXPECT_EQ((*v)["a"][3], "x");
    // The empty innermost array counts as a level: 65 brackets are refused and the 64 tried below
    // are accepted, which fixes the limit as inclusive.
    EXPECT_FALSE(parseRequestJson(nested("[", "", "]", 65), 64, &why).has_value());
    EXPECT_NE(why.find("deeper than 64"), std::string::npos);
    EXPECT_TRUE(parseRequestJson(nested("[", "", "]", 64), 64, &why).has_value());
    // A valid value followed by more text is refused as a whole and not read up to where it ends.
    EXPECT_FALSE(parseRequestJson("{\"a\":1} x", 64, &why).has_value());
    // The same inclusive rule applied to a value that is already parsed: ten arrays fit a limit of
    // 10, eleven do not.
    EXPECT_TRUE(jsonDepthWithin(Json::parse(nested("[", "", "]", 10)), 10));
    EXPECT_FALSE(jsonDepthWithin(Json::parse(nested("[", "", "]", 11)), 10));
    // Each bad byte gets its own U+FFFD. C3 alone lacks its second byte, C0 can never start a
    // sequence, and F4 90 would pass U+10FFFF, so its four bytes give four replacements.
    // Well-formed text, four-byte characters included, comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> utf8 = {
        {"plain", "plain"}, {"\xC3\xA9", "\xC3\xA9"}, {"\xC3", "\xEF\xBF\xBD"}, {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : utf8) EXPECT_EQ(validUtf8(in), out) << in;
    // A plain dump() would throw on this string, so responseText has to replace the bad byte for a
    // reply to be written at all.
    EXPECT_EQ(responseText(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

} // namespace
} // namespace kv::devserver::test
