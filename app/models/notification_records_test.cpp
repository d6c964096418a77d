/*
 * Exercises four kinds of record: notifications, FAQs, session templates and coach insights. The
 * row-based tests parse a literal with fixture, read it through the record's static reader, then
 * check fields, the written map and the text form; the coach insight is built directly instead.
 * Rows that break a rule must throw RowFormatException rather than yield a half-filled object. The
 * records differ in how absent values are written: notifications, FAQs and insights write null,
 * while session templates leave the key out, and the checks pin both habits.
 */
#include "app/models/coach_insight.h"
#include "app/models/faq_model.h"
#include "app/models/notification_model.h"
#include "app/models/record_test_support.h"
#include "app/models/session_template_model.h"
#include "platform/base/uuid.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// A valid row with "read" left out on purpose, so that tests can tell an absent flag from a false
// one. A fresh value comes back on each call, so a test may change or erase keys without
// disturbing another.
Json notificationRow() {
    return fixture(R"({"id": "n1", "title": "Synced", "message": "Pod synced", "data": "{}", "topic": "pods",
                       "userId": "u1", "date": "1970-01-01T00:00:00Z",
                       "notification_type": {"value": "sync", "title": "Sync"}})");
}
} // namespace

TEST(NotificationModelTest, ReadsWritesAndCompares) {
    const auto n = NotificationModel::fromMap(notificationRow());
    EXPECT_FALSE(n.read); // absent, not false
    EXPECT_EQ(n.type, (NotificationType{QStringLiteral("sync"), QStringLiteral("Sync")}));
    const Json m = n.toMap();
    // The absent flag is written as null and must not turn into false on the way out.
    EXPECT_TRUE(m["read"].is_null());
    EXPECT_EQ(m["date"], 0);
    EXPECT_EQ(m["notification_type"]["title"], "Sync");

    // The second row lies one second after the epoch, so its date must be written as 1000
    // milliseconds, where the first gave 0.
    Json later = notificationRow();
    later["date"] = "1970-01-01T00:00:01Z";
    later["read"] = true;
    const auto n2 = NotificationModel::fromMap(later);
    EXPECT_EQ(n2.toMap()["date"], 1000);
    EXPECT_FALSE(n == n2);
    // Equality and hash are checked against a second, separately read object, so they must depend
    // on the contents and not on the instance.
    EXPECT_EQ(n, NotificationModel::fromMap(notificationRow()));
    EXPECT_EQ(n.hashCode(), NotificationModel::fromMap(notificationRow()).hashCode());
    EXPECT_TRUE(n.toString().endsWith(QStringLiteral("type: NotificationType(value: sync, title: Sync))")));
    EXPECT_TRUE(n.toString().startsWith(QStringLiteral("NotificationModel(id: n1, title: Synced, message: Pod synced, read: null,")));
}

// Damages one key of a good row at a time, so a throw can be put down to that key alone.
TEST(NotificationModelTest, BadRowsFail) {
    struct Case {
        const char* key;
        const char* value;
    };
    // A null value means the key is removed; otherwise the text is JSON, which is why strings
    // carry their own quotes. The "read" case shows that an optional key may be missing but not of
    // the wrong type, and a type lacking its title fails the whole row.
    const Case cases[] = {{"date", nullptr},          {"date", "\"soon\""},        {"notification_type", nullptr},
                          {"notification_type", R"({"value": "x"})"}, {"title", nullptr}, {"read", "\"yes\""}};
    for (const auto& c : cases) {
        Json row = notificationRow();
        if (c.value) row[c.key] = Json::parse(c.value);
        else row.erase(c.key);
        EXPECT_THROW(NotificationModel::fromMap(row), RowFormatException) << c.key;
    }
}

