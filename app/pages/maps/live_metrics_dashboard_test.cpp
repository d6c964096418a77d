/*
 * Runs the replay dashboard in a real shown window and checks what it displays and what its
 * controls ask for. A test builds a DashboardWindow, pushes a hand-made replay state through its
 * container, lets events run, then reads the dashboard's accessors or clicks its parts. Because a
 * recorder listens to the control signals, a click ends up in a list of names instead of moving
 * the replay, so the state changes only when a test sets it. The status, zone colour and band
 * weight checks call static functions and need no window.
 */
#include "app/pages/maps/live_metrics_dashboard.h"
#include "app/pages/maps/map_icon_action.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Records control requests in the order they arrive, with seek and speed arguments kept in
// separate lists. Being connected is what makes the dashboard emit rather than act on the replay
// holder. The lambdas capture this object's address, so it must neither move nor die before the
// dashboard.
struct DashboardCalls {
    QStringList calls;
    std::vector<double> seeks, speeds;
    void listen(LiveMetricsDashboard* d) {
        using D = LiveMetricsDashboard;
        QObject::connect(d, &D::seekRequested, d, [this](double v) { calls << "seekTo"; seeks.push_back(v); });
        QObject::connect(d, &D::playbackSpeedRequested, d, [this](double v) { calls << "setPlaybackSpeed"; speeds.push_back(v); });
        QObject::connect(d, &D::stopRequested, d, [this] { calls << "stop"; });
        QObject::connect(d, &D::pauseRequested, d, [this] { calls << "pause"; });
        QObject::connect(d, &D::resumeRequested, d, [this] { calls << "resume"; });
        QObject::connect(d, &D::startRequested, d, [this] { calls << "start"; });
        QObject::connect(d, &D::loopToggleRequested, d, [this] { calls << "toggleLoop"; });
    }
};

// Owns a window with the dashboard at its bottom edge. Member order matters: root is declared
// after container, calls and closed, so it is destroyed first and takes the dashboard with it
// while the things the dashboard refers to still exist.
struct DashboardWindow {
    explicit DashboardWindow(int w = 1400, int h = 900) {
        root = std::make_unique<QWidget>();
        // The theme manager is attached to the root before the dashboard is created, so the
        // dashboard starts out under the dark theme.
        manager = new ThemeManager(root.get(), ThemeMode::dark);
        root->resize(w, h);
        auto* v = new QVBoxLayout(root.get());
        v->setContentsMargins(0, 0, 0, 0);
        v->addStretch(1);
        dashboard = new LiveMetricsDashboard(container, root.get());
        // Close requests are counted apart from the recorder, so they don't appear in the calls
        // list.
        QObject::connect(dashboard, &LiveMetricsDashboard::closeRequested, [this] { closed++; });
        calls.listen(dashboard);
        v->addWidget(dashboard);
        // The window has to be shown, since isVisible() on a child such as the gauge is false
        // while its window is hidden.
        root->show();
        QCoreApplication::processEvents();
    }
    // Replaces the whole replay state, then runs pending events so that queued refresh and layout
    // work is done before the caller checks anything.
    void set(BLESimulationState s) {
        container.notifier(bLESimulationProvider).setState(std::move(s));
        QCoreApplication::processEvents();
    }
    // Saves one picture per theme, starting with the current one, under names like
    // "live_dashboard_playing_1400x900_dark". The mode is switched after both pictures, so the
    // window ends in the theme it began with.
    void snapshotBothThemes(const QString& name) {
        const QString size = QStringLiteral("_%1x%2").arg(root->width()).arg(root->height());
        for (int i = 0; i < 2; ++i) {
            const bool dark = KvTokens::of(root.get()).isDark();
            kv::test::saveSnapshot(root.get(), name + size + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            manager->setMode(dark ? ThemeMode::light : ThemeMode::dark);
            // Jumps the theme animation to its end; otherwise the next picture could catch colours
            // halfway between the themes.
            manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
            QCoreApplication::processEvents();
        }
    }
    ProviderContainer container;
    DashboardCalls calls;
    int closed = 0;
    std::unique_ptr<QWidget> root;
    ThemeManager* manager;
    LiveMetricsDashboard* dashboard;
};

// Builds a loaded replay at 95 of 600 seconds, which the panel shows as "01:35 / 10:00". Progress
// is set on its own to 0.4 and is not derived from those times (95 / 600 is about 0.16). Without
// metrics the optional stays empty, which is the case before the first sample.
BLESimulationState replayAt(SimulationState status, std::optional<LiveMetrics> m = std::nullopt) {
    BLESimulationState s;
    s.status = status;
    s.isInitialized = true;
    s.progress = 0.4;
    s.currentPosition = Duration::fromSeconds(95);
    s.totalDuration = Duration::fromSeconds(600);
    s.dataPointCount = 6000;
    s.liveMetrics = m;
    return s;
}

// The values exercise rounding: 1234.4 m reads 1234 and 210.6 m reads 211. The maximum of 8.0 m/s
// gives a scale of 8.0 * 1.2 = 9.6, labelled 10 in m/s and, as 34.56, 35 in km/h.
LiveMetrics runningMetrics() {
    LiveMetrics m;
    m.totalDistance = 1234.4;
    m.currentSpeed = 6.2;
    m.maxSpeed = 8.0;
    m.hmldDistance = 210.6;
    m.sprintEfforts = 3;
    m.hieCount = 7;
    return m;
}

} // namespace

