// The session details toolbar against the local backend: breadcrumbs, buttons and what they
// open, the more-actions menu, and the import and delete actions.
#include "app/pages/sessions/desktop/components/session_details_toolbar_test_support.h"

#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/macos_sessions_header_strip.h"

namespace kv {
namespace {

using namespace toolbar_test;

// At 1024 the shell's sidebar leaves a page 824 wide: the session list's strip, this toolbar and the
// player analytics toolbar (comparing with the season, its widest) keep every label whole or show
// icons alone, and no button leaves the window; at 1200 the strip has room for its labels.
TEST_F(SessionDetailsToolbarTest, AtTheNarrowWidthEveryButtonLabelFitsAndEveryButtonIsInTheWindow) {
    open(loadSession(), 824, 768);
    // The cast is unchecked: it relies on open() having given the window a vertical box layout.
    auto* v = static_cast<QVBoxLayout*>(window->layout());
    // The window as wide as asked, whatever its bars' minimums: a cut shows rather than a wider window.
    v->setSizeConstraint(QLayout::SetNoConstraint);
    // Inserting at 0 pushes the toolbar down one place, so the analytics bar inserted at 2 lands
    // below it. The order from top to bottom is strip, session toolbar, analytics toolbar.
    auto* strip = new MacOSSessionsHeaderStrip(*c, QString(), QString(), window.get());
    v->insertWidget(0, strip);
    auto* analytics = new MacOSAnalyticsToolbar(*c, QStringLiteral("Mason Clarke"), QStringLiteral("U16 vs Eastgate Athletic"), QStringLiteral("match"),
                                                nav, window.get(),
                                                AnalyticsToolbarEntry::segment | AnalyticsToolbarEntry::exportData | AnalyticsToolbarEntry::compare);
    v->insertWidget(2, analytics);
    // Applied before the loop so that both widths measure the bar with its comparison controls in
    // place.
    analytics->applyComparisonMode(AnalyticsComparisonMode::vsSeason);
    for (int width : {824, 1200}) {
        window->resize(width, 768);
        // Geometry is read only after the resize has been processed; sizes taken straight after
        // resize() could still be those of the previous width.
        test::settle(4);
        // The element type is spelled out because the three pointers have different class types,
        // from which a plain braced list cannot deduce a common one.
        for (QWidget* bar : std::initializer_list<QWidget*>{strip, toolbar, analytics}) {
            for (KvButton* b : bar->findChildren<KvButton*>()) {
                // isVisibleTo() asks whether the button would show whenever the window does, so
                // deliberately hidden buttons drop out while the result does not depend on the
                // window being on screen.
                if (!b->isVisibleTo(window.get())) continue;
                SCOPED_TRACE(bar->objectName().toStdString() + " " + b->accessibleName().toStdString() + " at " + std::to_string(width));
                // A button narrower than its size hint has its content cut: a hint of 90 laid out
                // at 80 fails here. An icon-only button passes with the smaller hint of its icon.
                EXPECT_LE(b->sizeHint().width(), b->width());
                // The bars have their own coordinates, so the button is mapped into the window's
                // before the edges are compared. In a window 824 wide the last column is 823; a
                // button at x 780 with width 60 ends at 839 and fails.
                const QRect r(b->mapTo(window.get(), QPoint(0, 0)), b->size());
                EXPECT_TRUE(window->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width();
                // Without a visible label the tooltip is what tells the user what the button does,
                // so it must not be empty.
                if (b->isIconOnly()) {
                    EXPECT_FALSE(b->toolTip().isEmpty());
                }
            }
        }
        // Guards the checks above: had the window refused to shrink, they would have measured a
        // wider window than the one intended.
        ASSERT_EQ(window->width(), width);
        if (width == 1200) {
            for (KvButton* b : strip->findChildren<KvButton*>()) EXPECT_FALSE(b->isIconOnly()) << b->label().toStdString();
        }
        snapshots(QStringLiteral("narrow_toolbars_%1").arg(width));
    }
}

// ---- Breadcrumbs and buttons -------------------------------------------------------------------

TEST(SessionDetailsToolbarCrumbs, MonthAndYearComeFromTheStartTimeElseTheDate) {
    // A default session has neither date nor start time, which gives the empty case; the two
    // fields are then filled in one after the other.
    SessionModel s;
    EXPECT_EQ(MacOSSessionDetailsToolbar::monthYearOf(s), std::nullopt);
    s.date = DateTime::local(2025, 12, 31, 12);
    EXPECT_EQ(MacOSSessionDetailsToolbar::monthYearOf(s), QStringLiteral("DEC 2025"));
    // The date from above stays set, so this shows that the start time wins even though it is the
    // earlier of the two. The first of March at nine would also turn into February if the time
    // were shifted back by more than nine hours.
    s.start_time = DateTime::local(2025, 3, 1, 9);
    EXPECT_EQ(MacOSSessionDetailsToolbar::monthYearOf(s), QStringLiteral("MAR 2025"));
}

TEST_F(SessionDetailsToolbarTest, BreadcrumbsAndButtonsFollowTheSession) {
    // This row leaves out name, date and start time, so the second case below exercises the
    // breadcrumb fallbacks.
    insertRow("sessions", {{"id", sessionB}, {"user_id", coachA}, {"activity", "match"}});
    struct Case {
        std::string id;
        QStringList crumbs;
    };
    // The month and the separator belonging to it come and go together: five texts with a month,
    // three without, and never two separators in a row.
    const std::vector<Case> cases{
        {sessionA, {"\u2190 SESSIONS", "/", "MAR 2026", "/", "TUESDAY TRAINING"}},
        {sessionB, {"\u2190 SESSIONS", "/", "UNTITLED SESSION"}}, // no name, no date, no start
    };
    for (const Case& k : cases) {
        open(loadSession(k.id));
        EXPECT_EQ(toolbar->breadcrumbTexts(), k.crumbs) << k.id;
    }
    // The loop ends on the unnamed session, so the first one is opened again for the rest of the
    // test.
    open(loadSession());
    EXPECT_EQ(toolbar->buttonLabels(),
              (QStringList{"EDIT", "DUPLICATE", "EXPORT", "SEGMENT", "THRESHOLDS", "COMPARE", "METRICS", "MORE"}));
    EXPECT_EQ(toolbar->teamId(), tq(teamA));
    EXPECT_FALSE(toolbar->isCompact());
    // The tooltip is there even while the label is visible, so it does not depend on the compact
    // state.
    EXPECT_EQ(toolbar->button("EDIT")->toolTip(), "EDIT");
    snapshots("session_toolbar_1400", toolbar);

    // Hovering a button tints it; the back crumb replaces the location with the list.
    QTest::mouseMove(toolbar->button("SEGMENT"));
    test::settle(10, 15);
    snapshots("session_toolbar_hover_1400", toolbar);
    test::click(toolbar->backCrumb());
    // The list must hold exactly this one location; a second navigation from the same click would
    // fail the comparison.
    EXPECT_EQ(went, QStringList{"/sessions"});

    // Keyboard: Tab walks from the back crumb through the buttons; Enter runs the focused one.
    toolbar->backCrumb()->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        // The focused widget is looked up again on each pass because the previous Tab moved the
        // focus. Eight presses from the crumb must reach the eight buttons, with accessible names
        // equal to the labels.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(order, toolbar->buttonLabels());
    toolbar->button("COMPARE")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toolbar->button("COMPARE"), Qt::Key_Return);
    // The count is asserted, not just expected, because the next line indexes the first entry.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].location, tq("/sessions/compare?ids=" + sessionA));

    // A narrower window keeps every button, with icons alone.
    window->resize(1024, 768);
    test::settle(4);
    // At 1024 the labels still fit, and at 820 they no longer do, so the switch to icons lies
    // somewhere between these two widths.
    EXPECT_FALSE(toolbar->isCompact());
    snapshots("session_toolbar_1024", toolbar);
    window->resize(820, 600);
    test::settle(4);
    EXPECT_TRUE(toolbar->isCompact());
    // MORE is the last button of the row, so its right edge shows whether the whole row fits
    // inside the toolbar.
    EXPECT_LE(toolbar->button("MORE")->geometry().right(), toolbar->width());
    snapshots("session_toolbar_compact", toolbar);
}

TEST_F(SessionDetailsToolbarTest, ButtonsOpenTheirSheetsWithTheSessionAndId) {
    struct Calls {
        QStringList opened;
        QString sessionName, sessionId, userId;
        // Starts with a marker rather than empty, since an empty team is a valid argument: a
        // factory that was never called can then be told from one called without a team.
        std::optional<QString> teamId = QStringLiteral("unset");
    };
    static Calls calls;
    // The static keeps its contents for the life of the process, so it is cleared here in case the
    // test runs more than once.
    calls = Calls{};
    const ThresholdEditorFactory registered = thresholdEditorFactory();
    setThresholdEditorFactory([](std::optional<QString> teamId, QString, std::function<void(const MetricThresholds&)>) -> QWidget* {
        calls.opened << "thresholds";
        calls.teamId = teamId;
        return new KvDialog(QStringLiteral("Thresholds"), new QWidget, {});
    });
    struct Restore {
        ThresholdEditorFactory factory;
        ~Restore() { setThresholdEditorFactory(std::move(factory)); }
    } restore{registered};
    SessionModel session = loadSession();
    open(session);
    QObject::connect(toolbar, &MacOSSessionDetailsToolbar::editRequested, toolbar, [](const SessionModel& s) {
        calls.opened << "edit";
        calls.sessionName = s.name.value_or(QString());
    });
    QObject::connect(toolbar, &MacOSSessionDetailsToolbar::duplicateRequested, toolbar, [](const SessionModel&, const QString& id) {
        calls.opened << "duplicate";
        calls.sessionId = id;
    });
    QObject::connect(toolbar, &MacOSSessionDetailsToolbar::exportRequested, toolbar,
                     [](const SessionModel&, const QString& id) { calls.opened << "export:" + id; });
    QObject::connect(toolbar, &MacOSSessionDetailsToolbar::metricVisibilityRequested, toolbar, [](const QString& id, const QString& userId) {
        calls.opened << "metrics:" + id;
        calls.userId = userId;
    });
    for (const char* label : {"EDIT", "DUPLICATE", "EXPORT", "METRICS", "THRESHOLDS"}) test::click(toolbar->button(label));
    test::settle(4);
    // Comparing the whole list checks order and count as well, so a click that ran its action
    // twice would fail.
    EXPECT_EQ(calls.opened, (QStringList{"edit", "duplicate", "export:" + tq(sessionA), "metrics:" + tq(sessionA), "thresholds"}));
    EXPECT_EQ(calls.sessionName, "Tuesday Training");
    EXPECT_EQ(calls.sessionId, tq(sessionA));
    EXPECT_EQ(calls.userId, tq(coachA));
    EXPECT_EQ(calls.teamId, tq(teamA));
    // The threshold editor sits in a dialog that a click outside closes, without a recalculation.
    OverlayRoute* route = OverlayHost::of(window.get())->routes().value(0);
    // value(0) gives null for an empty list instead of failing, which lets this line report a
    // dialog that did not open.
    ASSERT_NE(route, nullptr);
    // A point 4 pixels from the route's top left corner lies on the area around the dialog, not on
    // the dialog itself.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
    test::settle(4);
    EXPECT_EQ(shown("recalculationProgress"), nullptr);

    // Without team rows or a user: no team id, an empty user id.
    session.session_teams = std::vector<SessionTeamModel>{};
    session.user_id.reset();
    // The same toolbar takes the changed record, so the clicks below also show that the actions
    // read the current session and not the one it was opened with.
    toolbar->setSession(session);
    test::click(toolbar->button("THRESHOLDS"));
    test::click(toolbar->button("METRICS"));
    test::settle(4);
    EXPECT_EQ(calls.teamId, std::nullopt);
    // A missing user arrives as an empty string, whereas a missing team stays an empty optional.
    EXPECT_EQ(calls.userId, "");
}

TEST_F(SessionDetailsToolbarTest, EditAndDuplicateOpenTheirDialogs) {
    open(loadSession());
    // Pairs the button's label with the object name under which its dialog is found.
    for (const auto& [label, name] : {std::pair{"EDIT", "editSessionDialog"}, std::pair{"DUPLICATE", "duplicateSessionDialog"}}) {
        test::click(toolbar->button(label));
        ASSERT_TRUE(test::waitUntil([&] { return shown(name) != nullptr; })) << label;
        closeRouteOf(shown(name));
        // The next label is clicked only once the overlay has gone, since an open route could take
        // the click in the toolbar's place.
        ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); })) << label;
    }
}

