// The session details toolbar's recalculation, segmentation and export flows over seeded rows,
// their raw recordings and their cached GPS points.
#include "app/pages/sessions/desktop/components/session_details_toolbar_test_support.h"

namespace kv {
namespace {

using namespace toolbar_test;

// ---- Recalculation and segmentation flows ---------------------------------------------------------

TEST(SessionRecalculationFlowHelpers, KeptRowsNamesSegmentsAndMessages) {
    // Sets only the three fields the filter looks at in these cases: a row's id, its full or drill
    // mark and its player.
    const auto row = [](const char* id, std::optional<QString> kind, std::optional<QString> player) {
        SessionDataModel r;
        r.id = QString::fromLatin1(id);
        r.full_or_drill = std::move(kind);
        r.player_id = std::move(player);
        return r;
    };
    // Row b goes because it is a drill and row c because it has no player. Row a stays although it
    // has no mark at all, so a missing mark counts as a full session. The input order is kept.
    const std::vector<SessionDataModel> kept = keptSessionRows(
        {row("a", std::nullopt, "p1"), row("b", "DRILL", "p1"), row("c", "FULL", std::nullopt), row("d", "FULL", "p2")});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "a");
    EXPECT_EQ(kept[1].id, "d");

    EXPECT_EQ(SessionRecalculationFlows::recalculatedText(1), "Recalculated metrics for 1 player");
    EXPECT_EQ(SessionRecalculationFlows::recalculatedText(3), "Recalculated metrics for 3 players");
    struct Kept {
        int recalculated;
        QStringList unchanged;
        QString text;
    };
    // With nothing recalculated the first sentence is left out altogether. Three names are written
    // in full; with five, the first three are named and the other 5 - 3 = 2 become "and 2 more".
    const std::vector<Kept> keptCases{
        {0, {"Ann"}, "Raw recording unavailable for Ann: metrics kept unchanged"},
        {1, {"Ann", "Ben"}, "Recalculated metrics for 1 player. Raw recording unavailable for Ann and Ben: metrics kept unchanged"},
        {2, {"Ann", "Ben", "Cara"}, "Recalculated metrics for 2 players. Raw recording unavailable for Ann, Ben and Cara: metrics kept unchanged"},
        {0, {"Ann", "Ben", "Cara", "Dee", "Eve"}, "Raw recording unavailable for Ann, Ben, Cara and 2 more: metrics kept unchanged"},
    };
    for (const Kept& k : keptCases)
        EXPECT_EQ(SessionRecalculationFlows::keptUnchangedText(k.recalculated, k.unchanged), k.text) << k.text.toStdString();