TEST(LiveMetricsDashboard, BeforeTheFirstSampleEverythingReadsZero) {
    DashboardWindow w;
    // Three different statuses share the word READY, so the word alone doesn't tell whether a
    // replay is loaded.
    for (SimulationState s : {SimulationState::idle, SimulationState::loading, SimulationState::ready}) {
        w.set(replayAt(s));
        EXPECT_EQ(w.dashboard->statusText(), QStringLiteral("READY"));
    }
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Distance"))->value(), QStringLiteral("0"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Distance"))->unit(), QStringLiteral("m"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("HMLD"))->value(), QStringLiteral("0"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Sprints"))->value(), QStringLiteral("0"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Sprints"))->unit(), QString());
    // With no metrics the gauge is hidden, while the tiles stay and read zero.
    EXPECT_FALSE(w.dashboard->speedGauge()->isVisible());
    EXPECT_EQ(w.dashboard->timeText(), QStringLiteral("01:35 / 10:00"));
    EXPECT_EQ(w.dashboard->pointCountText(), QStringLiteral("6000 pts"));
    // Only the unit changes here, so the new texts show that the dashboard refreshes on the unit
    // provider as well as on the replay. Kilometres keep two decimals, metres none.
    w.container.notifier(distanceUnitProvider).setState(DistanceUnit::kilometers);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Distance"))->value(), QStringLiteral("0.00"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Distance"))->unit(), QStringLiteral("km"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("HMLD"))->value(), QStringLiteral("0.00"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("HMLD"))->unit(), QStringLiteral("km"));
}

TEST(LiveMetricsDashboard, StatusWordsAndColours) {
    struct Row { SimulationState s; const char* word; quint32 colour; };
    for (const Row r : {Row{SimulationState::playing, "LIVE", 0xFF4CAF50}, Row{SimulationState::paused, "PAUSED", 0xFFFF9800},
                        Row{SimulationState::completed, "COMPLETE", 0xFF2196F3}, Row{SimulationState::error, "ERROR", 0xFFF44336},
                        Row{SimulationState::idle, "READY", 0xFF9E9E9E}}) {
        EXPECT_EQ(LiveMetricsDashboard::statusWord(r.s), QString::fromLatin1(r.word));
        EXPECT_EQ(LiveMetricsDashboard::statusColor(r.s), argb(r.colour)) << r.word;
    }
}

