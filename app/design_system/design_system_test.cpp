/*
 * Exercises the design system mostly through live widgets. A widget test puts up a themed Window,
 * triggers the widget, runs the event loop so that pending show, layout and focus events take
 * effect, and then reads state or geometry. Sheets and pickers are coroutines: the test starts the
 * task, finds the route, closes it, and only then runs the task to collect the result. Tests that
 * take snapshots first let the widget settle. Menu placement, text measuring and comparison
 * colours are checked as plain functions with worked values.
 */
#include "app/design_system/adaptive.h"
#include "app/design_system/comparison_colors.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_menu_popup.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/offline_indicator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/theme_manager.h"
#include "app/theme/kv/themed_test_window.h"
#include "platform/system/announcer.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace kv;
using namespace std::chrono_literals;

namespace {

// A top-level window with a theme, shown on the offscreen platform.
struct Window : test::ThemedWindow {
    // Shown from the constructor, because the tests check visibility, focus and geometry, which
    // need a visible top-level window.
    explicit Window(int w = 1400, int h = 900, ThemeMode mode = ThemeMode::dark) : ThemedWindow(w, h, mode) { show(); }
};

// Routes announcements to a recorder for the length of a test. Declare it before the Window:
// locals are destroyed in reverse order, so the window and its snackbars go first, while the
// recorder is still installed. The destructor clears the global pointer, which would otherwise
// dangle into the next test.
struct AnnouncerScope {
    AnnouncerScope() { Announcer::setInstance(&recorder); }
    ~AnnouncerScope() { Announcer::setInstance(nullptr); }
    RecordingAnnouncer recorder;
};

} // namespace

// A menu opens below its anchor when it fits in the window, else above; never past the right edge.
TEST(MenuPopup, OpensWhereItFitsInTheWindow) {
    // The menu is 120 × 200 and the gap 4. Below the anchor at y 840 it would end at 840 + 30 + 4
    // + 200 = 1074, past 900, so it goes above; at x 1350 it would end at 1470, so it moves left
    // to 1280.
    const QRect window(0, 0, 1400, 900);
    const QSize menu(120, 200);
    const struct {
        const char* name;
        QRect anchor;
        QPoint at;
    } cases[] = {
        {"room below", QRect(100, 100, 80, 30), QPoint(100, 130 + 4)},
        {"at the bottom", QRect(100, 840, 80, 30), QPoint(100, 840 - 4 - 200)},
        {"at the right edge", QRect(1350, 100, 40, 30), QPoint(1400 - 120, 134)},
        {"neither fits: the roomier side", QRect(100, 150, 80, 30), QPoint(100, 184)},
    };
    for (const auto& c : cases) {
        // The last case gets a window only 360 high. Below the anchor 180 are left and above it
        // 150, both less than the menu's 200 plus the gap, so the menu goes below at 150 + 30 + 4
        // = 184 although it overflows.
        const QRect area = QString::fromLatin1(c.name).startsWith(QLatin1String("neither")) ? QRect(0, 0, 1400, 360) : window;
        EXPECT_EQ(menuPopupPosition(c.anchor, menu, area, 4), c.at) << c.name;
    }
}