TEST_F(SessionDetailsToolbarTest, TheMoreMenuFollowsTheTemplatesFlagAndRunsItsEntries) {
    // While the flags load, templates count as on.
    open(loadSession());
    test::click(toolbar->button("MORE"));
    SessionRowMenu* menu = toolbar->moreActionsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{"SAVE AS TEMPLATE", "START TRACKING", "IMPORT GPS DATA", "RECALCULATE METRICS", "DELETE SESSION"}));
    // Near the window's top right corner (kept on the screen).
    const QRect at = menu->geometry();
    // The menu's geometry is compared in global coordinates, so the window's corner is mapped to
    // the screen first.
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_EQ(at.top(), frame.top() + 60);
    // The menu's right edge sits 16 in from the window's, unless the screen ends sooner. A window
    // 1400 wide at x 0 has its right edge at 1399, giving 1383; on a screen 1280 wide the limit of
    // 1279 applies instead.
    EXPECT_NEAR(at.right(), std::min(frame.right() - 16, screen.right()), 1);
    test::saveSnapshot(menu, QStringLiteral("session_toolbar_menu"));
    // Escape dismisses it and nothing happens.
    QTest::keyClick(menu, Qt::Key_Escape);
    test::settle(3);
    // A null menu means none is open; the two checks after it show that dismissing ran no entry.
    EXPECT_EQ(toolbar->moreActionsMenu(), nullptr);
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(noRouteOpen());

    // START TRACKING opens this session's details once more, on top.
    toolbar->showMoreActionsMenu();
    const SessionRowMenu::Entry* tracker = toolbar->moreActionsMenu()->entry("tracker");
    ASSERT_NE(tracker, nullptr);
    EXPECT_TRUE(tracker->enabled);
    toolbar->moreActionsMenu()->choose("tracker");
    test::settle(3);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].location, tq("/sessions/details/" + sessionA));
    EXPECT_EQ(toolbar->moreActionsMenu(), nullptr);
    // Emptied so that the navigation just checked cannot be mistaken for one made by a later
    // entry.
    pushed.clear();

    // SAVE AS TEMPLATE opens the sheet for the session.
    toolbar->showMoreActionsMenu();
    toolbar->moreActionsMenu()->choose("template");
    test::settle(4);
    auto* sheet = shown<SaveTemplateSheet>("saveTemplateSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->session().id, tq(sessionA));
    snapshots("session_toolbar_template_sheet", sheet);
    test::click(sheet->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));

    // With the flag off the menu starts with START TRACKING.
    window.reset();
    // The window had to go first: the toolbar inside it keeps a reference to the container, and
    // this assignment destroys the old one.
    c = std::make_unique<ProviderContainer>();
    // The new container starts without the user state, so the coach is set again before the page
    // opens.
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    // The override has to be in place before the toolbar opens, so that the menu is built from the
    // false flag and not from the default used while flags load.
    c->overrideWith(templatesEnabledProvider, Provider<bool>([](Ref&) { return false; }));
    open(loadSession());
    toolbar->showMoreActionsMenu();
    EXPECT_EQ(toolbar->moreActionsMenu()->labels(), (QStringList{"START TRACKING", "IMPORT GPS DATA", "RECALCULATE METRICS", "DELETE SESSION"}));
    toolbar->moreActionsMenu()->close();
}