TEST(LiveMetricsDashboard, SpeedZonesAndBarBands) {
    // Each threshold is tried on both sides: a speed exactly on 2.0, 5.5 or 7.0 still belongs to
    // the slower zone, and the next colour starts just above it.
    const std::vector<std::pair<double, quint32>> zones = {{7.01, 0xFFE91E63}, {7.0, 0xFF00BCD4}, {5.51, 0xFF00BCD4},
                                                           {5.5, 0xFF42A5F5}, {2.01, 0xFF42A5F5}, {2.0, 0xFF9E9E9E}};
    for (const auto& [s, c] : zones) EXPECT_EQ(LiveMetricsDashboard::speedZoneColor(s), argb(c)) << s;
    // Maximum 5 m/s: scale 6, weights 33, 58, 25 and no pink band.
    const auto w6 = SpeedBar::bandWeights(6.0);
    // Each weight is the zone's share of the scale in percent: 2.0 / 6 gives 33, (5.5 - 2.0) / 6
    // gives 58 and (7.0 - 5.5) / 6 gives 25. Pink would start at 7.0, beyond the scale of 6, so
    // its weight falls to zero or below.
    EXPECT_EQ(w6[0], 33);
    EXPECT_EQ(w6[1], 58);
    EXPECT_EQ(w6[2], 25);
    EXPECT_LE(w6[3], 0);
    SpeedBar bar;
    bar.setSpeed(7.5, 5.0);
    EXPECT_DOUBLE_EQ(bar.scale(), 6.0);
    // 7.5 / 6 is 1.25, so the fraction is capped at 1 and the fill cannot run past the bar.
    EXPECT_DOUBLE_EQ(bar.fillFraction(), 1.0);
}

TEST(LiveMetricsDashboard, RunningMetricsAndTheGauge) {
    DashboardWindow w;
    w.set(replayAt(SimulationState::playing, runningMetrics()));
    EXPECT_EQ(w.dashboard->statusText(), QStringLiteral("LIVE"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("Distance"))->value(), QStringLiteral("1234"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("HMLD"))->value(), QStringLiteral("211"));
    EXPECT_EQ(w.dashboard->tile(QStringLiteral("HIE"))->value(), QStringLiteral("7"));
    EXPECT_TRUE(w.dashboard->speedGauge()->isVisible());
    // Speeds in the chosen unit (km/h by default), then in m/s.
    EXPECT_EQ(w.dashboard->gaugeValueText(), QStringLiteral("22.3"));
    EXPECT_EQ(w.dashboard->gaugeUnitText(), QStringLiteral("km/h"));
    EXPECT_EQ(w.dashboard->gaugeScaleTexts(), (QStringList{QStringLiteral("0"), QStringLiteral("Max: 28.8 km/h"), QStringLiteral("35")}));
    w.container.notifier(speedUnitProvider).setState(SpeedUnit::ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.dashboard->gaugeValueText(), QStringLiteral("6.2"));
    EXPECT_EQ(w.dashboard->gaugeUnitText(), QStringLiteral("m/s"));
    EXPECT_EQ(w.dashboard->gaugeScaleTexts(), (QStringList{QStringLiteral("0"), QStringLiteral("Max: 8.0 m/s"), QStringLiteral("10")}));
    w.snapshotBothThemes(QStringLiteral("live_dashboard_playing"));
    // Before any movement: the labels read 0, the bar's scale is already 12.
    LiveMetrics still;
    // These metrics are present but zero, unlike the missing ones before the first sample. The
    // labels follow the real maximum of 0, while the bar uses 10 in its place (10 * 1.2 = 12),
    // which keeps its scale above zero.
    w.set(replayAt(SimulationState::paused, still));
    EXPECT_EQ(w.dashboard->gaugeScaleTexts(), (QStringList{QStringLiteral("0"), QStringLiteral("Max: 0.0 m/s"), QStringLiteral("0")}));
    EXPECT_DOUBLE_EQ(w.dashboard->speedBar()->scale(), 12.0);
    DashboardWindow small(1024, 768);
    small.set(replayAt(SimulationState::ready));
    small.snapshotBothThemes(QStringLiteral("live_dashboard_ready"));
}

