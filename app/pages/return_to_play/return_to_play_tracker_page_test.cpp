// The return-to-play tracker over the local backend: its states, the sections of a plan, the
// six actions through their sheets, and saves that fail, overlap or outlive the page.
#include "app/pages/return_to_play/return_to_play_tracker_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_status_view.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/return_to_play/rtp_status_components.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/return_to_play/sheets/rtp_clearance_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_load_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_note_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_start_sheet.h"
#include "app/providers/player_performance/player_load_test_support.h"
#include "app/providers/player_performance/rtp_tracker_provider.h"
#include "app/services/return_to_play_service.h"
#include "app/models/record_test_support.h"
#include "platform/testing/run_task.h"
#include "platform/testing/widget_actions.h"

#include <QTest>

namespace kv {
namespace {

using Shown = ReturnToPlayTrackerPage::Shown;

// Runs the real page against the local backend under a signed-in user. A test usually stores a row
// with insertPlan, calls open, acts through a sheet or directly through act, then checks three
// places: the widgets, the provider's plan and, where storage matters, a fresh read by the
// service. The page, window and player id are shared by the helpers, so a test that changes player
// must update playerId before it calls plan or insertPlan.
class TrackerPageTest : public test::PlayerLoadBackendTest {
protected:
    void SetUp() override {
        // The base goes first, since the container and the backend session used below come from
        // it.
        PlayerLoadBackendTest::SetUp();
        signInHolder(devserver::test::coachA);
        window = std::make_unique<test::Window>();
        window->column->setContentsMargins(0, 0, 0, 0);
        playerId = player("Lucas");
    }
    void TearDown() override {
        // Teardown runs from the inside out: the open sheet, then the window with the page in it,
        // then the base. The page holds the container by reference, so it has to be gone before
        // the base tears down.
        if (RtpSheetFrame* s = sheet()) closeRouteOf(s);
        QTest::qWait(50);
        page = nullptr;
        window.reset();
        PlayerLoadBackendTest::TearDown();
    }
    // Adding the page to the column makes the window its owner. The wait ends on whichever state
    // follows loading, so callers check for themselves that it is the empty, error or plan state
    // they need.
    ReturnToPlayTrackerPage* open(const std::string& id) {
        page = new ReturnToPlayTrackerPage(*c, q(id), QStringLiteral("Lucas Turner"));
        window->column->addWidget(page, 1);
        page->show();
        EXPECT_TRUE(test::waitUntil([&] { return page->shown() != Shown::loading; }, 30000));
        QCoreApplication::processEvents();
        return page;
    }
    // A sheet that is closing can still be visible, so its route is checked as well. Without that,
    // waitSheet could hand out the previous sheet and confirmSheet would wait for longer than the
    // close itself.
    RtpSheetFrame* sheet() const {
        if (!window) return nullptr;
        for (auto* s : window->get()->findChildren<RtpSheetFrame*>()) {
            const OverlayRoute* r = OverlayRoute::of(s);
            if (s->isVisible() && r && !r->isClosed()) return s;
        }
        return nullptr;
    }
    template <typename S>
    S* waitSheet() {
        S* s = nullptr;
        // The cast fails while no sheet, or one of another type, is open, so the wait goes on
        // until the expected type appears. On a timeout the test is marked as failed but runs on,
        // and the result is null.
        EXPECT_TRUE(test::waitUntil([&] { return (s = qobject_cast<S*>(sheet())) != nullptr; }));
        QTest::qWait(280);
        return s;
    }
    // Presses the sheet's confirm and waits until it has closed.
    void confirmSheet(RtpSheetFrame* s) {
        // A failed ASSERT leaves this helper only, not the test that called it, so the caller's
        // next lines still run.
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s->confirmButton(), Qt::LeftButton, {}, s->confirmButton()->rect().center());
        // Callers read the snackbar and the plan straight after this without waiting again. They
        // depend on the save being finished by the time the sheet has closed.
        EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 30000));
        QCoreApplication::processEvents();
    }
    template <typename W = QWidget>
    W* find(const char* name) const {
        // The body is rebuilt on each change; the one replaced is hidden until it goes.
        const QList<W*> all = page->findChildren<W*>(QString::fromLatin1(name));
        for (W* w : all)
            if (w->isVisibleTo(page)) return w;
        // With no visible match the first hidden one is returned, which lets a test check that a
        // widget exists but is hidden. A non-null result therefore doesn't prove that the widget
        // can be seen; count does.
        return all.isEmpty() ? nullptr : all.front();
    }
    template <typename W = QWidget>
    int count(const char* name) const {
        int n = 0;
        for (W* w : page->findChildren<W*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(page)) ++n;
        return n;
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        test::click(w);
        QCoreApplication::processEvents();
    }
    // A missing label reads as "(none)", so a comparison fails with a readable message instead of
    // a null access.
    QString text(const char* name) const {
        auto* l = find<KvLabel>(name);
        return l ? l->text() : QStringLiteral("(none)");
    }
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }
    // Reads the provider's state for playerId, not the id passed to open. Copy whatever must be
    // compared across a save, because the state changes with it.
    const std::optional<ReturnToPlayProgression>& plan() const { return c->read(rtpTrackerProvider(q(playerId))).plan; }
    std::string insertPlan(Json extra) {
        Json row = {{"player_id", playerId}, {"injury_type", "Ankle sprain"}, {"injury_description", "Rolled ankle"},
                    {"injury_date", "2025-01-10"}, {"current_stage", "partialTraining"},
                    {"stage_started_at", "2025-02-01T10:00:00Z"}, {"stage_history", Json::array()},
                    {"notes", Json::array()}, {"load_data", Json::array()}, {"is_active", true}};
        // Fields in extra replace the defaults of the same name, so insertPlan({}) gives an active
        // plan in partial training without clearance, notes, loads or history.
        for (auto& [k, v] : extra.items()) row[k] = v;
        return insertId("return_to_play", row);
    }
    // Runs one action's save as a sheet's confirm would.
    QCoro::Task<void> act(ReturnToPlayTrackerPage::Action action, const char* text, double load = 0) {
        // The page is passed as a QPointer, which turns null if the page is deleted while the save
        // is still running. The second text and the date stay unset.
        return ReturnToPlayTrackerPage::confirm(QPointer<ReturnToPlayTrackerPage>(page), action, QString::fromLatin1(text), {},
                                                std::nullopt, load);
    }

    std::unique_ptr<test::Window> window;
    ReturnToPlayTrackerPage* page = nullptr;
    std::string playerId;
};