// Each variant is shown in the same window and read back at once. The announcement is checked
// along with the bar: success, error and warning put their type before the message, the plain info
// bar speaks the message alone, and only success and error are assertive.
TEST(StandardSnackbar, VariantsFixTypeAndDuration) {
    AnnouncerScope a;
    Window w;
    struct Case { std::function<void()> show; SnackbarType type; std::chrono::milliseconds duration; const char* spoken; Assertiveness level; };
    const QString m = QStringLiteral("Session saved");
    const Case cases[] = {
        {[&] { StandardSnackbarVariants::success(w.get(), m); }, SnackbarType::success, 4s, "Success: Session saved", Assertiveness::assertive},
        {[&] { StandardSnackbarVariants::error(w.get(), m); }, SnackbarType::error, 6s, "Error: Session saved", Assertiveness::assertive},
        {[&] { StandardSnackbarVariants::warning(w.get(), m); }, SnackbarType::warning, 5s, "Warning: Session saved", Assertiveness::polite},
        {[&] { StandardSnackbar::show(w.get(), m); }, SnackbarType::info, 4s, "Session saved", Assertiveness::polite},
    };
    for (const auto& c : cases) {
        c.show();
        // The bar just shown has to be the current one already, since none of these bars is held;
        // a bar that waited in line would make the checks read the previous case.
        KvSnackBar* bar = SnackbarMessenger::of(w.get())->current();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->type(), c.type);
        EXPECT_EQ(bar->duration(), c.duration);
        EXPECT_EQ(a.recorder.entries.last().message, QLatin1String(c.spoken));
        EXPECT_EQ(a.recorder.entries.last().assertiveness, c.level);
        EXPECT_EQ(a.recorder.entries.last().direction, TextDirection::ltr);
    }
    EXPECT_EQ(KvSnackBar::iconLabel(SnackbarType::info), QStringLiteral("Information"));
    EXPECT_EQ(KvSnackBar::colorRole(SnackbarType::warning), KvColor::amber);
    // Only an error is drawn in a red-like colour: information is not in the (red) accent.
    for (const KvTokens* t : {&KvTokens::dark(), &KvTokens::light()})
        for (SnackbarType type : {SnackbarType::success, SnackbarType::info, SnackbarType::warning}) {
            const QColor fill = t->color(KvSnackBar::colorRole(type));
            EXPECT_NE(fill, t->red) << int(type);
            EXPECT_NE(fill, t->accent) << int(type);
            EXPECT_NE(fill, t->accentDim) << int(type);
        }
}

TEST(StandardSnackbar, NewBarReplacesTheOneOnScreen) {
    AnnouncerScope a;
    Window w;
    StandardSnackbarVariants::error(w.get(), QStringLiteral("First"));
    QPointer<KvSnackBar> first = SnackbarMessenger::of(w.get())->current();
    StandardSnackbarVariants::success(w.get(), QStringLiteral("Second"));
    // The replaced bar may be deleted or merely hidden by now; the QPointer turns null on
    // deletion, so both outcomes pass and neither reads a dead object.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(SnackbarMessenger::of(w.get())->current()->message(), QStringLiteral("Second"));
    // The snapshot must show the bar at rest, so the test first waits for the entrance to reach
    // its end value.
    EXPECT_TRUE(test::waitUntil([&] { return SnackbarMessenger::of(w.get())->current()->entrance() >= 1.0; }));
    w.snapshotBothThemes(w.get(), QStringLiteral("snackbar_success"));
}

TEST(StandardSnackbar, AHeldBarKeepsTheScreenUntilItsTimeOrItsDismissal) {
    AnnouncerScope a;
    Window w;
    SnackbarMessenger* messenger = SnackbarMessenger::of(w.get());
    // Builds a persistent bar with an action and a minimum time on screen. Only that time differs
    // between the uses: 1h cannot run out during the test, so just a dismissal or a hide ends the
    // bar, while 50ms lets it give way by itself. The caller gets a QPointer because the bar can
    // be deleted once it leaves the screen.
    const auto held = [&](const QString& text, std::chrono::milliseconds shown) {
        auto* bar = new KvSnackBar(text, SnackbarType::info, 6s, w.get()->window());
        bar->setPersistent(true);
        bar->setAction(QStringLiteral("UNDO"), [] {});
        bar->setMinimumShown(shown);
        messenger->show(bar);
        return QPointer<KvSnackBar>(bar);
    };
    // A message that comes while the notice is held waits; a newer one takes its place in line.
    QPointer<KvSnackBar> notice = held(QStringLiteral("Auto-assigned"), 1h);
    StandardSnackbarVariants::success(w.get(), QStringLiteral("Synced"));
    EXPECT_EQ(messenger->current(), notice.data());
    ASSERT_NE(messenger->waiting(), nullptr);
    EXPECT_FALSE(messenger->waiting()->isVisible());
    StandardSnackbarVariants::success(w.get(), QStringLiteral("Synced again"));
    EXPECT_EQ(messenger->waiting()->message(), QStringLiteral("Synced again"));
    // Dismissing the notice shows the waiting message at once.
    notice->dismiss();
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->message(), QStringLiteral("Synced again"));
    EXPECT_TRUE(messenger->current()->isVisible());
    EXPECT_EQ(messenger->waiting(), nullptr);

    // Once its time has passed the next message replaces it.
    notice = held(QStringLiteral("Auto-assigned"), 50ms);
    // Sent right after the notice appears, while its 50ms are still running, so this message has
    // to queue before it can replace the notice.
    StandardSnackbarVariants::success(w.get(), QStringLiteral("Synced"));
    EXPECT_EQ(messenger->current(), notice.data());
    // The handover depends on time passing, so it is awaited rather than checked once. The null
    // test covers a moment between the two bars with no current one.
    ASSERT_TRUE(test::waitUntil([&] { return messenger->current() && messenger->current()->message() == QStringLiteral("Synced"); }, 10000));
    EXPECT_TRUE(notice.isNull() || !notice->isVisible());
    // An explicit hide still ends a held bar.
    notice = held(QStringLiteral("Auto-assigned"), 1h);
    // The hour is far from over, which shows that hideCurrent does not respect the minimum time as
    // a new message does.
    messenger->hideCurrent();
    EXPECT_TRUE(notice.isNull() || !notice->isVisible());
}

