// The return-to-play status components, stage by stage, on a themed window.
#include "app/components/return_to_play/rtp_status_components.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Builds a plan and then overrides its stage, clearance and percent. The percent comes from the
// same stage, so the two cannot disagree.
ReturnToPlayProgression rtpPlan(RTPStage stage, bool cleared = false) {
    ReturnToPlayProgression p = ReturnToPlayProgression::create({.playerId = QStringLiteral("p1"), .playerName = QStringLiteral("Sam Reid"),
                                                                 .injuryType = QStringLiteral("ACL Tear"),
                                                                 .injuryDescription = QStringLiteral("Left knee")});
    return p.copyWith({.currentStage = stage, .medicalClearance = cleared, .progressPercent = rtpStageProgressPercent(stage)});
}

QString labelText(QWidget* root, const char* name) {
    auto* l = root->findChild<KvLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// The filled segments follow the stage's place in the sequence and not its percent: injured stands
// at 0% yet fills one segment, and monitoring fills seven.
TEST(RtpComponentsTest, ProgressFollowsTheStage) {
    const struct {
        RTPStage stage;
        const char* text;
        KvColor color;
        int segments;
    } cases[] = {
        {RTPStage::injured, "0%", KvColor::amber, 1},           {RTPStage::rest, "10%", KvColor::amber, 2},
        {RTPStage::activeRecovery, "30%", KvColor::amber, 3},   {RTPStage::partialTraining, "50%", KvColor::amber, 4},
        {RTPStage::fullTraining, "75%", KvColor::green, 5},     {RTPStage::returnToPlay, "90%", KvColor::green, 6},
        {RTPStage::monitoring, "100%", KvColor::accent, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RTPProgressIndicator indicator(rtpPlan(c.stage));
        EXPECT_EQ(indicator.progressText(), c.text);
        EXPECT_EQ(labelText(&indicator, "rtpProgressPercent"), c.text);
        EXPECT_EQ(indicator.progressColor(), c.color);
        EXPECT_EQ(indicator.filledSegments(), c.segments);
        // The bar takes a share of 1, so 75 percent must give 0.75.
        EXPECT_DOUBLE_EQ(indicator.barFraction(), rtpStageProgressPercent(c.stage) / 100);
    }
    // Values next to the thresholds: 74.9 is not yet green, 99.9 not yet the accent, and a percent
    // above 100 keeps the accent.
    EXPECT_EQ(rtpProgressColor(74.9), KvColor::amber);
    EXPECT_EQ(rtpProgressColor(99.9), KvColor::green);
    EXPECT_EQ(rtpProgressColor(120), KvColor::accent);
}

// The badge and the card must agree on a stage's colour. This scale differs from the progress
// colour: return to play is the accent here, while its 90% is green in the progress test.
TEST(RtpComponentsTest, StageColourAndBadge) {
    const struct {
        RTPStage stage;
        KvColor color;
        const char* badge;
    } cases[] = {
        {RTPStage::injured, KvColor::red, "RTP: Injured"},
        {RTPStage::rest, KvColor::red, "RTP: Complete Rest"},
        {RTPStage::activeRecovery, KvColor::amber, "RTP: Active Recovery"},
        {RTPStage::partialTraining, KvColor::amber, "RTP: Partial Training"},
        {RTPStage::fullTraining, KvColor::green, "RTP: Full Training"},
        {RTPStage::returnToPlay, KvColor::accent, "RTP: Return to Play"},
        {RTPStage::monitoring, KvColor::accent, "RTP: Post-Return Monitoring"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        RTPStatusBadge badge(rtpPlan(c.stage));
        EXPECT_EQ(badge.text(), c.badge);
        EXPECT_EQ(badge.stageColor(), c.color);
        EXPECT_EQ(RTPStageCard(rtpPlan(c.stage)).stageColor(), c.color);
    }
}

// Clearance decides whether the progress button is active. The regress button needs no clearance,
// and a card built without callbacks has neither button.
TEST(RtpComponentsTest, StageCardButtonsFollowClearanceAndCallbacks) {
    int progressed = 0, regressed = 0;
    const auto onProgress = [&] { ++progressed; };
    const auto onRegress = [&] { ++regressed; };
    {
        RTPStageCard card(rtpPlan(RTPStage::partialTraining, false), onProgress, onRegress);
        ASSERT_NE(card.progressButton(), nullptr);
        ASSERT_NE(card.regressButton(), nullptr);
        EXPECT_FALSE(card.progressButton()->isActive());
        EXPECT_EQ(card.clearanceBox(), nullptr);
        // Activating the inactive button must not reach its callback, so progressed stays 0 while
        // regressed counts to 1.
        card.progressButton()->activate();
        card.regressButton()->activate();
        EXPECT_EQ(progressed, 0);
        EXPECT_EQ(regressed, 1);
        EXPECT_EQ(labelText(&card, "rtpStageName"), "Partial Training");
        EXPECT_EQ(labelText(&card, "rtpDuration"), "7-14 days");
        EXPECT_EQ(labelText(&card, "rtpTargetLoad"), "50% of normal");
        // contains() compares whole entries, so the captions below must keep their trailing
        // blanks, as in "Duration: ".
        const QStringList texts = test::visibleLabelTexts(&card);
        for (const char* t : {"Current Stage", "Duration: ", "Target Load: ", "Days in Stage: ", "Progression Criteria",
                              "Symptom-free during activity, strength restored, medical clearance"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
        EXPECT_FALSE(texts.contains("Medical Clearance Granted"));
    }
    {
        RTPStageCard card(rtpPlan(RTPStage::partialTraining, true), onProgress, onRegress);
        EXPECT_NE(card.clearanceBox(), nullptr);
        EXPECT_TRUE(test::visibleLabelTexts(&card).contains("Medical Clearance Granted"));
        EXPECT_TRUE(card.progressButton()->isActive());
        card.progressButton()->activate();
        // The counter is shared with the block above, where it stayed 0, so the 1 comes from this
        // press alone.
        EXPECT_EQ(progressed, 1);
    }
    // Clearance is granted here, so it alone does not bring the buttons up.
    RTPStageCard inactive(rtpPlan(RTPStage::monitoring, true));
    EXPECT_EQ(inactive.progressButton(), nullptr);
    EXPECT_EQ(inactive.regressButton(), nullptr);
    // Also rules out a button that is built as a child but not handed out by the two getters.
    EXPECT_TRUE(inactive.findChildren<RtpActionButton*>().isEmpty());
}

// Counts full days elapsed, not changes of date. From Mar 1 18:00 to Mar 2 17:59 is one minute
// short of a day, so 0; to Mar 13 9:00 it is 11 days and 15 hours, so 11. The unit stays "days"
// for 1 as well.
TEST(RtpComponentsTest, DaysInStageAreWholeDaysToNow) {
    const DateTime start = DateTime::local(2025, 3, 1, 18, 0);
    EXPECT_EQ(RTPStageCard::daysInStageText(start, DateTime::local(2025, 3, 2, 17, 59)), "0 days");
    EXPECT_EQ(RTPStageCard::daysInStageText(start, DateTime::local(2025, 3, 2, 18, 0)), "1 days");
    EXPECT_EQ(RTPStageCard::daysInStageText(start, DateTime::local(2025, 3, 13, 9, 0)), "11 days");
}

TEST(RtpComponentsTest, HistoryTiles) {
    // Builds a rest period that starts on Mar 3. The days argument sets both the stored count and
    // the end date, so 5 ends on Mar 8; with ended false there is no end date and only the count
    // is left.
    const auto entry = [](int64_t days, std::optional<QString> notes, bool ok, bool ended = true) {
        RTPStageHistory h;
        h.stage = RTPStage::rest;
        h.startDate = DateTime::local(2025, 3, 3, 10, 0);
        if (ended) h.endDate = DateTime::local(2025, 3, 3 + int(days), 11, 0);
        h.daysInStage = days;
        h.notes = std::move(notes);
        h.successful = ok;
        return h;
    };
    // In each row, box tells whether a notes box is expected and red whether it has the red tone.
    // Notes made only of blanks and line breaks give no box. The unsuccessful entry expects red
    // although blanks stand before its "Regressed:".
    const struct {
        const char* what;
        RTPStageHistory h;
        bool last;
        const char* period;
        bool box, red;
    } cases[] = {
        {"same day", entry(0, std::nullopt, true), false, "Mar 3 – Mar 3 · Same day", false, false},
        {"one day", entry(1, QStringLiteral("Went well"), true), false, "Mar 3 – Mar 4 · 1 day", true, false},
        {"regression after blanks", entry(5, QStringLiteral("  \n Regressed: Re-injury"), false), false, "Mar 3 – Mar 8 · 5 days", true, true},
        {"blank notes", entry(2, QStringLiteral(" \n "), true), true, "Mar 3 – Mar 5 · 2 days", false, false},
        {"open period", entry(3, std::nullopt, true, false), true, "Mar 3 – Present · 3 days", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RTPStageHistoryTile tile(c.h, c.last);
        EXPECT_EQ(labelText(&tile, "rtpHistoryStage"), "Complete Rest");
        EXPECT_EQ(labelText(&tile, "rtpHistoryPeriod"), c.period);
        EXPECT_EQ(tile.notesBox() != nullptr, c.box);
        if (tile.notesBox()) {
            // tone() is an optional, so red is wrapped in one for the comparison; a box without a
            // tone then simply compares as not red.
            EXPECT_EQ(tile.notesBox()->tone() == std::optional<KvColor>(KvColor::red), c.red);
        }
        // The connecting line is left out on the tile marked as last.
        EXPECT_EQ(tile.hasLine(), !c.last);
        EXPECT_EQ(tile.isSuccessful(), c.h.successful);
    }
}

// The width is set just above the natural one and then to half of it, so the scale must go from
// exactly 1 to about 0.5. The tolerance takes up the cut to whole pixels. The height must stay
// that of the unscaled text, so shrinking does not move the layout around it.
TEST(RtpComponentsTest, OneLineLabelScalesDownInsteadOfCutting) {
    test::Window w(600, 200);
    auto* label = w.add(new OneLineLabel(QStringLiteral("Progress to the next stage"), KvTheme::sans(14, 600)));
    label->setFixedWidth(int(label->naturalWidth()) + 4);
    // Lets pending layout and resize events run, so that scale() is read at the new width.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(label->scale(), 1.0);
    label->setFixedWidth(int(label->naturalWidth() / 2));
    QCoreApplication::processEvents();
    EXPECT_NEAR(label->scale(), 0.5, 0.02);
    EXPECT_EQ(label->height(), label->sizeHint().height());
}

// Renders the badge, progress, history tiles and card side by side for an early, a late and the
// final stage. The clock is fixed at Mar 12 and the stage start at Mar 4, both at 9:00, so the
// span between them is 8 days on each run and the pictures stay comparable.
TEST(RtpComponentsTest, Snapshots) {
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2025, 3, 12, 9, 0)));
    for (const RTPStage stage : {RTPStage::injured, RTPStage::fullTraining, RTPStage::monitoring}) {
        test::Window w(1400, 900);
        // Clearance is given at full training alone, so the pictures show the card both with and
        // without it.
        ReturnToPlayProgression plan = rtpPlan(stage, stage == RTPStage::fullTraining);
        plan = plan.copyWith({.stageStartDate = DateTime::local(2025, 3, 4, 9, 0)});
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        auto* left = new QVBoxLayout;
        left->addWidget(new RTPStatusBadge(plan), 0, Qt::AlignLeft);
        left->addWidget(new RTPProgressIndicator(plan));
        RTPStageHistory done;
        done.stage = RTPStage::injured;
        done.startDate = DateTime::local(2025, 3, 1, 9, 0);
        done.endDate = DateTime::local(2025, 3, 1, 15, 0);
        done.successful = true;
        done.notes = QStringLiteral("Assessed by the physio, cleared for rest");
        // Copies the first entry, so the start stays at Mar 1; the end on Mar 4 at the same hour
        // fits the 3 days set below.
        RTPStageHistory back = done;
        back.stage = RTPStage::activeRecovery;
        back.endDate = DateTime::local(2025, 3, 4, 9, 0);
        back.daysInStage = 3;
        back.successful = false;
        back.notes = QStringLiteral("Regressed: Increased swelling");
        left->addWidget(new RTPStageHistoryTile(done, false));
        left->addWidget(new RTPStageHistoryTile(back, true));
        left->addStretch(1);
        h->addLayout(left, 1);
        h->addWidget(new RTPStageCard(plan, [] {}, [] {}), 1, Qt::AlignTop);
        w.column->addWidget(row);
        row->show();
        w.finish();
        // Indexed by the stage's numeric value, so the names must stand in the order in which
        // RTPStage declares its stages, and a new stage needs an entry here.
        const char* names[] = {"injured", "rest", "active", "partial", "full_training", "rtp", "monitoring"};
        w.snapshotBothSizes(QStringLiteral("rtp_components_") + QString::fromLatin1(names[int(stage)]));
    }
    // The clock instance is shared by the whole process, so the fixed one is taken out again
    // before other tests run.
    Clock::setInstance(nullptr);
}

} // namespace
} // namespace kv