    SessionModel s;
    // A session without a segment list gives nullopt, not an empty list, so callers can tell the
    // two apart.
    EXPECT_EQ(SessionRecalculationFlows::segmentsForPlayer(s, "p1"), std::nullopt);
    const auto seg = [](std::optional<QString> player, double start) {
        SegmentModel m;
        m.player_id = std::move(player);
        m.start = start;
        return m;
    };
    // The start values serve as labels here. Segments 1 and 4 have no player and so are
    // session-wide, 3 and 5 belong to p1, and 2 belongs to p2. p3 owns none and therefore falls
    // back to 1 and 4.
    s.session_segments = std::vector<SegmentModel>{seg(std::nullopt, 1), seg("p2", 2), seg("p1", 3), seg(std::nullopt, 4), seg("p1", 5)};
    // His own copies when he has any (never beside the session-wide ones), else the session-wide.
    const std::pair<QString, std::vector<double>> players[] = {{"p1", {3, 5}}, {"p2", {2}}, {"p3", {1, 4}}};
    for (const auto& [player, expected] : players) {
        const auto mine = SessionRecalculationFlows::segmentsForPlayer(s, player);
        ASSERT_TRUE(mine);
        std::vector<double> starts;
        for (const SegmentModel& m : *mine) starts.push_back(*m.start);
        EXPECT_EQ(starts, expected) << player.toStdString();
    }
}

// One open toolbar runs through three states of the session: no rows, one row without a recording,
// then a second row with one. The rows add up, so the last result counts the earlier row too.
TEST_F(SessionDetailsToolbarTest, RecalculateMetricsReportsWhatTheServiceDid) {
    // The rows' recordings live in the backend's object storage.
    test::RawStoreSession cloud(*server);
    auto data = std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient), cloud.store);
    // Overridden before the toolbar opens, so the menu action uses the service that reads from
    // this test's object storage. The captured pointer makes the provider hand out that same
    // service.
    c->overrideWith(sessionDataServiceProvider, Provider<std::shared_ptr<SessionDataService>>([data](Ref&) { return data; }));
    open(loadSession());
    // No rows at all.
    toolbar->handleMenuAction("recalculate");
    ASSERT_TRUE(waitSnack("No GPS data found. Import GPS data first.")) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::info);
    EXPECT_TRUE(noRouteOpen());

    // A row without a recording: skipped, the service's message as an error.
    dataRow(playerA2, 10);
    // The row has ten cached points, yet this action still reports no GPS data: what counts here
    // is the raw recording.
    toolbar->handleMenuAction("recalculate");
    test::settle(1);
    // Held in a QPointer because the flow closes the dialog by itself, which may delete the
    // widget.
    QPointer<QWidget> progress = shown("recalculationProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->findChild<KvLabel*>()->text(), "Recalculating metrics...");
    ASSERT_TRUE(waitSnack("1 skipped (no GPS data)")) << snack().toStdString();
    // Nothing was updated, so the skip is reported as an error. Further down, one updated row
    // beside the same skipped one is enough for success.
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_TRUE(noRouteOpen());

    // A row with its recording is updated: success, and the rows reload.
    std::vector<GPSDataPoint> points;
    // Samples are 100 ms apart, so 300 of them cover 30 seconds. In every 50 samples the first 10
    // run at 7.0 and the other 40 at 3.0, which gives six one-second bursts.
    for (int i = 0; i < 300; ++i)
        points.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::utc(2026, 3, 3, 10).add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                                 .latitude = 51.5 + 1e-6 * i,
                                                 .longitude = -0.1,
                                                 .velocity = 3.0 + (i % 50 < 10 ? 4.0 : 0.0),
                                                 .distance = 0.4,
                                                 .gpsQuality = 95});
    // The upload goes to the same store the data service reads. The key it returns is then put in
    // the row's raw_data_url, which is the link from the row to its recording.
    SegmentProcessingService processing(cloud.store, data);
    const std::optional<QString> key = test::runTask(processing.uploadRawGpsData(points, tq(playerA1), tq(sessionA)));
    ASSERT_TRUE(key);
    dataRow(playerA1, 0, {{"raw_data_url", key->toStdString()}});
    int reloads = 0;
    // Counts the loading states of the session's rows; isLoading() adds 1 when true and 0
    // otherwise.
    ProviderSubscription watch = c->listen(sessionDataProvider(tq(sessionA)),
                                           [&](const AsyncValue<std::vector<SessionDataModel>>& v) { reloads += v.isLoading(); });
    test::settle(20, 10);
    // The first load has settled by now and must not be counted, so that exactly one reload can be
    // expected from the recalculation.
    reloads = 0;
    toolbar->handleMenuAction("recalculate");
    // The skipped row is still playerA2's from the step before.
    ASSERT_TRUE(waitSnack("1 record updated, 1 skipped (no GPS data)")) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::success);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(noRouteOpen());
    watch.close();
}

// Opens the progress dialog directly, without a recalculation behind it, once in its large form
// without a text and once in its small form with one.
TEST_F(SessionDetailsToolbarTest, TheProgressDialogStaysUntilItsFlowClosesIt) {
    open(loadSession());
    for (const bool small : {false, true}) {
        QPointer<OverlayRoute> route =
            SessionRecalculationFlows::showProgress(toolbar, small ? QStringLiteral("RECALCULATING METRICS...") : QString(), small);
        test::settle(4);
        // Neither a click outside nor Escape closes it.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(route, Qt::Key_Escape);
        test::settle(2);
        // A closed route may already be deleted or may still exist and be marked closed, so both
        // are checked.
        ASSERT_TRUE(route && !route->isClosed());
        snapshots(small ? QStringLiteral("session_toolbar_recalculating_thresholds") : QStringLiteral("session_toolbar_loading_points"),
                  route->content());
        route->closeWith();
        // Waits for the first form to be gone, so that the second round starts with no route open.
        ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
    }
}