TEST_F(TrackerPageTest, StartClearProgressAndAnnotateThroughTheSheets) {
    open(playerId);
    ASSERT_EQ(page->shown(), Shown::empty);
    auto* empty = qobject_cast<KvStatusView*>(page->body());
    ASSERT_NE(empty, nullptr);
    click(empty->actionButton());
    auto* start = waitSheet<RTPStartSheet>();
    ASSERT_NE(start, nullptr);
    start->typeField()->setText(QStringLiteral("Ankle Sprain"));
    start->descriptionField()->setText(QStringLiteral("Rolled in a tackle"));
    confirmSheet(start);
    ASSERT_EQ(page->shown(), Shown::plan);
    EXPECT_EQ(snack(), QStringLiteral("RTP progression started"));
    // The braces pass a null name, and findChildren then matches on the type alone. This suits
    // widgets that occur once on the page.
    EXPECT_EQ(find<RTPProgressIndicator>({})->progressText(), QStringLiteral("0%"));
    EXPECT_EQ(text("rtpStageName"), QStringLiteral("Injured"));
    EXPECT_EQ(text("rtpDaysSinceInjury"), QStringLiteral("0 days"));
    EXPECT_EQ(count("rtpExpectedReturn"), 0);
    EXPECT_EQ(count("rtpHistorySection"), 0);
    // Without clearance the progress button is present but inactive. An inactive plan has no such
    // button at all, as InactivePlanIsReadOnly checks.
    EXPECT_FALSE(find<RTPStageCard>({})->progressButton()->isActive());
    // Relies on find falling back to a hidden widget: the app bar's start button still exists
    // while a plan is active, but isn't shown.
    EXPECT_FALSE(find("rtpAppBarStart")->isVisibleTo(page->parentWidget()));

    click(find("rtpGrantClearance"));
    auto* clearance = waitSheet<RTPClearanceSheet>();
    clearance->notesField()->setText(QStringLiteral("Cleared by physio"));
    confirmSheet(clearance);
    EXPECT_EQ(snack(), QStringLiteral("Medical clearance granted"));
    EXPECT_EQ(text("rtpMedicalNotes"), QStringLiteral("Cleared by physio"));
    ASSERT_TRUE(find<RTPStageCard>({})->progressButton()->isActive());

    click(find<RTPStageCard>({})->progressButton());
    auto* progress = waitSheet<RTPProgressSheet>();
    progress->notesField()->setText(QStringLiteral("Pain free"));
    confirmSheet(progress);
    EXPECT_EQ(snack(), QStringLiteral("Progressed to next stage"));
    EXPECT_EQ(text("rtpStageName"), QStringLiteral("Complete Rest"));
    // A move resets the clearance.
    EXPECT_EQ(count("rtpGrantClearance"), 1);
    EXPECT_FALSE(find<RTPStageCard>({})->progressButton()->isActive());
    EXPECT_EQ(count("rtpHistorySection"), 1);

    click(find("rtpQuickNote"));
    auto* note = waitSheet<RTPNoteSheet>();
    note->noteField()->setText(QStringLiteral("Walking well"));
    confirmSheet(note);
    EXPECT_EQ(snack(), QStringLiteral("Note added"));
    EXPECT_EQ(text("rtpNoteText"), QStringLiteral("Walking well"));

    click(find("rtpAddLoadEmpty"));
    auto* load = waitSheet<RTPLoadSheet>();
    load->distanceField()->setText(QStringLiteral("1200"));
    confirmSheet(load);
    EXPECT_EQ(snack(), QStringLiteral("Load data added"));
    EXPECT_EQ(count("rtpLoadRow"), 1);

    // What the page shows is what the backend stored.
    const auto stored = test::runTask(ReturnToPlayService(ClientSource(&svc::signedInClient)).getProgression(q(playerId)), 30000);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentStage, RTPStage::rest);
    // Compared with the page's own count rather than a fixed number, so the check is that page and
    // backend agree.
    EXPECT_EQ(stored->notes.size(), plan()->notes.size());
    EXPECT_EQ(stored->loadData.size(), 1u);
}