// ---- Import and delete -------------------------------------------------------------------------

TEST_F(SessionDetailsToolbarTest, ImportInvalidatesTheSessionOnlyAfterAnImport) {
    static std::optional<bool> answer;
    static bool freshImport = false;
    open(loadSession());
    QObject::connect(toolbar, &MacOSSessionDetailsToolbar::importRequested, toolbar, [this](const QString&) {
        if (answer) toolbar->importFinished(*answer);
    });
    const QString id = tq(sessionA);
    // Watch the three holders; count their reloads.
    int reloads = 0;
    std::vector<ProviderSubscription> watches;
    // isLoading() adds 1 when the holder reports a loading state and 0 for data or an error, so
    // the counter measures reloads and not every change.
    watches.push_back(c->listen(sessionDataProvider(id), [&](const AsyncValue<std::vector<SessionDataModel>>& v) { reloads += v.isLoading(); }));
    watches.push_back(c->listen(allSessionDataProvider(id), [&](const AsyncValue<std::vector<SessionDataModel>>& v) { reloads += v.isLoading(); }));
    watches.push_back(c->listen(sessionContextProvider(id), [&](const AsyncValue<SessionModel>& v) { reloads += v.isLoading(); }));
    test::settle(20, 10);
    // The first loads have been counted by now; resetting here leaves just the reloads caused by
    // the import action.
    reloads = 0;
    // Two outcomes must leave the data alone: a sheet that answers false and one that closes
    // without an answer.
    for (const std::optional<bool> a : {std::optional<bool>(false), std::optional<bool>()}) {
        answer = a;
        toolbar->handleMenuAction("import");
        test::settle(10);
        EXPECT_EQ(reloads, 0);
    }
    answer = true;
    // Picks a source beforehand so that the import state is visibly used; finding it empty
    // afterwards proves that the state was reset.
    c->notifier(gPSImportProvider).selectProvider(GPSProvider::catapult);
    toolbar->handleMenuAction("import");
    test::settle(10);
    // Three is one reload for each of the watched holders. A smaller number means that one of them
    // still shows data from before the import.
    EXPECT_EQ(reloads, 3);
    freshImport = !c->read(gPSImportProvider).provider.has_value();
    EXPECT_TRUE(freshImport);
    // The listeners refer to the local counter, so they are closed before the page is opened again
    // and loads once more.
    for (ProviderSubscription& w : watches) w.close();

    // The real sheet opens on the source step; its close button leaves without importing.
    open(loadSession());
    toolbar->handleMenuAction("import");
    test::settle(4);
    QWidget* sheet = shown<QWidget>("importGpsDataSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>("importStep_idle"), nullptr);
    test::click(sheet->findChild<QWidget*>("importSheetClose"));
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
}

TEST_F(SessionDetailsToolbarTest, DeleteAsksFirstThenSoftDeletesAndLeaves) {
    open(loadSession());
    // Looked up anew on each call, because every delete action opens a new dialog and an earlier
    // pointer would be stale.
    const auto dialog = [&] { return shown<KvDialog>("confirmDeleteSession"); };
    // CANCEL, a click outside and Escape each leave the session as it is.
    for (int way = 0; way < 3; ++way) {
        toolbar->handleMenuAction("delete");
        test::settle(4);
        KvDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->shownTitle(), "DELETE SESSION?");
        EXPECT_EQ(d->findChild<KvLabel*>("deleteSessionText")->text(),
                  QString("Delete \"Tuesday Training\"?\n\nThis action cannot be undone.").replace('\n', QChar::LineSeparator));
        if (way == 0) {
            if (way == 0) snapshots("session_toolbar_delete_dialog", d);
            test::click(d->findChild<QWidget*>("CANCEL"));
        } else if (way == 1) {
            QTest::mouseClick(OverlayRoute::of(d), Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            // Escape goes to whichever widget has the focus, as a real key press would, which also
            // requires the focus to be within reach of the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); })) << way;
        test::settle(4);
        // Backing out shows no message at all, neither progress nor failure.
        EXPECT_EQ(snack(), "") << way;
    }
    EXPECT_TRUE(adminRow("sessions", sessionA, "deleted_at")["deleted_at"].is_null());
    EXPECT_EQ(backs, 0);

    // A failure keeps the page: signed out, the deletion is refused.
    signOut();
    toolbar->handleMenuAction("delete");
    test::settle(4);
    test::click(dialog()->findChild<QWidget*>("DELETE"));
    // Only the start of the message is compared because the error's own text follows it. The
    // longer limit leaves time for the refused request to come back.
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Failed to delete session: "); }, 15000)) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_EQ(backs, 0);
    // Checked in the database as well as on the page: the refusal must not have marked the row.
    EXPECT_TRUE(adminRow("sessions", sessionA, "deleted_at")["deleted_at"].is_null());

    // DELETE: "Deleting session…", the soft delete, "Session deleted", then back.
    signInAs(coachA);
    // The same toolbar is used after the failure, which shows that a refused deletion leaves the
    // action ready for another try.
    toolbar->handleMenuAction("delete");
    test::settle(4);
    test::click(dialog()->findChild<QWidget*>("DELETE"));
    test::settle(1);
    // Either message is accepted, since a fast backend may finish the deletion before the progress
    // text can be read.
    EXPECT_TRUE(snack() == "Deleting session\u2026" || snack() == "Session deleted") << snack().toStdString();
    ASSERT_TRUE(waitSnack("Session deleted"));
    EXPECT_EQ(snackType(), SnackbarType::success); // a done deletion is no error
    // Exactly one step back: the cancelled and the failed attempts added none, and success must
    // not leave twice.
    EXPECT_EQ(backs, 1);
    // The row can still be read and carries a deletion time, so the session was marked and not
    // removed.
    EXPECT_FALSE(adminRow("sessions", sessionA, "deleted_at")["deleted_at"].is_null());
}

TEST_F(SessionDetailsToolbarTest, DeletingAnUnnamedSessionAsksAboutThisSession) {
    SessionModel session = loadSession();
    // The name is dropped from the loaded copy alone; the stored row keeps it, so the dialog's
    // text must come from the session handed to the toolbar.
    session.name.reset();
    open(session);
    toolbar->handleMenuAction("delete");
    test::settle(4);
    KvDialog* d = shown<KvDialog>("confirmDeleteSession");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<KvLabel*>("deleteSessionText")->text(), QString("Delete \"this session\"?\n\nThis action cannot be undone.").replace('\n', QChar::LineSeparator));
    // The two places use different fallbacks for a missing name: the dialog says "this session",
    // the breadcrumb shows its own placeholder.
    EXPECT_EQ(toolbar->breadcrumbTexts().constLast(), "UNTITLED SESSION");
    closeRouteOf(d);
}

} // namespace
} // namespace kv