// The recalculation is started and the toolbar hidden while the flow is still waiting. The flow
// must then close its own progress and stay silent.
TEST_F(SessionDetailsToolbarTest, ALeftScreenShowsNothingAndClosesItsProgress) {
    dataRow(playerA1, 40);
    open(loadSession());
    toolbar->handleMenuAction("recalculate");
    // The progress is up at once; the screen leaves before the backend can answer.
    ASSERT_FALSE(noRouteOpen());
    // The toolbar is only hidden, not destroyed, so a flow that merely checked whether its widget
    // still exists would go on to show its message.
    toolbar->hide();
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }, 15000));
    // Leaves time for a late message to turn up; checking at once could pass before it appears.
    test::settle(20, 10);
    EXPECT_EQ(snack(), "");
}

// Goes the whole way from the THRESHOLDS button through the editor's primary button to the stored
// figures. Three players have a full row with a recording and a fourth has only a drill.
TEST_F(SessionDetailsToolbarTest, NewThresholdsRecomputeEverySyncedPlayerOneAfterAnother) {
    useRawStore();
    // The distance is seeded as 1 so that a recomputed row, at 80, 60 or 40 m, can't be mistaken
    // for one left alone.
    const std::string ann = syncedRow(playerA1, 400, Recording::stored, {{"total_distance_m", 1}});
    const std::string ben = syncedRow(playerA2, 300, Recording::stored, {{"total_distance_m", 1}});
    const std::string cara = syncedRow(kToolbarCara, 200, Recording::stored, {{"total_distance_m", 1}});
    const std::string dee = "2a000000-0000-4000-8000-0000000000d8";
    // Dee has only a drill row. If drills were counted, the message below would speak of 4 players
    // instead of 3.
    insertRow("players", {{"id", dee}, {"first_name", "Dee"}, {"coach_id", coachA}, {"is_managed", true}});
    insertRow("session_drills", {{"id", "7a000000-0000-4000-8000-000000000001"}, {"session_id", sessionA}, {"name", "Rondo"}, {"planned_duration_minutes", 10}, {"order_index", 0}});
    const std::string drill =
        dataRow(dee, 20, {{"full_or_drill", "DRILL"}, {"drill_id", "7a000000-0000-4000-8000-000000000001"}}); // not recomputed
    // Start and end are percentages of the recording, so this segment covers its first half. It
    // names no player and therefore applies to all three.
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "First half"}, {"start", 0}, {"end", 50}});
    open(loadSession());

    test::click(toolbar->button("THRESHOLDS"));
    test::settle(4);
    auto* editor = shown<ThresholdSettingsPageStandIn>("thresholdSettingsPage");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->teamId(), tq(teamA));
    EXPECT_EQ(editor->sessionId(), tq(sessionA));
    snapshots("session_toolbar_thresholds", editor);
    test::click(editor->primaryButton());
    ASSERT_TRUE(waitSnack("Recalculated metrics for 3 players"));
    EXPECT_EQ(snackType(), SnackbarType::success);
    EXPECT_TRUE(noRouteOpen());
    // Each full row was recomputed from the half of its recording (400, 300 and 200 samples of
    // 0.4 m) that the session's one segment covers, not from the tenth of it in the chart cache.
    EXPECT_NEAR(rowDistance(ann), 80, 1);
    EXPECT_NEAR(rowDistance(ben), 60, 1);
    EXPECT_NEAR(rowDistance(cara), 40, 1);
    EXPECT_EQ(rowDistance(drill), 1);
}

