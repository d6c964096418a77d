/*
 * Checks the return-to-play model by reading plans from JSON rows, changing them and writing them
 * back. The path runs from a row through fromRow to a plan, through copyWith to a changed copy,
 * and through toUpdateSet or toInsertInput back to columns. planRow supplies the valid row that
 * the reading tests start from, and the rejection cases spoil one key of it at a time. Fixed
 * clocks and scoped time zones pin down the current time and the local zone where a result depends
 * on them, because dates move between UTC, local and date-only forms.
 */
#include "app/models/record_test_support.h"
#include "app/models/return_to_play.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv;
using test::fixture;

namespace {

// Builds a new valid row on each call, so a test can alter or erase keys without affecting
// another. The values are mixed on purpose: times with and without a zone, whole and fractional
// numbers, nulls, and a history stage, "recovery", that is not a known stage text.
Json planRow() {
    return fixture(R"({
      "id": "r1", "player_id": "p1", "player": {"first_name": "Sam", "last_name": "Ng"},
      "injury_type": "Hamstring", "injury_description": "Grade 1", "injury_date": "2025-03-07",
      "expected_return_date": "2025-04-01T00:00:00Z", "current_stage": "fullTraining",
      "stage_started_at": "2025-03-20T08:00:00Z",
      "stage_history": [{"stage": "recovery", "start_date": "2025-03-07T10:00:00", "days_in_stage": 3,
                         "successful": true}],
      "medical_clearance": false, "medical_clearance_date": null, "medical_notes": null,
      "baseline_distance_m": 6000,
      "notes": [{"id": "n1", "date": "2025-03-08T09:00:00", "note": "Sore", "author_id": "c1",
                 "author_name": "Coach"}],
      "load_data": [{"date": "2025-03-21T10:00:00Z", "stage": "fullTraining", "load": 4200,
                     "target_load": 4500.5, "session_type": "training", "target_met": false}],
      "is_active": true, "completed_at": null, "created_at": "2025-03-07T10:00:00Z",
      "updated_at": "2025-03-21T10:00:00Z"
    })");
}

} // namespace