TEST(StandardSnackbar, WidthFollowsTheTabletTest) {
    AnnouncerScope a;
    {
        // The shorter side is 900, so the bar has its fixed width of 480 and is centred: (1400 -
        // 480) / 2 = 460.
        Window w(1400, 900);
        StandardSnackbar::show(w.get(), QStringLiteral("Saved"));
        const QRect r = SnackbarMessenger::of(w.get())->current()->geometry();
        EXPECT_EQ(r.width(), 480);
        EXPECT_EQ(r.left(), 460);
    }
    {
        // Just as wide, but the shorter side is 500, below 600. The bar now spans the window less
        // 16 on each side, which shows that width alone does not decide.
        Window w(1400, 500, ThemeMode::light);
        StandardSnackbarVariants::warning(w.get(), QStringLiteral("Pod battery low"));
        const QRect r = SnackbarMessenger::of(w.get())->current()->geometry();
        EXPECT_EQ(r.left(), 16);
        EXPECT_EQ(r.width(), 1400 - 32);
        // QRect::bottom() is top + height - 1, hence the extra 1 to get the real gap under the
        // bar.
        EXPECT_EQ(w->height() - r.bottom() - 1, 16);
        EXPECT_TRUE(test::waitUntil([&] { return SnackbarMessenger::of(w.get())->current()->entrance() >= 1.0; }));
        w.snapshotBothThemes(w.get(), QStringLiteral("snackbar_warning_wide"));
    }
}

// The indicator starts online without a banner, so the banner seen later comes from the change and
// not from construction. Going back online is checked without running the event loop: the banner
// has to be hidden by the time setOnline returns.
TEST(OfflineIndicator, BannerOnlyAfterAChangeToOffline) {
    Window w(800, 300);
    auto* child = new QLabel(QStringLiteral("workspace"));
    auto* indicator = new OfflineIndicator(child, w.get());
    indicator->resize(800, 300);
    indicator->show();
    EXPECT_TRUE(indicator->isOnline());
    EXPECT_FALSE(indicator->banner()->isVisible());
    indicator->setOnline(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(indicator->banner()->isVisible());
    EXPECT_EQ(indicator->banner()->accessibleName(), QStringLiteral("You are offline"));
    EXPECT_GE(indicator->banner()->height(), 36);
    w.snapshotBothThemes(indicator, QStringLiteral("offline_indicator"));
    indicator->setOnline(true);
    EXPECT_FALSE(indicator->banner()->isVisible());
}

TEST(Adaptive, TabletTestIsTheShorterSide) {
    // The limit is inclusive and applies to the shorter side: 1400 × 599 fails by one, 1400 × 600
    // passes, and 599 × 900 shows that height does not make up for width.
    EXPECT_FALSE(isTabletSize(1400, 599));
    EXPECT_TRUE(isTabletSize(1400, 600));
    EXPECT_FALSE(isTabletSize(599, 900));
    Window w(700, 500);
    auto* child = new QLabel(QStringLiteral("x"));
    // This page and the HideOnTablet below live on the stack although they have a parent. They
    // must be declared after the window, so that they are destroyed first and leave its child
    // list; otherwise the parent would delete stack objects.
    KvTabletPageWidth page(child, 720, w.get());
    page.resize(700, 500);
    page.show();
    EXPECT_FALSE(page.isLimited());
    HideOnTablet hide(new QLabel(QStringLiteral("handle")), w.get());
    hide.show();
    EXPECT_TRUE(hide.childShown());
    // Only the window is resized, to a shorter side of exactly 600; the widget has to notice
    // through the window's events, which processEvents lets through.
    w->resize(1400, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hide.childShown());
}

TEST(Adaptive, SheetIsADialogOnTabletWindowsAndReturnsItsResult) {
    Window w(1000, 800);
    // Created outside the builder so that the test keeps a pointer to it: closeRouteOf later finds
    // the route from its content. The QPointer covers the content being deleted along with its
    // route.
    QPointer<QLabel> content = new QLabel(QStringLiteral("Pick one"));
    auto task = showAdaptiveSheet<QString>(w.get(), [&] { return content.data(); }, {.dialogMaxWidth = 420});
    QCoreApplication::processEvents();
    // value(0) yields null for an empty list instead of reading out of range, so a sheet that
    // failed to open ends in the assertion below.
    OverlayRoute* route = OverlayHost::of(w.get())->routes().value(0);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->style().kind, RouteStyle::Kind::dialog);
    EXPECT_LE(route->contentRect().width(), 420);
    // The second limit of the sheet: 90 % of the 800 high window, which is 720.
    EXPECT_LE(route->contentRect().height(), 0.9 * 800);
    QTest::qWait(250);
    w.snapshotBothThemes(w.get(), QStringLiteral("adaptive_sheet_dialog"));
    // Closes from the inside, as a button in the sheet would. The value passed here has to come
    // out of the task, so its type must match the QString the sheet was opened with.
    closeRouteOf(content, QStringLiteral("B"));
    EXPECT_EQ(kv::test::runTask(std::move(task)), QStringLiteral("B"));
}