// Calls the flow directly, without the editor, three times over a growing set of rows: none, two
// without a usable recording, then one more with its recording stored.
TEST_F(SessionDetailsToolbarTest, RecalculatingWithThresholdsCountsPlayersAndKeepsRowsWithoutTheirRecording) {
    useRawStore();
    open(loadSession());
    const auto run = [&](const SessionModel& session) {
        // Takes down the message of the run before, so that snack() can't return an old one.
        SnackbarMessenger::of(window.get())->hideCurrent();
        // runTask returns when the flow has ended, which is why the checks after run() read the
        // message at once instead of waiting for it.
        test::runTask(SessionRecalculationFlows::recalculateSessionData(QPointer<QWidget>(toolbar), c.get(), session, tq(sessionA),
                                                                        MetricThresholds{}));
        test::settle(3);
    };
    // No synced player: the progress closes and the coach is told there is nothing to recalculate.
    run(toolbar->session());
    EXPECT_TRUE(noRouteOpen());
    EXPECT_EQ(snack(), "No GPS data found. Import GPS data first.");

    // Rows whose recording is gone from storage or was never linked: their chart cache holds one
    // sample in ten, so they keep what the sync stored, and the coach is told which ones.
    const std::string ben = syncedRow(playerA2, 300, Recording::missing, {{"created_at", "2026-03-03T12:00:00Z"}});
    const std::string cara = syncedRow(kToolbarCara, 200, Recording::none, {{"created_at", "2026-03-03T12:01:00Z"}});
    // The figures are compared as a whole before and after, so a change to any one of them fails
    // the test.
    const Json benBefore = rowFigures(ben), caraBefore = rowFigures(cara);
    run(toolbar->session());
    EXPECT_EQ(snack(), "Raw recording unavailable for Cara Cole and Ben Baker: metrics kept unchanged");
    EXPECT_EQ(snackType(), SnackbarType::warning);
    EXPECT_TRUE(noRouteOpen());
    EXPECT_EQ(rowFigures(ben), benBefore);
    EXPECT_EQ(rowFigures(cara), caraBefore);

    // With one recording in storage: that row is recomputed from all of it, the others stay.
    const std::string ann = syncedRow(playerA1, 600, Recording::stored, {{"created_at", "2026-03-03T11:00:00Z"}, {"total_distance_m", 1}});
    // The row was added after the toolbar opened and the session passed in is the same, so the
    // flow has to fetch the rows itself on each run.
    run(toolbar->session());
    EXPECT_EQ(snack(), "Recalculated metrics for 1 player. Raw recording unavailable for Cara Cole and Ben Baker: metrics kept unchanged");
    EXPECT_EQ(snackType(), SnackbarType::warning);
    // The session has no segments here, so the whole recording counts: 600 x 0.4 = 240 m.
    EXPECT_NEAR(rowDistance(ann), 240, 1);
    EXPECT_EQ(rowFigures(ben), benBefore);
    EXPECT_EQ(rowFigures(cara), caraBefore);
    EXPECT_TRUE(noRouteOpen());
}

// The editor is opened while signed in and the sign-out comes just before its primary button is
// pressed, so the failure falls inside the recalculation and not on the way to it.
TEST_F(SessionDetailsToolbarTest, AFailedRecalculationSaysSoAndClosesItsProgress) {
    dataRow(playerA1, 30);
    open(loadSession());
    test::click(toolbar->button("THRESHOLDS"));
    test::settle(4);
    auto* editor = shown<ThresholdSettingsPageStandIn>("thresholdSettingsPage");
    ASSERT_NE(editor, nullptr);
    signOut(); // the thresholds fall back to the defaults; the rows cannot be read
    test::click(editor->primaryButton());
    // Only the fixed beginning is compared; what follows is the text of the error itself.
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Recalculation failed: "); }, 15000)) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_TRUE(noRouteOpen());
}

// Tries the button first without rows, then with one synced player, and checks everything handed
// to the editor with the pushed route.
TEST_F(SessionDetailsToolbarTest, SegmentOpensTheEditorForTheOnlySyncedPlayer) {
    // No rows: nothing to segment.
    open(loadSession());
    test::click(toolbar->button("SEGMENT"));
    ASSERT_TRUE(waitSnack("No GPS data available. Sync pods first."));
    EXPECT_TRUE(pushed.empty());

    const std::string ann = dataRow(playerA1, 25);
    // One session-wide segment, one of Ben's and one of Ann's, so that a wrong choice of segments
    // would show in the titles checked at the end.
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "All"}, {"start", 0}, {"end", 100}});
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA2}, {"title", "Ben"}, {"start", 10}, {"end", 20}});
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA1}, {"title", "Ann"}, {"start", 30}, {"end", 60}});
    // Loaded and opened again so that the toolbar's session carries the segments just inserted.
    open(loadSession());
    test::click(toolbar->button("SEGMENT"));
    ASSERT_TRUE(test::waitUntil([&] { return !pushed.empty(); }, 15000));
    EXPECT_EQ(shown("referencePlayerDialog"), nullptr); // one player: no question
    // The last part of the path is the id of the data row, not of the player.
    EXPECT_EQ(pushed[0].location, tq("/sessions/details/" + sessionA + "/snipping/" + ann));
    // The pointer form of any_cast gives null when the type differs. The casts below take values
    // and throw instead, so the exact types, such as the shared pointer to a const vector, are
    // part of what the editor relies on.
    const auto* extra = std::any_cast<ExtraMap>(&pushed[0].extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(std::any_cast<std::shared_ptr<const std::vector<GPSDataPoint>>>(extra->at("gpsDataPoints"))->size(), 25u);
    EXPECT_TRUE(std::any_cast<bool>(extra->at("pointsFromChartCache"))); // the row has no raw recording
    EXPECT_EQ(std::any_cast<SessionModel>(extra->at("session")).id, tq(sessionA));
    EXPECT_EQ(std::any_cast<QString>(extra->at("playerId")), tq(playerA1));
    // Top speed and weight come from the seeded player's profile; the player in the next test who
    // isn't enrolled has neither.
    EXPECT_DOUBLE_EQ(std::any_cast<double>(extra->at("playerMaxSpeed")), 8.2);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(extra->at("playerWeight")), 68.5);
    EXPECT_TRUE(std::any_cast<bool>(extra->at("applyToAll")));
    QStringList titles;
    for (const SegmentModel& s : std::any_cast<std::vector<SegmentModel>>(extra->at("existingSegments"))) titles << s.title.value_or("");
    EXPECT_EQ(titles, QStringList{"Ann"}); // her own copy: the session-wide one and Ben's stay out
    EXPECT_TRUE(noRouteOpen());
}