TEST(LiveMetricsDashboard, ControlsFollowTheStatus) {
    // The last column is the exact sequence of requests one click on play must cause, joined by
    // commas; an empty string means the click asks for nothing.
    struct Row { SimulationState s; bool seek; bool stop; const char* play; };
    const std::vector<Row> rows = {
        {SimulationState::idle, false, false, ""},          {SimulationState::loading, false, false, ""},
        {SimulationState::error, false, false, ""},         {SimulationState::ready, true, false, "start"},
        {SimulationState::playing, true, true, "pause"},    {SimulationState::paused, true, true, "resume"},
        {SimulationState::completed, true, false, "stop,start"}, // a finished replay plays again from the start
    };
    for (const Row& r : rows) {
        // A fresh window per row starts with an empty calls list, so requests from one status
        // can't leak into the next.
        DashboardWindow w;
        w.set(replayAt(r.s, runningMetrics()));
        EXPECT_EQ(w.dashboard->slider()->isEnabled(), r.seek) << r.play;
        EXPECT_EQ(w.dashboard->stopButton()->isEnabled(), r.stop) << r.play;
        QTest::mouseClick(w.dashboard->playButton(), Qt::LeftButton);
        EXPECT_EQ(w.calls.calls.join(QLatin1Char(',')), QString::fromLatin1(r.play)) << int(r.s);
    }
    DashboardWindow w;
    w.set(replayAt(SimulationState::playing, runningMetrics()));
    EXPECT_EQ(w.dashboard->playButton()->toolTip(), QStringLiteral("Pause"));
    QTest::mouseClick(w.dashboard->stopButton(), Qt::LeftButton);
    QTest::mouseClick(w.dashboard->loopButton(), Qt::LeftButton);
    QTest::mouseClick(w.dashboard->closeButton(), Qt::LeftButton);
    EXPECT_EQ(w.calls.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("toggleLoop")}));
    EXPECT_EQ(w.closed, 1);
}

TEST(LiveMetricsDashboard, SliderSeeksWhileDraggingAndWithArrows) {
    DashboardWindow w;
    w.set(replayAt(SimulationState::paused, runningMetrics()));
    ReplaySlider* slider = w.dashboard->slider();
    const int y = slider->height() / 2;
    // The slider's travel is inset by 6 pixels at either end, so x = 6 is fraction 0 and 6 +
    // (width - 12) / 2 is one half.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(6, y));
    // Built by hand so that the move reports the left button as held, which is what makes it a
    // drag. The event's own button is NoButton because a move isn't caused by a press.
    QMouseEvent move(QEvent::MouseMove, QPointF(6 + (slider->width() - 12) / 2.0, y), slider->mapToGlobal(QPointF(0, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(6 + (slider->width() - 12) / 2, y));
    // A lower bound, because the release may add a seek of its own; only the first two entries
    // have fixed meanings.
    ASSERT_GE(w.calls.seeks.size(), 2u);
    EXPECT_DOUBLE_EQ(w.calls.seeks[0], 0.0);
    EXPECT_NEAR(w.calls.seeks[1], 0.5, 0.01);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    // One arrow step is about 0.01 and starts from the dragged 0.5, not from the state's 0.4: the
    // slider keeps its own value while the recorder takes the seeks.
    EXPECT_NEAR(w.calls.seeks.back(), 0.51, 0.011);
}

TEST(LiveMetricsDashboard, SpeedMenuSetsThePlaybackSpeed) {
    DashboardWindow w;
    w.set(replayAt(SimulationState::playing, runningMetrics()));
    EXPECT_EQ(LiveMetricsDashboard::speedText(1.0), QStringLiteral("1.0x"));
    QTest::mouseClick(w.dashboard->speedChip(), Qt::LeftButton);
    QMenu* menu = w.dashboard->speedMenu();
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"0.5x", "1x", "2x", "5x", "10x"}));
    EXPECT_TRUE(menu->actions()[1]->isChecked()); // the current speed is marked
    // Triggering the action directly doesn't dismiss the popup, hence the explicit close that
    // follows.
    menu->actions()[4]->trigger();
    menu->close();
    ASSERT_EQ(w.calls.speeds, std::vector<double>{10.0});
    auto s = replayAt(SimulationState::playing, runningMetrics());
    s.playbackSpeed = 10.0;
    w.set(s);
    EXPECT_EQ(LiveMetricsDashboard::speedText(10.0), QStringLiteral("10.0x"));
}