TEST(FaqModelTest, AnswersAndAbsentKeys) {
    const auto f = FaqModel::fromMap(fixture(R"({"id": "q1", "question": "How?", "answers": [
        {"id": "a1", "answer": "Like this", "question_id": "q1"}]})"));
    // Stops the test here if the list is absent, because the next line dereferences it.
    ASSERT_TRUE(f.answers);
    EXPECT_EQ(f.answers->at(0).answer, QStringLiteral("Like this"));
    EXPECT_FALSE(f.name);
    EXPECT_EQ(f, FaqModel::fromMap(f.toMap()));
    EXPECT_EQ(f.toMap()["answers"][0]["question_id"], "q1");

    // An empty object is a valid FAQ: no key is required, and the absent list is written as null,
    // not as an empty array.
    const auto bare = FaqModel::fromMap(fixture("{}"));
    EXPECT_FALSE(bare.answers);
    EXPECT_TRUE(bare.toMap()["answers"].is_null());
    EXPECT_EQ(bare.toString(), QStringLiteral("FaqModel(id: null, name: null, question: null, category: null, answers: null)"));
    // Absent is allowed but a wrong type is not, and the rule reaches into the list: a number as
    // question, a list entry that is no object, and a boolean as answer all fail.
    EXPECT_THROW(FaqModel::fromMap(fixture(R"({"question": 5})")), RowFormatException);
    EXPECT_THROW(FaqModel::fromMap(fixture(R"({"answers": [1]})")), RowFormatException);
    EXPECT_THROW(FaqModel::fromMap(fixture(R"({"answers": [{"answer": true}]})")), RowFormatException);
}

TEST(SessionTemplateModelTest, ReadsWritesAndSumsDrills) {
    const auto t = SessionTemplateModel::fromJson(fixture(R"({
      "id": "t1", "name": "Speed", "sport": "rugby", "activity": "training", "created_by_user_id": "u1",
      "session_intensity": "RED", "created_at": "2024-01-01T00:00:00Z",
      "template_drills": [
        {"id": "d1", "template_id": "t1", "name": "A", "planned_duration_minutes": 10, "order_index": 0},
        {"template_id": "t1", "name": "B", "planned_duration_minutes": 15, "order_index": 1},
        {"template_id": "t1", "name": "C", "planned_duration_minutes": 20, "order_index": 2}]})"));
    // A missing "is_public" reads as false and is then written out explicitly, unlike the optional
    // keys below, which stay out of the map.
    EXPECT_FALSE(t.isPublic);
    // The planned minutes add up as 10 + 15 + 20 = 45.
    EXPECT_EQ(t.totalDrillDuration(), 45);
    const Json j = t.toJson();
    EXPECT_EQ(j["is_public"], false);
    EXPECT_FALSE(j.contains("description"));
    EXPECT_FALSE(j.contains("updated_at"));
    EXPECT_EQ(j["session_intensity"], "RED"); // kept, as the classification would be
    EXPECT_FALSE(j.contains("session_classification"));
    EXPECT_FALSE(j.contains("match_template_periods"));
    // Times are written with milliseconds, so the text differs from the input although the moment
    // is the same.
    EXPECT_EQ(j["created_at"], "2024-01-01T00:00:00.000Z");
    // The second drill came without an id, so none may be written for it.
    EXPECT_FALSE(j["template_drills"][1].contains("id"));
    EXPECT_EQ(j["template_drills"][2]["planned_duration_minutes"], 20);
    EXPECT_EQ(t.templateDrills->at(0).toString(), QStringLiteral("TemplateDrillModel(id: d1, name: A, duration: 10min, order: 0)"));
    EXPECT_EQ(t.toString(), QStringLiteral("SessionTemplateModel(id: t1, name: Speed, sport: rugby, activity: training, "
                                           "isSystemTemplate: false)"));

    // Without a drill list the total must be 0, and the list's key must vanish from the map
    // instead of becoming null or empty.
    SessionTemplateModel unsaved = t;
    unsaved.id = std::nullopt;
    unsaved.templateDrills = std::nullopt;
    EXPECT_EQ(unsaved.totalDrillDuration(), 0);
    EXPECT_FALSE(unsaved.toJson().contains("template_drills"));
    SessionTemplateModel other;
    // One still has the name "Speed" and the other is default-built, yet they are equal: with no
    // id on either side, the differing fields do not count.
    EXPECT_EQ(unsaved, other); // two unsaved templates
    EXPECT_FALSE(unsaved == t);
}