TEST(Adaptive, SheetIsABottomSheetOnShortWindowsAndBarrierDismisses) {
    // One pixel short of the tablet limit, so the same call that opened a dialog above now opens a
    // bottom sheet.
    Window w(1400, 599);
    auto task = showAdaptiveSheet<int>(w.get(), [] { return new QLabel(QStringLiteral("Sheet")); });
    QCoreApplication::processEvents();
    OverlayRoute* route = OverlayHost::of(w.get())->routes().value(0);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->style().kind, RouteStyle::Kind::sheet);
    // The point is in route coordinates, near the top left corner and far from a sheet at the
    // bottom, so the click lands on the barrier. A dismissal carries no value, hence nullopt.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
}

TEST(Adaptive, DesktopSheetOfAdaptiveSheetShow) {
    Window w(1400, 900);
    QPointer<QLabel> content = new QLabel(QStringLiteral("Search"));
    // Taller than the window on purpose: without it the content would stay under the height limit
    // and the check of 0.9 × 900 = 810 would prove nothing.
    content->setMinimumHeight(2000);
    auto task = AdaptiveSheet::showFullScreen<bool>(w.get(), [&] { return content.data(); });
    QCoreApplication::processEvents();
    OverlayRoute* route = OverlayHost::of(w.get())->routes().value(0);
    EXPECT_EQ(route->style().radius, 16);
    EXPECT_EQ(route->contentRect().width(), 800);
    EXPECT_LE(route->contentRect().height(), 810);
    // Pops the route without a value, so the task must end with nullopt and not with a default
    // false.
    OverlayHost::of(w.get())->maybePop();
    EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
}