// The dashboard at the bottom of a window shorter than its screen: the speed menu opens above
// the chip, inside the window, not past the window's bottom edge.
TEST(LiveMetricsDashboard, TheSpeedMenuOpensInsideTheWindow) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves at least 150 pixels of screen below the window once it is moved to the top. A menu
    // dropped under the chip then has screen space to go to, so staying on screen isn't enough to
    // pass.
    DashboardWindow w(std::min(1400, screen.width()), std::min(900, screen.height() - 150));
    w.root->move(screen.topLeft());
    QCoreApplication::processEvents();
    w.set(replayAt(SimulationState::playing, runningMetrics()));
    QTest::mouseClick(w.dashboard->speedChip(), Qt::LeftButton);
    QMenu* menu = w.dashboard->speedMenu();
    ASSERT_TRUE(menu->isVisible());
    const QRect window(w.root->mapToGlobal(QPoint(0, 0)), w.root->size());
    const QRect chip(w.dashboard->speedChip()->mapToGlobal(QPoint(0, 0)), w.dashboard->speedChip()->size());
    // The geometry is copied while the menu is open, in global coordinates like the window and
    // chip rectangles.
    const QRect shown = menu->geometry();
    menu->close();
    // Checks the setup itself: if the menu fitted below the chip, the two expectations after it
    // would prove nothing about opening upwards.
    ASSERT_GT(chip.bottom() + shown.height(), window.bottom()); // no room below the chip
    EXPECT_TRUE(window.contains(shown)) << shown.y() << " + " << shown.height() << " in " << window.y() << " + " << window.height();
    EXPECT_LE(shown.bottom(), chip.top());
}

TEST(LiveMetricsDashboard, ThePanelBackgroundIsDrawnOncePerSizeAndTheme) {
    DashboardWindow w;
    w.set(replayAt(SimulationState::playing, runningMetrics()));
    w.dashboard->repaint();
    // Showing the window may already have painted the panel, so the count is taken as a baseline
    // and later checks are relative to it.
    const int first = w.dashboard->backgroundDraws();
    EXPECT_GE(first, 1);
    // Ticks repaint the panel without drawing its shadow again.
    for (int i = 0; i < 5; ++i) {
        LiveMetrics m = runningMetrics();
        m.totalDistance += i;
        w.set(replayAt(SimulationState::playing, m));
        w.dashboard->repaint();
    }
    EXPECT_EQ(w.dashboard->backgroundDraws(), first);
    w.root->resize(1024, 768);
    QCoreApplication::processEvents();
    w.dashboard->repaint();
    // A new size costs exactly one redraw, however many repaints the resize causes.
    EXPECT_EQ(w.dashboard->backgroundDraws(), first + 1);
    w.manager->setMode(ThemeMode::light);
    w.manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
    QCoreApplication::processEvents();
    w.dashboard->repaint();
    // A lower bound, since the surface colour may pass through intermediate values during the
    // theme change and each new colour makes the stored background stale.
    EXPECT_GE(w.dashboard->backgroundDraws(), first + 2);
    const QImage shot = w.dashboard->grab().toImage();
    // The panel's surface under the tiles is the light theme's.
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() - 3)), KvTheme::of(w.dashboard).colorScheme.surface);
}