// Ties the enum order, the row texts and the percents together. The row texts are stored data, so
// changing one would leave saved rows unreadable.
TEST(RTPStageTest, SequenceRowTextsAndPercents) {
    struct Case {
        RTPStage stage;
        const char* rowText;
        double percent;
    };
    const Case cases[] = {{RTPStage::injured, "injured", 0},           {RTPStage::rest, "rest", 10},
                          {RTPStage::activeRecovery, "activeRecovery", 30}, {RTPStage::partialTraining, "partialTraining", 50},
                          {RTPStage::fullTraining, "fullTraining", 75},     {RTPStage::returnToPlay, "returnToPlay", 90},
                          {RTPStage::monitoring, "monitoring", 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(rtpStageRowText(c.stage), QLatin1String(c.rowText));
        // The text must map back to the same stage, otherwise a saved plan would reopen at a
        // different one.
        EXPECT_EQ(rtpStageFromRowText(QLatin1String(c.rowText)), c.stage);
        EXPECT_DOUBLE_EQ(rtpStageProgressPercent(c.stage), c.percent);
    }
    EXPECT_EQ(rtpStageDisplayName(RTPStage::monitoring), QStringLiteral("Post-Return Monitoring"));
    // Matching is case-sensitive: only the capital F differs from the valid "fullTraining", and
    // that is enough to give none.
    EXPECT_FALSE(rtpStageFromRowText(QStringLiteral("FullTraining")));

    // One step at a time along the sequence, stopping at both ends.
    std::vector<RTPStage> forward{RTPStage::injured};
    while (auto next = nextRTPStage(forward.back())) forward.push_back(*next);
    // The starting stage plus six steps gives seven. The loop ends only because nextRTPStage
    // returns none after monitoring; wrapping round to the start would keep it running.
    EXPECT_EQ(forward.size(), 7u);
    EXPECT_EQ(forward.back(), RTPStage::monitoring);
    EXPECT_EQ(previousRTPStage(RTPStage::rest), RTPStage::injured);
    EXPECT_FALSE(previousRTPStage(RTPStage::injured));
}

TEST(ReturnToPlayProgressionTest, ReadsAPlanRow) {
    // Johannesburg is two hours ahead of UTC, so a time left in UTC can be told apart from one
    // converted to local.
    test::ScopedTimeZone tz("Africa/Johannesburg");
    const auto p = ReturnToPlayProgression::fromRow(planRow());
    EXPECT_EQ(p.playerName, QStringLiteral("Sam Ng"));
    EXPECT_EQ(p.currentStage, RTPStage::fullTraining);
    EXPECT_DOUBLE_EQ(p.progressPercent, 75);
    EXPECT_FALSE(p.injuryDate.isUtc()); // date-only text: local midnight, as written
    EXPECT_EQ(p.injuryDate, DateTime::local(2025, 3, 7));
    ASSERT_TRUE(p.expectedReturnDate);
    // The row gives this time with a Z, yet the plan holds it as local time, as it does the stage
    // start and creation times below.
    EXPECT_FALSE(p.expectedReturnDate->isUtc());
    EXPECT_FALSE(p.stageStartDate.isUtc());
    EXPECT_FALSE(p.createdAt.isUtc());
    ASSERT_EQ(p.stageHistory.size(), 1u);
    EXPECT_EQ(p.stageHistory[0].stage, RTPStage::injured); // unknown text
    ASSERT_EQ(p.notes.size(), 1u);
    // A missing related stage stays empty, whereas an unknown stage text becomes injured.
    EXPECT_FALSE(p.notes[0].relatedStage);
    ASSERT_EQ(p.loadData.size(), 1u);
    EXPECT_DOUBLE_EQ(p.loadData[0].load, 4200);
    // Comparing the optional itself with false also fails when it is empty, so a stored false is
    // not confused with a missing value.
    EXPECT_EQ(p.loadData[0].targetMet, false);
    // The row holds the integer 6000; whole numbers must be accepted where the field is a double.
    EXPECT_EQ(p.baselineDistanceM, 6000.0);
    EXPECT_EQ(p.injuryDescription, QStringLiteral("Grade 1"));
    EXPECT_EQ(p.toString(),
              QStringLiteral("ReturnToPlayProgression(id: r1, playerName: Sam Ng, currentStage: fullTraining, progress: 75%)"));
}

// The name is built from whichever parts hold text, with no stray space when one is missing. Blank
// and null parts count as absent.
TEST(ReturnToPlayProgressionTest, PlayerNameParts) {
    struct Case {
        const char* player;
        const char* name;
    };
    const Case cases[] = {{"null", ""},
                          {R"({"first_name": "  ", "last_name": null})", ""},
                          {R"({"first_name": "Sam", "last_name": null})", "Sam"},
                          {R"({"first_name": "Sam", "last_name": "Ng"})", "Sam Ng"},
                          {R"({"last_name": "Ng"})", "Ng"}};
    for (const auto& c : cases) {
        Json row = planRow();
        // The parsed text "null" leaves the key present with a null value; the erased key after
        // the loop covers the other way of having no player.
        row["player"] = Json::parse(c.player);
        EXPECT_EQ(ReturnToPlayProgression::fromRow(row).playerName, QLatin1String(c.name)) << c.player;
    }
    Json row = planRow();
    row.erase("player");
    EXPECT_EQ(ReturnToPlayProgression::fromRow(row).playerName, QString());
}

TEST(ReturnToPlayProgressionTest, MalformedRowsAreRejected) {
    struct Case {
        const char* key;
        const char* value; // nullptr removes the key
    };
    // One fault per case, covering missing keys, wrong types, null where a list is required, bad
    // list elements and unreadable dates. The "updated_at" case shows that a column is checked
    // even though the plan has no field for it.
    const Case typeErrors[] = {
        {"id", nullptr},           {"injury_type", "5"},          {"current_stage", nullptr},
        {"medical_clearance", nullptr}, {"is_active", "\"yes\""},  {"created_at", nullptr},
        {"stage_history", "null"}, {"notes", nullptr},             {"load_data", "{}"},
        {"stage_history", "[1]"},  {"notes", R"([{"id": "n"}])"},  {"load_data", R"([{"date": "2025-01-01"}])"},
        {"injury_date", "\"soon\""}, {"updated_at", "\"later\""}, {"player", "\"Sam\""},
    };
    for (const auto& c : typeErrors) {
        Json row = planRow();
        // A null pointer removes the key, while the text "null" stores a JSON null, so the two
        // kinds of absence are tested separately.
        if (c.value) row[c.key] = Json::parse(c.value);
        else row.erase(c.key);
        EXPECT_THROW(ReturnToPlayProgression::fromRow(row), RowFormatException) << c.key << " " << (c.value ? c.value : "-");
    }
    Json row = planRow();
    // The value has the right type but names no stage, so the exception differs from the cases
    // above. The same text inside stage_history is tolerated and read as injured; the plan's own
    // stage has no such fallback.
    row["current_stage"] = "recovery";
    EXPECT_THROW(ReturnToPlayProgression::fromRow(row), std::invalid_argument);
}

TEST(ReturnToPlayProgressionTest, UpdateSetAndInsertInput) {
    // Auckland is 13 hours ahead of UTC on these dates, far enough that mixing up local and UTC
    // shifts a calendar day.
    test::ScopedTimeZone tz("Pacific/Auckland");
    // Only the clearance date is given, so every other field keeps the value read from the row.
    const auto p = ReturnToPlayProgression::fromRow(planRow()).copyWith({
        .medicalClearanceDate = DateTime::local(2025, 3, 22, 9),
    });
    const Json set = p.toUpdateSet();
    std::vector<std::string> keys;
    for (const auto& [k, v] : set.items()) keys.push_back(k);
    // The comparison covers order as well as content, and the list is not alphabetical, so the
    // columns must come out in the order they were added.
    EXPECT_EQ(keys, (std::vector<std::string>{"injury_type", "injury_description", "injury_date", "expected_return_date",
                                              "current_stage", "stage_started_at", "medical_clearance",
                                              "medical_clearance_date", "medical_notes", "stage_history", "notes",
                                              "load_data", "is_active", "completed_at"}));
    // Local midnight on 7 March in Auckland is 11:00 UTC on 6 March, so converting to UTC before
    // cutting off the time would save the wrong day.
    EXPECT_EQ(set["injury_date"], "2025-03-07");
    EXPECT_EQ(set["expected_return_date"], "2025-04-01"); // 00:00 UTC is 13:00 in Auckland
    EXPECT_EQ(set["current_stage"], "fullTraining");
    EXPECT_EQ(set["stage_started_at"], "2025-03-20T08:00:00.000Z");
    // 09:00 on 22 March in Auckland, less 13 hours, is 20:00 UTC on the 21st. Timestamps are
    // written in UTC, unlike the date-only columns above.
    EXPECT_EQ(set["medical_clearance_date"], "2025-03-21T20:00:00.000Z");
    EXPECT_TRUE(set["completed_at"].is_null());
    // The unknown text "recovery" was read as injured and is saved that way; the text from the row
    // is not kept.
    EXPECT_EQ(set["stage_history"][0]["stage"], "injured");
    EXPECT_TRUE(set["stage_history"][0]["end_date"].is_null());
    EXPECT_TRUE(set["notes"][0]["related_stage"].is_null());
    EXPECT_EQ(set["notes"][0]["date"], "2025-03-08T09:00:00.000"); // as held
    EXPECT_EQ(set["load_data"][0]["target_load"], 4500.5);
    EXPECT_TRUE(set["load_data"][0]["notes"].is_null());

    const Json insert = p.toInsertInput();
    EXPECT_EQ(insert.begin().key(), "player_id");
    EXPECT_EQ(insert["baseline_distance_m"], 6000.0);
    // The 14 update columns plus player_id and baseline_distance_m.
    EXPECT_EQ(insert.size(), 16u);
    EXPECT_FALSE(insert.contains("id"));
    EXPECT_FALSE(insert.contains("created_at"));
}

TEST(ReturnToPlayProgressionTest, DateOnlyTextUsesTheTimesOwnCalendarDate) {
    // 23:30 in Los Angeles is already 07:30 UTC on the 8th, so this catches a conversion to UTC
    // before the date is taken.
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo"}) {
        test::ScopedTimeZone tz(zone);
        EXPECT_EQ(dateOnlyText(DateTime::local(2025, 3, 7, 23, 30)), QStringLiteral("2025-03-07")) << zone;
    }
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(dateOnlyText(DateTime::utc(987, 1, 2)), QStringLiteral("0987-01-02"));
}