TEST_F(TrackerPageTest, CountsAndViewAll) {
    struct Case {
        int notes, loads;
        int noteCards, loadRows;
        const char* notesAll;
        const char* loadsAll;
    };
    // The first case sits exactly on the caps of 3 notes and 5 loads, where no button is offered.
    // The second is one over each: still 3 cards and 5 rows, but now with buttons that give the
    // full totals of 4 and 6.
    const Case cases[] = {{3, 5, 3, 5, nullptr, nullptr}, {4, 6, 3, 5, "View all 4 notes", "View all 6 entries"}};
    for (const Case& k : cases) {
        Json notes = Json::array(), loads = Json::array();
        // The day is built as "0" plus i + 1, which gives a valid date only while i is at most 8.
        for (int i = 0; i < k.notes; ++i)
            notes.push_back({{"id", std::to_string(i)}, {"date", "2025-02-0" + std::to_string(i + 1) + "T10:00:00Z"},
                             {"note", "n" + std::to_string(i)}, {"author_id", ""}, {"author_name", "Coach"}});
        for (int i = 0; i < k.loads; ++i) {
            Json e = {{"date", "2025-02-0" + std::to_string(i + 1) + "T10:00:00Z"}, {"load", 1500.4 + i}, {"stage", "partialTraining"}, {"session_type", "Training"}};
            // Only the first entry has a target, so that both forms of the load text are covered.
            if (i == 0) e["target_load"] = 2000.0, e["target_met"] = false;
            loads.push_back(e);
        }
        c->invalidate(rtpTrackerProvider(q(playerId)));
        insertPlan({{"notes", notes}, {"load_data", loads}});
        if (page) {
            page->deleteLater();
            QCoreApplication::processEvents();
        }
        open(playerId);
        ASSERT_EQ(page->shown(), Shown::plan);
        EXPECT_EQ(count("rtpNoteCard"), k.noteCards);
        EXPECT_EQ(count("rtpLoadRow"), k.loadRows);
        // Newest note first.
        EXPECT_EQ(text("rtpNoteText"), QStringLiteral("n%1").arg(k.notes - 1));
        auto* notesAll = find<KvButton>("rtpNotesViewAll");
        auto* loadsAll = find<KvButton>("rtpLoadViewAll");
        EXPECT_EQ(notesAll ? notesAll->label().toStdString() : std::string(), k.notesAll ? k.notesAll : "");
        EXPECT_EQ(loadsAll ? loadsAll->label().toStdString() : std::string(), k.loadsAll ? k.loadsAll : "");
        // Load rows start with the oldest entry, unlike the notes. Entry 0 has load 1500.4 and a
        // target, and shows as 1500m; entry 1 has 1501.4 and no target, and keeps its decimal.
        const QList<KvLabel*> texts = page->findChildren<KvLabel*>(QStringLiteral("rtpLoadText"));
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.front()->text(), QStringLiteral("1500m / 2000m target"));
        EXPECT_EQ(texts.at(1)->text(), QStringLiteral("1501.4m (no target)"));
        // Each row shown is expected to carry the missed mark, including those stored without a
        // target.
        EXPECT_EQ(count("rtpTargetMissed"), k.loadRows);
        // View all lists every entry in place.
        if (notesAll) {
            click(notesAll);
            EXPECT_EQ(count("rtpNoteCard"), k.notes);
            // Looked up again because the click on the notes button rebuilt the body, so loadsAll
            // points into the one that was replaced.
            click(find<KvButton>("rtpLoadViewAll"));
            EXPECT_EQ(count("rtpLoadRow"), k.loads);
        }
    }
}