// Three synced players make the toolbar ask. The dialog is opened three times: dismissed, answered
// with a player who has no points, and answered by keyboard.
TEST_F(SessionDetailsToolbarTest, SegmentAsksForTheReferencePlayerAmongSeveral) {
    dataRow(playerA1, 25, {{"created_at", "2026-03-03T12:00:00Z"}});
    // Zero cached points: Ben is offered in the dialog like the others, but choosing him leads to
    // the loading error.
    const std::string ben = dataRow(playerA2, 0, {{"created_at", "2026-03-03T12:01:00Z"}});
    const std::string stranger = "2a000000-0000-4000-8000-0000000000f9";
    insertRow("players", {{"id", stranger}, {"first_name", "Zed"}, {"coach_id", coachA}, {"is_managed", true}});
    const std::string zed = dataRow(stranger, 15, {{"created_at", "2026-03-03T12:02:00Z"}}); // not enrolled: listed by id
    open(loadSession());
    // Uses EXPECT because ASSERT can't be used in a lambda that returns a value. If the dialog
    // doesn't appear the result is null, so each caller asserts on it before going on.
    const auto ask = [&] {
        test::click(toolbar->button("SEGMENT"));
        EXPECT_TRUE(test::waitUntil([&] { return shown("referencePlayerDialog") != nullptr; }, 15000));
        test::settle(3);
        return shown<KvDialog>("referencePlayerDialog");
    };
    KvDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownTitle(), "SELECT REFERENCE PLAYER");
    QStringList options;
    for (QWidget* o : dialog->findChildren<QWidget*>("referencePlayerOption")) options << o->accessibleName();
    // Newest row first, as the service gives them.
    EXPECT_EQ(options, (QStringList{tq(stranger), "Ben Baker", "Ann Archer"}));
    snapshots("session_toolbar_reference_player", dialog);

    // Dismissed: nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
    // Gives a wrongly pushed editor or a late message time to show before both are checked to be
    // absent.
    test::settle(4);
    EXPECT_TRUE(pushed.empty());
    EXPECT_EQ(snack(), "");

    // A player without points: the error, no editor.
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    // Ben is at index 1 in the newest-first order: Zed, Ben, Ann.
    QWidget* benOption = dialog->findChildren<QWidget*>("referencePlayerOption").value(1);
    test::click(benOption);
    ASSERT_TRUE(waitSnack("Could not load GPS data for this player"));
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(noRouteOpen());

    // Arrows move between the options, Enter chooses: the unenrolled player, no weight.
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    // The focus starts on the first option, Zed. Down moves to Ben, Up moves back to Zed, and
    // Return chooses him.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Ben Baker");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !pushed.empty(); }, 15000));
    EXPECT_EQ(pushed[0].location, tq("/sessions/details/" + sessionA + "/snipping/" + zed));
    const auto* extra = std::any_cast<ExtraMap>(&pushed[0].extra);
    ASSERT_NE(extra, nullptr);
    // Unknown values are left out of the map rather than stored empty, so a reader has to look for
    // the key before using it.
    EXPECT_EQ(extra->count("playerWeight"), 0u);
    EXPECT_EQ(extra->count("playerMaxSpeed"), 0u);
    EXPECT_EQ(extra->count("existingSegments"), 1u); // an empty list: the session has none
    (void)ben;
}