TEST(ReturnToPlayProgressionTest, CreateStartsAnUnsavedPlanNow) {
    FixedClock clock(DateTime::utc(2025, 5, 1, 12));
    const auto p = ReturnToPlayProgression::create({.playerId = QStringLiteral("p1"), .playerName = QStringLiteral("Sam"),
                                                    .injuryType = QStringLiteral("Ankle"),
                                                    .injuryDescription = QStringLiteral("Sprain")},
                                                   clock);
    EXPECT_TRUE(p.id.isEmpty());
    // The fixed clock gives UTC, while the plan holds local time. The three start dates must
    // agree, as they come from one moment.
    EXPECT_EQ(p.injuryDate, clock.now().toLocal());
    EXPECT_EQ(p.stageStartDate, p.injuryDate);
    EXPECT_EQ(p.createdAt, p.injuryDate);
    EXPECT_EQ(p.currentStage, RTPStage::injured);
    EXPECT_TRUE(p.isActive);
    EXPECT_TRUE(p.stageHistory.empty() && p.notes.empty() && p.loadData.empty());
    const Json insert = p.toInsertInput();
    // Unset values are sent as explicit nulls, not left out of the input.
    EXPECT_TRUE(insert["baseline_distance_m"].is_null());
    EXPECT_TRUE(insert["expected_return_date"].is_null());
    EXPECT_EQ(insert["medical_clearance"], false);
}