// Escape is sent to a line edit inside the content, so the key has to get from the focused field
// to the route. The second case separates the two flags: a barrier that ignores clicks must not
// switch off Escape.
TEST(OverlayRoute, EscapeClosesUnlessTheRouteKeepsItself) {
    Window w(1400, 900);
    struct Case {
        const char* name;
        RouteStyle::Kind kind;
        bool barrier, escape, closes;
    } cases[] = {
        {"sheet", RouteStyle::Kind::sheet, true, true, true},
        {"dialog a click outside leaves open", RouteStyle::Kind::dialog, false, true, true},
        {"progress that stays", RouteStyle::Kind::dialog, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* content = new QWidget;
        auto* field = new QLineEdit(content);
        (new QVBoxLayout(content))->addWidget(field);
        RouteStyle style;
        style.kind = c.kind;
        style.barrierDismissible = c.barrier;
        style.escapeDismissible = c.escape;
        // A closed route may already be deleted when it is checked, so a null pointer counts as
        // closed below.
        QPointer<OverlayRoute> route = new OverlayRoute(content, style);
        auto task = showRoute<bool>(w.get(), route);
        QCoreApplication::processEvents();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(!route || route->isClosed(), c.closes);
        // The route that ignores Escape is still open here. It has to be closed by hand, or its
        // task would have no result to finish with.
        if (route && !route->isClosed()) route->closeWith();
        EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
    }
}

// Follows the focus through one sheet, then through two stacked ones. Each close must hand the
// focus to what lies directly beneath: the route below if there is one, else the page's control
// that had it before.
TEST(OverlayRoute, FocusGoesBackToThePageOrTheRouteBelowWhenOneCloses) {
    Window w(1400, 900);
    auto* page = new QWidget(w.get());
    auto* first = new QPushButton(QStringLiteral("First"), page);
    auto* second = new QPushButton(QStringLiteral("Second"), page);
    auto* v = new QVBoxLayout(page);
    v->addWidget(first);
    v->addWidget(second);
    page->setGeometry(0, 0, 400, 200);
    page->show();
    // QApplication::focusWidget() reports a widget only in the active window, so the window is
    // activated before the focus is set. The second button is used because a mere fallback to the
    // first control in the tab order would then be noticed.
    w->activateWindow();
    second->setFocus();
    QCoreApplication::processEvents();
    // Makes a fresh route for each opening, since a closed one cannot be counted on to exist. Its
    // button gives the focus somewhere to go inside the sheet.
    const auto sheet = [] {
        auto* content = new QWidget;
        (new QVBoxLayout(content))->addWidget(new QPushButton(QStringLiteral("Inside"), content));
        RouteStyle style;
        style.kind = RouteStyle::Kind::sheet;
        return new OverlayRoute(content, style);
    };
    // Closed by its own control: the focus is back on the page's button.
    QPointer<OverlayRoute> lower = sheet();
    auto lowerTask = showRoute<bool>(w.get(), lower);
    QCoreApplication::processEvents();
    // The sheet must first take the focus, or finding it on the page's button after the close
    // would prove nothing.
    EXPECT_TRUE(lower->isAncestorOf(QApplication::focusWidget()));
    closeRouteOf(lower->content());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(kv::test::runTask(std::move(lowerTask)), std::nullopt);

    // A sheet over a sheet: after the upper closes, Escape closes the lower without a click.
    lower = sheet();
    lowerTask = showRoute<bool>(w.get(), lower);
    QCoreApplication::processEvents();
    QPointer<OverlayRoute> upper = sheet();
    auto upperTask = showRoute<bool>(w.get(), upper);
    QCoreApplication::processEvents();
    // Goes to whichever widget has the focus, which should be inside the upper sheet; only that
    // one may close, as the lower must still take the next Escape.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(kv::test::runTask(std::move(upperTask)), std::nullopt);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus may rest on the route itself or on a control in it; either way Escape reaches the
    // lower route.
    EXPECT_TRUE(focused == lower || lower->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(kv::test::runTask(std::move(lowerTask)), std::nullopt);
    // The page's button gets the focus back although two routes were opened and closed over it.
    EXPECT_EQ(QApplication::focusWidget(), second);
}

// A control inside that took the focus is hidden and replaced (a sheet rebuilding itself): the
// focus stays in the route and Escape still closes it.
TEST(OverlayRoute, EscapeClosesAfterTheFocusedControlInsideIsReplaced) {
    Window w(1400, 900);
    auto* page = new QWidget(w.get());
    auto* below = new QPushButton(QStringLiteral("Below"), page);
    (new QVBoxLayout(page))->addWidget(below);
    page->setGeometry(0, 0, 400, 200);
    page->show();
    w->activateWindow();
    below->setFocus();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The group that will be replaced. Hiding it takes the focus from the button inside, which is
    // the situation under test.
    QPointer<QWidget> part = new QWidget(content);
    auto* pressed = new QPushButton(QStringLiteral("Resend"), part);
    (new QVBoxLayout(part))->addWidget(pressed);
    column->addWidget(part);
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    QPointer<OverlayRoute> route = new OverlayRoute(content, style);
    auto task = showRoute<bool>(w.get(), route);
    QCoreApplication::processEvents();
    pressed->setFocus();
    // Without this the test could pass without the focused control ever having been removed.
    ASSERT_EQ(QApplication::focusWidget(), pressed);
    // The old part is hidden and only scheduled for deletion, then the new part is added before
    // events run, the way a sheet rebuilds itself in answer to a click on its own button.
    part->hide();
    part->deleteLater();
    auto* fresh = new QWidget(content);
    (new QVBoxLayout(fresh))->addWidget(new QPushButton(QStringLiteral("Resend"), fresh));
    column->addWidget(fresh);
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    // keyClick needs a widget. If the focus was lost altogether the key goes to the window, and
    // the check below decides whether the route still closed.
    QTest::keyClick(focused ? focused : w.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!route || route->isClosed());
    if (route && !route->isClosed()) route->closeWith();
    EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
}

// Closes the route with a date directly instead of clicking a day, so it covers the path from the
// route to the task and not the calendar's own input.
TEST(Pickers, DatePickerReturnsTheChosenDate) {
    Window w(1000, 800, ThemeMode::light);
    const QDate today(2024, 5, 10);
    auto task = showKvDatePicker(w.get(), today.addDays(30), today, today.addDays(365), QStringLiteral("Select date of birth"));
    QCoreApplication::processEvents();
    QTest::qWait(250);
    w.snapshotBothThemes(w.get(), QStringLiteral("date_picker"));
    OverlayRoute* route = OverlayHost::of(w.get())->routes().value(0);
    ASSERT_NE(route, nullptr);
    // One day after the date the picker was opened with (10 June instead of 9 June 2024), so a
    // task that merely returned the starting date would fail.
    route->closeWith(today.addDays(31));
    EXPECT_EQ(kv::test::runTask(std::move(task)), today.addDays(31));
}

TEST(Pickers, AClosedRouteThroughItsWidgetPointerIsDismissed) {
    Window w(1000, 800, ThemeMode::light);
    auto task = showKvDatePicker(w.get(), QDate(2024, 5, 10), QDate(2024, 1, 1), QDate(2025, 1, 1), QStringLiteral("Select date"));
    QCoreApplication::processEvents();
    // Held as a plain QWidget, so the call below goes through the base class interface. The
    // waiting task must still finish, with nullopt; otherwise its caller would hang.
    QWidget* route = OverlayHost::of(w.get())->routes().value(0);
    ASSERT_NE(route, nullptr);
    route->close(); // QWidget::close, as any code holding a plain widget would call it
    EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
}

// Ties the icon table to the manifest: each entry must name a Windows and a macOS file listed
// there and have a fallback other than 0. An icon added or removed also needs the count here
// changed.
TEST(DesktopIcons, EveryGetterHasBothLooksAndIsInTheManifest) {
    const auto& entries = DesktopIcons::entries();
    EXPECT_EQ(entries.size(), 69);
    QFile manifest(test::sourcePath("app/design_system/desktop_icons.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // The manifest is split into lines and contains() compares whole ones, so a name must match
    // exactly; part of a longer file name is not enough.
    const QStringList files = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const auto& e : entries) {
        EXPECT_TRUE(files.contains(QLatin1String(e.windows))) << e.getter;
        EXPECT_TRUE(files.contains(QLatin1String(e.macos))) << e.getter;
        EXPECT_NE(e.fallback, 0u) << e.getter;
    }
    const auto windows = [](const char* getter) { return DesktopIcons::byName(QLatin1String(getter), KvLook::Family::windows).name; };
    const auto mac = [](const char* getter) { return DesktopIcons::byName(QLatin1String(getter), KvLook::Family::macOS).name; };
    EXPECT_EQ(windows("playFilled"), windows("play"));
    EXPECT_EQ(mac("export"), mac("share"));
    // Two getters may share an icon in one look and differ in the other: time and clock are the
    // same on Windows but not on macOS, so an alias has to be checked per family.
    EXPECT_EQ(windows("time"), windows("clock"));
    EXPECT_NE(mac("time"), mac("clock"));
    EXPECT_EQ(DesktopIcons::warning().name, QStringLiteral("warning_24_regular"));
    EXPECT_EQ(DesktopIcons::checkCircleFilled().name, QStringLiteral("checkmark_circle_24_filled"));
}

TEST(DesktopStyling, ColoursByBrightness) {
    // Both windows exist at the same time with different themes, so each colour must be looked up
    // through the widget passed in and not from one global setting.
    Window dark(300, 100, ThemeMode::dark);
    Window light(300, 100, ThemeMode::light);
    EXPECT_EQ(KvLook::of(dark.get()).stroke.rgba(), 0xFF3D3D3D);
    EXPECT_EQ(KvLook::of(light.get()).stroke.rgba(), 0xFFE5E5E5);
    EXPECT_EQ(DesktopStyling::accentColor(light.get()).rgba(), 0xFF0078D4);
    EXPECT_EQ(KvLook::of(dark.get()).error.rgba(), 0xFFFF99A4);
    // The tolerance leaves room for alpha rounded to 8 bits, which is off by at most half of 1 /
    // 255, about 0.002.
    EXPECT_NEAR(KvLook::of(dark.get()).panelFill.alphaF(), 0.8, 0.003);
    // In light a pressed fill equals the hover fill, while in dark it is fainter than hover.
    EXPECT_EQ(DesktopStyling::pressedFill(light.get()), KvLook::of(light.get()).hover);
    EXPECT_LT(DesktopStyling::pressedFill(dark.get()).alphaF(), KvLook::of(dark.get()).hover.alphaF());
    EXPECT_EQ(KvLook::macOS(KvTheme::light()).selection, KvTokens::light().raised2);
    // The two flags control the left and right edges; the top and bottom stay without a border in
    // both cases.
    const auto none = DesktopStyling::micaPanelDecoration(dark.get(), false, false);
    EXPECT_FALSE(none.left || none.right || none.top || none.bottom);
    const auto both = DesktopStyling::micaPanelDecoration(dark.get(), true, true);
    EXPECT_TRUE(both.left && both.right);
    EXPECT_FALSE(both.top || both.bottom);
}

TEST(WindowsHoverItem, SelectedHoveredAndPressedFills) {
    Window w(300, 200);
    auto* item = new WindowsHoverItem(new QLabel(QStringLiteral("Row")), true, 4, {}, w.get());
    item->setGeometry(0, 0, 300, 40);
    item->show();
    QTest::mouseMove(item, QPoint(20, 20));
    // The enter event is sent by hand so that the hover does not depend on what the platform
    // delivers for a simulated mouse move.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(item, &enter);
    // The item is selected and hovered at once, and this is the fill expected of that combination.
    // It is then deselected so that the press can be seen on its own, with 0.04.
    EXPECT_NEAR(item->fillColor().alphaF(), 0.12, 0.003);
    EXPECT_EQ(item->borderColor().rgba(), 0xFF3D3D3D);
    item->setSelected(false);
    QTest::mousePress(item, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(item->isPressed());
    EXPECT_NEAR(item->fillColor().alphaF(), 0.04, 0.003);
    QTest::mouseRelease(item, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(item->isPressed());
    w.snapshotBothThemes(w.get(), QStringLiteral("windows_hover_item"));
}

// Runs one set of input checks over four button types, so that they behave alike for mouse,
// keyboard and the disabled state. A new type of button joins by adding a line to the table.
TEST(KvTapWidget, TapAndPressWidgetsAreButtonsThatTapOnceOnAClickSpaceAndReturn) {
    Window w(300, 200);
    struct Case {
        const char* name;
        std::function<KvButtonBase*(QWidget*)> make;
    };
    const std::vector<Case> cases = {
        {"tap widget", [](QWidget* p) { return new KvTapWidget(p); }},
        {"press widget", [](QWidget* p) { return new KvPressWidget(p); }},
        {"windows hover item", [](QWidget* p) { return new WindowsHoverItem(new QLabel(QStringLiteral("Row")), false, 4, {}, p); }},
        {"macOS hover item", [](QWidget* p) { return new MacOSHoverItem(new QLabel(QStringLiteral("Row")), false, {}, 6, {}, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvButtonBase* b = c.make(w.get());
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(b));
        EXPECT_EQ(b->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        b->setGeometry(0, 0, 200, 40);
        b->show();
        b->setFocus(Qt::TabFocusReason);
        // Counts taps from here on; the later checks compare with this running total until it is
        // cleared for the disabled case.
        QSignalSpy taps(b, &KvButtonBase::tapped);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(taps.size(), 1) << "click";
        QTest::mouseClick(b, Qt::RightButton, {}, QPoint(20, 20));
        // The button is 200 wide and the release comes at x 250, so the press is abandoned. The
        // total must still be 1 from the first click.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_TRUE(b->isDown());
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(250, 20));
        EXPECT_EQ(taps.size(), 1) << "right click, or a release outside";
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            // Read anew for each key, so that a key that taps twice or not at all is reported
            // under its own name.
            const qsizetype before = taps.size();
            QTest::keyClick(b, key);
            EXPECT_EQ(taps.size(), before + 1) << "key " << key;
        }
        b->setEnabled(false);
        taps.clear();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(b, key);
        EXPECT_EQ(taps.size(), 0) << "disabled";
        // Removed before the next case, which puts its button at the same place in the same
        // window.
        delete b;
    }
}

// The height is the font size times the factor: 13 × 1.3 = 16.9. The wrapped text has lines of 13
// × 1.5 = 19.5 and cannot fit 60 in one, so at least two are expected, less 0.5 for rounding.
TEST(KvText, LineHeightIsSizeTimesHeight) {
    EXPECT_NEAR(KvText::lineHeight(KvTheme::sans(13, {}, {}, 1.3)), 16.9, 1e-6);
    EXPECT_NEAR(KvText::lineHeight(KvTheme::sans(10, 700, {}, 1.0)), 10, 1e-6);
    const QSizeF two = KvText::measure(KvTheme::sans(13, {}, {}, 1.5), QStringLiteral("one two three four five six seven"), 60,
                                       {.maxLines = 0});
    EXPECT_GE(two.height(), 2 * 19.5 - 0.5);
    EXPECT_LE(two.width(), 60);
}

// A line feed in a wrapping text starts a new line; the widest paragraph gives the width.
TEST(KvText, ALineFeedInAWrappingTextStartsALine) {
    const TextStyle style = KvTheme::sans(14, 600, {}, 1.5);
    const QString first = QStringLiteral("No session data for this team yet.");
    const QString second = QStringLiteral("Import a CSV or sync pods to see analytics.");
    // 14 × 1.5 = 21, so one paragraph should measure about 21 and two about 42. The width of 600
    // is meant to hold each paragraph on a single line, which leaves the line feed as the only
    // break.
    const double line = KvText::lineHeight(style);
    const QSizeF one = KvText::measure(style, second, 600, {.maxLines = 0});
    const QSizeF both = KvText::measure(style, first + QLatin1Char('\n') + second, 600, {.maxLines = 0});
    EXPECT_NEAR(one.height(), std::ceil(line), 1);
    EXPECT_NEAR(both.height(), std::ceil(2 * line), 1);
    EXPECT_NEAR(both.width(), one.width(), 1); // the longer line, not the two run together
    // Two lines at most: the second ends in an ellipsis and is no line feed of its own.
    const QSizeF capped = KvText::measure(style, first + QLatin1Char('\n') + second + QLatin1Char('\n') + first, 600, {.maxLines = 2});
    // Three paragraphs would need 63; the limit of two lines keeps the height at 42.
    EXPECT_NEAR(capped.height(), std::ceil(2 * line), 1);
}

namespace {

// Covers both sides of the limits: 10 is already red, 0.1 already amber, and 0.05 in either
// direction counts as flat. The neutral -0.05 is muted because flatness is tested before the kind.
// No case expects green, not even a falling load.
TEST(ComparisonColors, ChangesAreNeverColouredAsGood) {
    const KvTokens& t = KvTokens::light();
    using K = ComparisonDeltaKind;
    const struct {
        std::optional<double> delta;
        K kind;
        QColor expected;
    } cases[] = {
        {20.0, K::load, t.red},         {10.0, K::load, t.red},          {5.0, K::load, t.amber},        {0.1, K::load, t.amber},
        {-5.0, K::load, t.inkMuted},    {20.0, K::neutral, t.inkSubtle}, {-20.0, K::neutral, t.inkSubtle}, {0.05, K::load, t.inkMuted},
        {-0.05, K::neutral, t.inkMuted}, {std::nullopt, K::load, t.inkMuted},
    };
    // The -1 only labels a failure for the case without a value; the comparison itself gets the
    // empty optional.
    for (const auto& c : cases) EXPECT_EQ(comparisonDeltaColor(t, c.delta, c.kind), c.expected) << c.delta.value_or(-1);
    const KvTokens& d = KvTokens::dark();
    // The parentheses around the array are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas in the template list and the braces.
    EXPECT_EQ(comparisonSessionAccentColors(d), (std::array<QColor, 4>{d.blue, d.green, d.amber, d.violet}));
}

} // namespace