TEST_F(TrackerPageTest, InactivePlanIsReadOnly) {
    insertPlan({{"current_stage", "monitoring"}, {"is_active", false}, {"completed_at", "2025-03-01T10:00:00Z"},
                {"medical_clearance", true}, {"medical_notes", "Fit"}});
    open(playerId);
    ASSERT_EQ(page->shown(), Shown::plan);
    // The plan has no load entries, yet even the empty section's add button must be absent once
    // the plan is inactive.
    for (const char* id : {"rtpGrantClearance", "rtpQuickActions", "rtpNoteHeaderAdd", "rtpAddLoadEmpty"}) EXPECT_EQ(count(id), 0) << id;
    EXPECT_EQ(find<RTPStageCard>({})->progressButton(), nullptr);
    EXPECT_EQ(text("rtpMedicalNotes"), QStringLiteral("Fit"));
    // With the plan finished, the app bar offers a new start.
    EXPECT_TRUE(find("rtpAppBarStart")->isVisibleTo(window->get()));
}

TEST_F(TrackerPageTest, SavesQueueFailKeepThePlanAndNamesTheAuthor) {
    insertPlan({});
    open(playerId);
    ASSERT_TRUE(plan());
    // Two saves started together: the second applies to what the first stored.
    QCoro::Task<void> first = act(ReturnToPlayTrackerPage::Action::note, "first");
    // A QCoro task starts running when it is called, so both saves are under way before either is
    // awaited. If the second worked from the plan as it was before the first, one note would be
    // lost.
    QCoro::Task<void> second = act(ReturnToPlayTrackerPage::Action::note, "second");
    test::runTask(std::move(first), 30000);
    test::runTask(std::move(second), 30000);
    ASSERT_EQ(plan()->notes.size(), 2u);
    EXPECT_EQ(plan()->notes[0].note, QStringLiteral("first"));
    EXPECT_EQ(plan()->notes[1].note, QStringLiteral("second"));
    EXPECT_EQ(plan()->notes[1].authorId, q(devserver::test::coachA));

    // Without a user the author is empty.
    c->notifier(userStateProvider).set(std::nullopt);
    // Only the user in the provider was cleared. The backend session is still signed in, so the
    // save succeeds with empty author fields.
    test::runTask(act(ReturnToPlayTrackerPage::Action::note, "anonymous"), 30000);
    ASSERT_EQ(plan()->notes.size(), 3u);
    EXPECT_EQ(plan()->notes[2].authorName, QString());
    EXPECT_EQ(plan()->notes[2].authorId, QString());

    // A refused save keeps the plan.
    const ReturnToPlayProgression before = *plan();
    signOut();
    // Here the session itself is gone, so the backend refuses the save. The plan must then equal
    // the copy taken before, and the user must see the error.
    test::runTask(act(ReturnToPlayTrackerPage::Action::load, "Training", 900), 30000);
    EXPECT_EQ(snack(), QStringLiteral("Couldn't save that. Please try again."));
    EXPECT_EQ(plan()->toString(), before.toString());
    signInAs(devserver::test::coachA);

    // A save that ends after the page has closed is stored, but tells the page nothing.
    QCoro::Task<void> late = act(ReturnToPlayTrackerPage::Action::note, "late");
    // The save has already started, so deleting the page now leaves it to finish with a null page
    // pointer.
    delete page;
    page = nullptr;
    test::runTask(std::move(late), 30000);
    // The message is still the one from the refused save, which shows that the late save put up no
    // "Note added".
    EXPECT_EQ(snack(), QStringLiteral("Couldn't save that. Please try again."));
    const auto stored = test::runTask(ReturnToPlayService(ClientSource(&svc::signedInClient)).getProgression(q(playerId)), 30000);
    // The four are "first", "second", "anonymous" and "late"; the refused load added nothing.
    EXPECT_EQ(stored->notes.size(), 4u);
}