TEST(ReturnToPlayProgressionTest, StageProgressionThroughCopyWithKeepsIdentity) {
    FixedClock clock(DateTime::utc(2025, 3, 25, 12));
    // The plan is at fullTraining, which has a following stage, so the result of nextRTPStage can
    // be dereferenced without a check.
    const auto plan = ReturnToPlayProgression::fromRow(planRow());
    // Forward: close the current stage in the history and move one step on.
    const RTPStage next = *nextRTPStage(plan.currentStage);
    // Days are whole elapsed days: from 20 March 08:00 UTC to 25 March 12:00 UTC is 5 days and 4
    // hours, which counts as 5.
    RTPStageHistory closed{.stage = plan.currentStage, .startDate = plan.stageStartDate,
                           .endDate = clock.now().toLocal(),
                           .daysInStage = clock.now().difference(plan.stageStartDate).inDays(),
                           .notes = QStringLiteral("Good week"), .successful = true};
    // The patch replaces the whole list, so the earlier periods must be copied before the closed
    // one is added.
    auto history = plan.stageHistory;
    history.push_back(closed);
    // Stage, percent, history and start date are separate fields of the patch and have to be
    // passed together for the moved plan to be consistent.
    const auto moved = plan.copyWith({.currentStage = next, .progressPercent = rtpStageProgressPercent(next),
                                      .stageHistory = history, .stageStartDate = clock.now().toLocal()});
    EXPECT_EQ(moved.currentStage, RTPStage::returnToPlay);
    EXPECT_DOUBLE_EQ(moved.progressPercent, 90);
    ASSERT_EQ(moved.stageHistory.size(), 2u);
    EXPECT_EQ(moved.stageHistory[1].daysInStage, 5);
    EXPECT_EQ(moved.id, plan.id);
    EXPECT_EQ(moved.playerId, plan.playerId);
    EXPECT_EQ(moved.baselineDistanceM, plan.baselineDistanceM);
    EXPECT_EQ(moved.createdAt, plan.createdAt);
    EXPECT_EQ(plan.stageHistory.size(), 1u); // the old value is untouched

    // Reading the saved row back derives the percent from the stage.
    Json row = planRow();
    const Json set = moved.toUpdateSet();
    // Laying the update set over the old row imitates a save: id, player_id and created_at are not
    // in the set and keep their values. The percent is not in it either, so the 90 below can only
    // come from the stage.
    for (const auto& [k, v] : set.items()) row[k] = v;
    const auto reread = ReturnToPlayProgression::fromRow(row);
    EXPECT_EQ(reread.currentStage, RTPStage::returnToPlay);
    EXPECT_DOUBLE_EQ(reread.progressPercent, 90);
    EXPECT_EQ(reread.stageHistory.size(), 2u);

    // copyWith cannot clear a field.
    EXPECT_EQ(moved.copyWith({}).baselineDistanceM, 6000.0);
}

TEST(RTPNoteTest, CreateAndRoundTrip) {
    // The extra 999 microseconds show that the id cuts down to whole milliseconds: rounding up
    // would make it end in 902 instead of 901.
    FixedClock clock(DateTime::fromMillisecondsSinceEpoch(1712345678901, true).add(Duration::fromMicroseconds(999)));
    const auto n = RTPNote::create({.authorId = QStringLiteral("c1"), .authorName = QStringLiteral("Coach"),
                                    .note = QStringLiteral("Jogging"), .relatedStage = RTPStage::rest},
                                   clock);
    EXPECT_EQ(n.id, QStringLiteral("note_1712345678901"));
    EXPECT_FALSE(n.date.isUtc());
    const Json j = n.toJson();
    EXPECT_EQ(j["related_stage"], "rest");
    const auto back = RTPNote::fromJson(j);
    EXPECT_EQ(back.relatedStage, RTPStage::rest);
    // The date must come through its text form equal to the original, so the text may not lose
    // precision that the comparison sees.
    EXPECT_EQ(back.date, n.date);

    Json unknown = j;
    unknown["related_stage"] = "later";
    // Unknown text still means that a stage was given, so the result is injured and not empty.
    EXPECT_EQ(RTPNote::fromJson(unknown).relatedStage, RTPStage::injured);
}