// Runs the export three times with the same helper: it fails without rows, writes a CSV with a
// saved copy, and writes a workbook whose copy is declined.
TEST_F(SessionDetailsToolbarTest, ExportWritesCsvAndWorkbookAndSavesACopy) {
    // The user's documents folder, the save dialog and the stored settings, here the test's own.
    QTemporaryDir documents;
    FixedDocumentsFolder folder(documents.path());
    DocumentsFolder::setInstance(&folder);
    ScriptedSaveFileDialog saveDialog;
    SaveFileDialog::setInstance(&saveDialog);
    // The two setters hold plain pointers to the local objects above. The guard is declared after
    // those objects and so runs before they are destroyed, also when a failed ASSERT leaves the
    // test early.
    const auto restore = qScopeGuard([] {
        DocumentsFolder::setInstance(nullptr);
        SaveFileDialog::setInstance(nullptr);
    });
    auto store = std::make_shared<InMemoryPreferencesStore>();
    c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                  [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; }, Lifetime::keepAlive));
    const QString exports = documents.path() + QStringLiteral("/Korvane Exports");
    // Opens the sheet, waits until it has finished loading, then picks the format and presses
    // export. It doesn't wait for the export to end. A successful export closes the sheet, so the
    // returned pointer is used further only in the failing case.
    const auto exportAs = [&](const char* format) {
        test::click(toolbar->button("EXPORT"));
        ExportSettingsSheet* sheet = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (sheet = shown<ExportSettingsSheet>("exportSettingsSheet")) && !sheet->isLoading(); }));
        // The EXPECT above doesn't stop the test, so a sheet that never appeared is caught here
        // before it is used.
        if (!sheet) return sheet;
        QTest::mouseClick(sheet->formatChoice()->segment(QString::fromLatin1(format)), Qt::LeftButton);
        QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
        return sheet;
    };

    open(loadSession());
    c->attachTo(window.get()); // the sheet finds the holders through the window, as in the program
    // Without rows there is nothing to export: the sheet stays with its sentence.
    ExportSettingsSheet* sheet = exportAs("csv");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isExporting(); }, 15000));
    EXPECT_EQ(sheet->errorText(), "Export failed. Please try again.");
    // The failed export must leave no file behind. The list is also empty if the folder was never
    // created.
    EXPECT_TRUE(QDir(exports).entryList(QDir::Files).isEmpty());
    test::settle(40, 10); // the button's colour back from its busy state
    snapshots("session_toolbar_export", sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));

    // The CSV is named by the session's name and date, offered for saving and copied there.
    dataRow(playerA1, 0, {{"total_distance_m", 4523.25}, {"max_speed_ms", 8.5}, {"sprint_efforts", 4}, {"full_or_drill", "FULL"}});
    // The path the scripted dialog gives back, as if the user had picked it.
    saveDialog.answer = documents.filePath(QStringLiteral("copy.csv"));
    ASSERT_NE(exportAs("csv"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }, 15000));
    const QString csv = exports + QStringLiteral("/Tuesday Training_2026-02-27.csv");
    // One request in total, so the failed export before it never got as far as asking where to
    // save.
    ASSERT_EQ(saveDialog.requests.size(), 1u);
    EXPECT_EQ(saveDialog.requests[0].suggestedName, "Tuesday Training_2026-02-27.csv");
    // Reads the saved copy rather than the file in the export folder, so the content checks below
    // also prove that the copy was written.
    QFile file(*saveDialog.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // Splitting at the line ends gives the header, one row for Ann and an empty rest after the
    // last line end.
    ASSERT_EQ(lines.size(), 3); // every line ended, the last too
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Player Name,Position,Split Name,Session Date,"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Ann Archer,"))) << lines[1].toStdString();
    // The row belongs to no drill, so its split name is "Full Session". The date is the session's,
    // as in the file name.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",Full Session,2026-02-27,"))) << lines[1].toStdString();
    EXPECT_TRUE(QFile::exists(csv));

    // The workbook, the save dialog cancelled: the export stays in its folder.
    saveDialog.answer.reset();
    ASSERT_NE(exportAs("xlsx"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }, 15000));
    QFile book(exports + QStringLiteral("/Tuesday Training_2026-02-27.xlsx"));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    // An xlsx workbook is a ZIP archive, and these four bytes open a ZIP's first entry. The length
    // is given explicitly so that exactly four bytes are compared.
    EXPECT_TRUE(book.read(4) == QByteArray("PK\x03\x04", 4));
}

} // namespace
} // namespace kv