TEST_F(TrackerPageTest, RegressIsOfferedOnlyPastTheFirstStage) {
    const struct {
        const char* stage;
        bool regress;
    } cases[] = {{"injured", false}, {"rest", true}, {"returnToPlay", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stage);
        // Each case gets its own player, so no plan from an earlier case can be the one shown.
        playerId = player(k.stage);
        insertPlan({{"current_stage", k.stage}});
        open(playerId);
        ASSERT_EQ(page->shown(), Shown::plan);
        EXPECT_NE(find<RTPStageCard>({})->progressButton(), nullptr);
        EXPECT_EQ(find<RTPStageCard>({})->regressButton() != nullptr, k.regress);
        delete page;
        page = nullptr;
    }
}

TEST_F(TrackerPageTest, TheNoteSheetNamesTheSignedInUserAsTheStoredNoteDoes) {
    UserModel me = *c->read(userStateProvider);
    me.name = QStringLiteral("Ada");
    me.surname = QStringLiteral("Moss");
    // Set before the page opens, so the sheet's attribution and the stored author both come from
    // this name.
    c->notifier(userStateProvider).set(me);
    const QString name = QStringLiteral("Ada Moss");
    insertPlan({});
    open(playerId);
    click(find("rtpQuickNote"));
    auto* note = waitSheet<RTPNoteSheet>();
    ASSERT_NE(note, nullptr);
    // Only the part up to the bullet is compared; the text after it is left open.
    EXPECT_TRUE(note->shownAttribution().startsWith(name + QStringLiteral(" • "))) << note->shownAttribution().toStdString();
    note->noteField()->setText(QStringLiteral("Jogging"));
    confirmSheet(note);
    ASSERT_EQ(plan()->notes.size(), 1u);
    EXPECT_EQ(plan()->notes[0].authorName, name);
    EXPECT_EQ(text("rtpNoteAuthor"), name);
}