TEST(SessionTemplateModelTest, ReadsAndWritesMatchPeriods) {
    const auto t = SessionTemplateModel::fromJson(fixture(R"({
      "name": "Derby", "sport": "rugby", "activity": "match", "created_by_user_id": "u1", "session_classification": "league",
      "match_template_periods": [
        {"id": "p1", "template_id": "t1", "period_name": "First half", "period_number": 1, "planned_duration_minutes": 40},
        {"period_name": "Half time", "period_number": 2, "planned_duration_minutes": 10, "is_break": true}]})"));
    EXPECT_EQ(t.sessionClassification, "league");
    EXPECT_FALSE(t.sessionIntensity);
    ASSERT_TRUE(t.matchTemplatePeriods);
    ASSERT_EQ(t.matchTemplatePeriods->size(), 2u);
    // Only the second period carries "is_break"; a missing flag reads as false.
    EXPECT_FALSE(t.matchTemplatePeriods->at(0).isBreak);
    EXPECT_TRUE(t.matchTemplatePeriods->at(1).isBreak);
    // A missing "template_id" inside a period reads as empty text and does not fail the row.
    EXPECT_EQ(t.matchTemplatePeriods->at(1).templateId, "");
    const Json j = t.toJson();
    EXPECT_EQ(j["session_classification"], "league");
    EXPECT_EQ(j["match_template_periods"][0]["id"], "p1");
    EXPECT_FALSE(j["match_template_periods"][1].contains("id"));
    EXPECT_EQ(j["match_template_periods"][1]["planned_duration_minutes"], 10);
    EXPECT_EQ(SessionTemplateModel::fromJson(j).matchTemplatePeriods->at(1).periodName, "Half time");
    // The four keys of the template itself are present here, so the failure comes from the period,
    // which has a number but neither name nor duration.
    EXPECT_THROW(SessionTemplateModel::fromJson(fixture(R"({"name": "n", "sport": "r", "activity": "a", "created_by_user_id": "u",
                                                            "match_template_periods": [{"period_number": 1}]})")),
                 RowFormatException);
}

TEST(SessionTemplateModelTest, MissingRequiredKeysFail) {
    // The first three rows lack name, sport and creator in turn. The fourth has a time that cannot
    // be parsed, and the fifth a drill without its planned duration, so an optional key with a bad
    // value fails the template too.
    const char* rows[] = {
        R"({"sport": "r", "activity": "a", "created_by_user_id": "u"})",
        R"({"name": "n", "activity": "a", "created_by_user_id": "u"})",
        R"({"name": "n", "sport": "r", "activity": "a"})",
        R"({"name": "n", "sport": "r", "activity": "a", "created_by_user_id": "u", "deleted_at": "never"})",
        R"({"name": "n", "sport": "r", "activity": "a", "created_by_user_id": "u",
            "template_drills": [{"template_id": "t", "name": "d", "order_index": 0}]})",
    };
    for (const char* r : rows) EXPECT_THROW(SessionTemplateModel::fromJson(fixture(r)), RowFormatException) << r;
}

TEST(CoachInsightTest, IdsMapsAndEquality) {
    // A fixed clock makes the timestamp known, so its written form can be compared exactly.
    FixedClock clock(DateTime::utc(2024, 4, 1, 6));
    const CoachInsight a{.type = InsightType::injuryRisk, .priority = InsightPriority::critical,
                         .title = QStringLiteral("High ACWR"), .description = QStringLiteral("Above 1.5"),
                         .playerId = QStringLiteral("p1"), .playerName = QStringLiteral("Sam"),
                         .timestamp = clock.now(), .metadata = Json{{"acwr", 1.7}},
                         .recommendations = std::vector<QString>{QStringLiteral("Rest")}};
    // Neither insight is given an id, so each must receive its own UUID on construction.
    EXPECT_TRUE(isUuid(a.id));
    const CoachInsight fresh{.title = QStringLiteral("x"), .timestamp = clock.now()};
    EXPECT_NE(fresh.id, a.id);

    const Json m = a.toMap();
    EXPECT_EQ(m["type"], "injuryRisk");
    EXPECT_EQ(m["priority"], "critical");
    EXPECT_EQ(m["timestamp"], "2024-04-01T06:00:00.000Z");
    EXPECT_TRUE(m["sessionId"].is_null());
    EXPECT_EQ(m["metadata"]["acwr"], 1.7);
    EXPECT_EQ(m["recommendations"][0], "Rest");
    // The id differs from run to run, so the expected text is put together around it.
    EXPECT_EQ(a.toString(), QStringLiteral("CoachInsight(id: ") + a.id +
                                QStringLiteral(", type: InsightType.injuryRisk, priority: InsightPriority.critical, "
                                               "title: High ACWR, playerName: Sam)"));

    CoachInsight sameId = a;
    EXPECT_EQ(sameId, a);
    // Moving only the timestamp by a second breaks equality, so a shared id is not enough to make
    // two insights equal.
    sameId.timestamp = clock.now().add(Duration::fromSeconds(1));
    EXPECT_FALSE(sameId == a);
    // The more urgent priority has the smaller number, so an ascending sort puts critical before
    // low.
    EXPECT_LT(int(InsightPriority::critical), int(InsightPriority::low));
}