TEST_F(TrackerPageTest, ALoadEntryIsRemovedAfterTheQuestion) {
    insertPlan({});
    open(playerId);
    test::runTask(act(ReturnToPlayTrackerPage::Action::load, "Training", 900), 30000);
    test::runTask(act(ReturnToPlayTrackerPage::Action::load, "Match", 1500), 30000);
    ASSERT_EQ(count("rtpLoadRow"), 2);
    // Finds the dialog by name and also requires it to be visible, since the test asks the
    // question twice in the same window.
    const auto question = [&] {
        KvDialog* d = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (d = window->get()->findChild<KvDialog*>(QStringLiteral("confirmRemoveLoad"))) && d->isVisible(); }));
        return d;
    };
    // CANCEL keeps it; REMOVE takes out that entry only, in the backend too.
    click(find("rtpLoadRemove"));
    KvDialog* d = question();
    ASSERT_NE(d, nullptr);
    click(d->secondaryButton());
    // Gives the cancelled dialog time to go, so that the next question() doesn't pick it up again.
    QTest::qWait(50);
    EXPECT_EQ(plan()->loadData.size(), 2u);
    // Copied before the removal. The click takes the first visible row, the 900 entry, so the 1500
    // entry at index 1 is the one that must remain, then at index 0.
    const RTPLoadData kept = plan()->loadData[1];
    click(find("rtpLoadRemove"));
    d = question();
    ASSERT_NE(d, nullptr);
    click(d->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Load entry removed"); }, 30000));
    // The rows are drawn again from the stored plan.
    EXPECT_TRUE(test::waitUntil([&] { return count("rtpLoadRow") == 1; }, 30000)) << count("rtpLoadRow");
    const auto stored = test::runTask(ReturnToPlayService(ClientSource(&svc::signedInClient)).getProgression(q(playerId)), 30000);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->loadData.size(), 1u);
    EXPECT_EQ(stored->loadData[0].toJson(), kept.toJson());

    // An entry the plan no longer holds is refused and the plan stays.
    RTPLoadData gone = kept;
    gone.load = 1;
    // Calls the notifier directly, without the dialog. The changed load of 1 makes the entry
    // differ from the one left, so nothing matches and the outcome carries a failure.
    const RtpTrackerNotifier::Outcome outcome = test::runTask(c->notifier(rtpTrackerProvider(q(playerId))).removeLoadData(gone), 30000);
    EXPECT_TRUE(outcome.failure);
    EXPECT_EQ(plan()->loadData.size(), 1u);
}

TEST_F(TrackerPageTest, Snapshots) {
    // The stored times are in UTC; a fixed zone keeps the dates in the pictures from depending on
    // the machine's own.
    test::ScopedTimeZone zone("UTC");
    open(playerId);
    window->snapshotBothSizes(QStringLiteral("rtp_tracker_empty"));
    delete page;
    // An id that isn't a UUID makes the load fail, which brings up the error state while the
    // backend is running. The deleted page's pointer is stale until open sets it again, so nothing
    // may use page in between.
    open("not-a-uuid");
    EXPECT_EQ(page->shown(), Shown::error);
    window->snapshotBothSizes(QStringLiteral("rtp_tracker_error"));
    delete page;
    // Fills every section so that the picture covers them all: clearance with notes, one finished
    // stage of 4 days from 10 to 14 January, one note, and one load that met its target.
    insertPlan({{"medical_clearance", true}, {"medical_clearance_date", "2025-02-03T09:00:00Z"}, {"medical_notes", "Cleared by physio"},
                {"stage_history", Json::array({{{"stage", "injured"}, {"start_date", "2025-01-10T10:00:00Z"}, {"end_date", "2025-01-14T10:00:00Z"},
                                                 {"days_in_stage", 4}, {"notes", "Rested"}, {"successful", true}}})},
                {"notes", Json::array({{{"id", "1"}, {"date", "2025-02-02T10:00:00Z"}, {"note", "Jogging without pain"},
                                        {"author_id", ""}, {"author_name", "Alice Coach"}, {"related_stage", "partialTraining"}}})},
                {"load_data", Json::array({{{"date", "2025-02-02T10:00:00Z"}, {"load", 2400.0}, {"stage", "partialTraining"}, {"target_load", 2500.0},
                                            {"session_type", "Training"}, {"target_met", true}}})}});
    open(playerId);
    ASSERT_EQ(page->shown(), Shown::plan);
    window->snapshotBothSizes(QStringLiteral("rtp_tracker_plan"));
}

} // namespace
} // namespace kv
