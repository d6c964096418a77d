// The session's headline tiles and its key metrics: their rules, texts, units, the card
// visibility read from the local backend, the header's toggle, and snapshots.
#include "app/pages/sessions/desktop/components/hero_tile.h"
#include "app/pages/sessions/desktop/components/macos_session_hero_strip.h"
#include "app/pages/sessions/desktop/components/macos_session_metrics_grid.h"
#include "app/pages/sessions/desktop/components/metric_card.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "app/pages/sessions/desktop/components/session_figures.h"

#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/readability.h"
#include "platform/testing/test_output.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

const QString kHeroStripDash = QStringLiteral("\u2014");

// The painted texts; runs that touch on one line (tabular figures come glyph by glyph) are
// joined, icon glyphs left out.
QStringList heroStripTexts(QWidget* root) {
    QStringList out;
    // Points into the list being looped over, so it is valid only until the loop ends.
    const test::PaintedText* previous = nullptr;
    for (const test::PaintedText& t : test::paintedTexts(root)) {
        // U+E000 to U+F8FF is Unicode's private use area, where icon fonts put their glyphs.
        // Skipping leaves the previous run unchanged, so texts on both sides of an icon are still
        // compared with each other.
        if (!t.text.isEmpty() && t.text.at(0).unicode() >= 0xe000 && t.text.at(0).unicode() < 0xf900) continue;
        // Runs join when they share a widget, their tops differ by less than 1 and the gap is
        // under 1.5. With a right edge at 20, a run starting at 21 is appended, while one starting
        // at 22 becomes a new entry.
        if (previous && previous->widget == t.widget && std::abs(previous->rect.top() - t.rect.top()) < 1 &&
            std::abs(t.rect.left() - previous->rect.right()) < 1.5)
            out.back() += t.text;
        else
            out << t.text;
        previous = &t;
    }
    return out;
}

// A themed window of a given size holding one component on the page surface.
struct HeroStripWindow {
    HeroStripWindow(QWidget* component, int w, int h) : window(std::make_unique<QWidget>()) {
        // Starting in dark decides the order in snapshots(): the dark image is saved first.
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        window->setAutoFillBackground(true);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        // The layout makes the component a child of the window, so the window deletes it. Raw
        // pointers the tests keep to it are valid no longer than this struct.
        v->addWidget(component);
        // The stretch takes the spare height, so the component stays at the top instead of being
        // pulled to the window's full height.
        v->addStretch(1);
        window->resize(w, h);
        window->show();
        test::settle(4);
    }
    // Saves one image in each theme. Each pass names its file after the current theme and then
    // switches, so two passes starting in dark save dark and light and leave the window dark again
    // for the next call.
    void snapshots(const QString& name) {
        for (int i = 0; i < 2; ++i) {
            const bool dark = KvTokens::of(window.get()).isDark();
            QPalette pal = window->palette();
            // The window is a plain QWidget filled from its palette, so the surface colour has to
            // be copied into it again after each theme switch.
            pal.setColor(QPalette::Window, KvTokens::of(window.get()).surface);
            window->setPalette(pal);
            test::saveSnapshot(window.get(), name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            manager->setMode(dark ? ThemeMode::light : ThemeMode::dark);
            // Jumps the theme animation to its end; otherwise the next image could catch colours
            // halfway between the two themes.
            manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
            test::settle(2);
        }
    }
    std::unique_ptr<QWidget> window;
    ThemeManager* manager;
};

// Builds a session with just the fields the tiles need. The invited count becomes that many
// default players, and 0 gives an empty list; a nullopt leaves its aggregate unset, which the
// tiles treat as no value.
SessionModel heroStripSession(int invited, std::optional<int64_t> synced, std::optional<double> load, std::optional<double> distance,
                              std::optional<double> topSpeed, std::optional<QString> intensity) {
    SessionModel s;
    s.id = QStringLiteral("s1");
    s.session_players = std::vector<SessionPlayerModel>(static_cast<size_t>(invited));
    s.aggregate_row_count = synced;
    s.aggregate_player_load = load;
    s.aggregate_distance_m = distance;
    s.aggregate_max_speed_ms = topSpeed;
    s.session_intensity = std::move(intensity);
    return s;
}

// The suffix is chosen before rounding: 999.6 is below 1000 and so reads "1000", while 1000 itself
// reads "1.0K". The same happens at 10000, where the decimal is dropped: 9960 gives "10.0K" but
// 10000 gives "10K".
TEST(HeroTileRules, FormatsLoadAndBandsIntensity) {
    const struct {
        double x;
        QString text;
    } loads[] = {{0.4, "0"}, {999.4, "999"}, {999.6, "1000"}, {1000, "1.0K"}, {1500, "1.5K"}, {9960, "10.0K"}, {10000, "10K"}, {12345, "12K"}};
    for (const auto& c : loads) EXPECT_EQ(HeroTileData::formatLoad(c.x), c.text) << c.x;

    // Stored intensities match regardless of case and surrounding spaces, and a level and its
    // colour name lead to the same band. An unknown word such as "extreme" ends up exactly like a
    // missing value.
    const struct {
        std::optional<QString> stored;
        QString band, caption;
        std::optional<KvColor> accent;
    } bands[] = {
        {QStringLiteral(" red "), "RED", "BAND", KvColor::red},   {QStringLiteral("High"), "RED", "BAND", KvColor::red},
        {QStringLiteral("medium"), "AMBER", "BAND", KvColor::amber}, {QStringLiteral("AMBER"), "AMBER", "BAND", KvColor::amber},
        {QStringLiteral("low"), "GREEN", "BAND", KvColor::green},  {QStringLiteral("extreme"), kHeroStripDash, "NOT SET", std::nullopt},
        {std::nullopt, kHeroStripDash, "NOT SET", std::nullopt},
    };
    for (const auto& c : bands) {
        const HeroTileData d = HeroTileData::intensity(c.stored);
        EXPECT_EQ(d.value, c.band) << c.stored.value_or("none").toStdString();
        EXPECT_EQ(d.caption, c.caption);
        EXPECT_EQ(d.accent, c.accent);
    }
}

// Load and distance are divided by the synced count: 1500 / 3 = 500.0 and 15000 / 3 = 5000. Top
// speed is a peak and is just converted, 8.5 * 3.6 = 30.6. The synced accent is amber for a part
// of the roster, green for all of it and absent for none. A zero sum shows a dash, as a missing
// one does.
TEST(HeroTileRules, BuildsTheSixTilesFromTheAggregates) {
    const struct {
        const char* name;
        SessionModel session;
        std::vector<std::vector<QString>> tiles; // value, unit ("" none), caption
        std::optional<KvColor> syncedAccent;
    } cases[] = {
        {"three of five",
         heroStripSession(5, 3, 1500, 15000, 8.5, QStringLiteral("medium")),
         {{"500.0", "AU", "AVG / PLAYER"}, {"5000", "m", "AVG / PLAYER"}, {"30.6", "km/h", "PEAK"}, {"AMBER", "", "BAND"},
          {"3", "/5", "PLAYERS"}, {"5", "", "INVITED"}},
         KvColor::amber},
        {"all synced",
         heroStripSession(5, 5, 6000, 0, std::nullopt, std::nullopt),
         {{"1200.0", "AU", "AVG / PLAYER"}, {kHeroStripDash, "", "AVG"}, {kHeroStripDash, "", "PEAK"}, {kHeroStripDash, "", "NOT SET"},
          {"5", "/5", "ALL DONE"}, {"5", "", "INVITED"}},
         KvColor::green},
        {"none synced",
         heroStripSession(5, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         {{kHeroStripDash, "", "AVG"}, {kHeroStripDash, "", "AVG"}, {kHeroStripDash, "", "PEAK"}, {kHeroStripDash, "", "NOT SET"},
          {"0", "/5", "PLAYERS"}, {"5", "", "INVITED"}},
         std::nullopt},
        {"no roster, rows without load",
         heroStripSession(0, 0, 0, 800, 6, QStringLiteral("high")),
         {{kHeroStripDash, "", "AVG"}, {"800", "m", "AVG / PLAYER"}, {"21.6", "km/h", "PEAK"}, {"RED", "", "BAND"},
          {kHeroStripDash, "", "NO ROSTER"}, {kHeroStripDash, "", "NONE INVITED"}},
         std::nullopt},
    };
    const QStringList labels = {"PLAYER LOAD", "DISTANCE", "TOP SPEED", "INTENSITY", "SYNCED", "PLAYERS"};
    for (const auto& c : cases) {
        const auto tiles = MacOSSessionHeroStrip::buildTiles(c.session, DistanceUnit::meters, SpeedUnit::kmh);
        ASSERT_EQ(tiles.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(tiles[i].label, labels[int(i)]);
            EXPECT_EQ(tiles[i].value, c.tiles[i][0]) << c.name << " " << i;
            EXPECT_EQ(tiles[i].unit.value_or(QString()), c.tiles[i][1]) << c.name << " " << i;
            EXPECT_EQ(tiles[i].caption, c.tiles[i][2]) << c.name << " " << i;
        }
        EXPECT_EQ(tiles[4].accent, c.syncedAccent) << c.name;
        EXPECT_EQ(tiles[0].accent, std::nullopt);
    }
    // Without a count the sums are shown as they are; kilometres and m/s take their decimals.
    const auto other = MacOSSessionHeroStrip::buildTiles(heroStripSession(2, std::nullopt, 420, 4567, 8.25, std::nullopt),
                                                         DistanceUnit::kilometers, SpeedUnit::ms);
    EXPECT_EQ(other[0].value, "420.0");
    EXPECT_EQ(other[1].value, "4.57");
    EXPECT_EQ(other[1].unit, "km");
    EXPECT_EQ(other[2].value, "8.3");
    EXPECT_EQ(other[2].unit, "m/s");
}

TEST(HeroStripWidget, ShowsTheTilesAndFollowsTheUnits) {
    // Declared before the windows so that it is destroyed after them: the strips inside hold a
    // reference to it and subscriptions on its providers.
    ProviderContainer c;
    auto* strip = new MacOSSessionHeroStrip(c, heroStripSession(5, 3, 1500, 15000, 8.5, QStringLiteral("green")));
    HeroStripWindow w(strip, 1400, 900);
    ASSERT_EQ(strip->tiles().size(), 6);
    const QStringList texts = heroStripTexts(strip);
    for (const char* s : {"PLAYER LOAD", "500.0", "AU", "AVG / PLAYER", "5000", "GREEN", "BAND", "/5", "INVITED"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s << " in " << texts.join('|').toStdString();
    EXPECT_EQ(strip->tiles()[3]->data().accent, KvColor::green);
    EXPECT_EQ(strip->tiles()[0]->valueColor(), KvColor::ink);
    int widths = strip->tiles()[0]->width();
    // One pixel of tolerance, because a width that does not divide evenly by six leaves some tiles
    // a pixel wider.
    for (HeroTile* t : strip->tiles()) EXPECT_NEAR(t->width(), widths, 1);
    w.snapshots("session_hero_strip_1400");

    // The strip is not rebuilt here. Its subscriptions call refresh(), which puts new data in the
    // same tiles: 15000 m over three players becomes "5.00" km, and 8.5 m/s needs no conversion.
    c.notifier(distanceUnitProvider).setState(DistanceUnit::kilometers);
    c.notifier(speedUnitProvider).setState(SpeedUnit::ms);
    test::settle(4);
    EXPECT_EQ(strip->tiles()[1]->data().value, "5.00");
    EXPECT_EQ(strip->tiles()[1]->data().unit, "km");
    EXPECT_EQ(strip->tiles()[2]->data().value, "8.5");
    EXPECT_TRUE(heroStripTexts(strip).contains("m/s"));
    w.window->resize(1024, 768);
    test::settle(4);
    w.snapshots("session_hero_strip_1024");

    auto* empty = new MacOSSessionHeroStrip(c, heroStripSession(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    HeroStripWindow e(empty, 1024, 768);
    // A dash is drawn in the subtle ink, while a real value, as in the first strip, takes the
    // normal ink.
    EXPECT_EQ(empty->tiles()[5]->valueColor(), KvColor::inkSubtle);
    EXPECT_TRUE(heroStripTexts(empty).contains("NONE INVITED"));
    e.snapshots("session_hero_strip_empty_1024");
}

SessionDataModel metricsRow(std::optional<double> distance, std::optional<double> perMin, std::optional<double> maxSpeed,
                            std::optional<double> load, std::optional<int64_t> hie) {
    return SessionDataModel{.total_distance_m = distance, .distance_per_min = perMin, .max_speed_ms = maxSpeed, .hie_count = hie,
                            .load_score = load};
}

TEST(MetricsGridRules, SessionFiguresArePerSyncedPlayer) {
    // A missing value adds nothing to a sum; a mean divides by every row (the synced players),
    // as the headline tiles divide the session's sums by its synced players.
    const SessionFigures m = SessionFigures::of({
        metricsRow(6000, 120, 8, 300, 10),
        metricsRow(4000, 60, 9, 0, 5),
        metricsRow(0, std::nullopt, 7, 100, 0),
        metricsRow(std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt),
    });
    EXPECT_EQ(m.players, 4);
    EXPECT_DOUBLE_EQ(m.totalDistance, 10000);
    EXPECT_DOUBLE_EQ(m.avgDistance, 2500);
    EXPECT_DOUBLE_EQ(m.avgSpeed, 0.75); // (2 + 1) m/s over four
    EXPECT_DOUBLE_EQ(m.maxSpeed, 9);
    EXPECT_DOUBLE_EQ(m.avgMaxSpeed, 6);
    EXPECT_DOUBLE_EQ(m.totalLoadScore, 400);
    EXPECT_DOUBLE_EQ(m.avgLoadScore, 100);
    EXPECT_EQ(m.totalHie, 15);
    EXPECT_DOUBLE_EQ(m.avgHie, 3.75);
    EXPECT_DOUBLE_EQ(m.avgDistance, SessionFigures::perPlayer(m.totalDistance, m.players));
    // No rows give the default figures instead of a division by zero, and perPlayer() returns the
    // sum unchanged for a count of 0. The headline tiles show the same 420 in that case.
    EXPECT_EQ(SessionFigures::of({}), SessionFigures{});
    EXPECT_DOUBLE_EQ(SessionFigures::perPlayer(420, 0), 420);

    // The card width does not simply grow with the window: 1100 gives 120 while 1000 gives 200, so
    // narrower windows follow another rule. These rows all stay between 120 and 200.
    const struct {
        double window;
        int width;
    } widths[] = {{1400, 146}, {1800, 200}, {1100, 120}, {1000, 200}, {600, 200}, {300, 120}};
    for (const auto& c : widths) EXPECT_EQ(MetricCard::widthFor(c.window), c.width) << c.window;
}

// Runs the grid against the local backend, with a coach as the current user and one session owned
// by that coach. Tests add visibility rows with hide() and set the collapsed flag before open(),
// which passes that flag to the grid's constructor.
class SessionMetricsGridTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::test::coachA}, {"role_id", 2}}));
        insertRow("sessions", {{"id", devserver::test::sessionA}, {"name", "Grid"}, {"user_id", devserver::test::coachA}});
    }
    void TearDown() override {
        // The window goes first because its grid refers to the container; the container goes
        // before the backend its providers read from.
        window.reset();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Stores one row per metric key that marks it as not visible for the session. Rows add up over
    // several calls within a test.
    void hide(std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            insertRow("session_metric_visibility", {{"session_id", devserver::test::sessionA}, {"metric_key", k}, {"is_visible", false}});
    }
    MacOSSessionMetricsGrid* open(std::vector<SessionDataModel> rows, int w = 1400, int h = 900) {
        grid = new MacOSSessionMetricsGrid(*c, QString::fromStdString(devserver::test::sessionA), QString::fromStdString(devserver::test::coachA),
                                           std::move(rows), collapsed);
        // The fixture just counts the signal and folds nothing, so a test can tell a request to
        // toggle from an actual change.
        QObject::connect(grid, &MacOSSessionMetricsGrid::collapseToggled, [this] { ++toggles; });
        window = std::make_unique<HeroStripWindow>(grid, w, h);
        return grid;
    }
    QStringList cardLabels() const {
        QStringList out;
        for (MetricCard* card : grid->cards()) out << card->label();
        return out;
    }
    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<HeroStripWindow> window;
    // Owned by the window; it dangles after window.reset() until open() is called again.
    MacOSSessionMetricsGrid* grid = nullptr;
    bool collapsed = false;
    int toggles = 0;
};

TEST_F(SessionMetricsGridTest, ShowsTheFourCardsWithTheirTextsAndToggles) {
    // The missing distance and the zero speeds still count as players: 10000 / 3 gives 3333 m, and
    // (100 + 50 + 0) / 60 / 3 is 0.83 m/s, or 3.0 km/h. Load is 400.25 / 3 = 133.4, and the 15
    // events are a total, not an average.
    open({metricsRow(6000, 100, 8, 300.25, 10), metricsRow(4000, 50, 9, 100, 5), metricsRow(std::nullopt, 0, 0, 0, 0)});
    ASSERT_NE(grid->header(), nullptr);
    EXPECT_EQ(grid->header()->title(), "KEY METRICS");
    EXPECT_EQ(cardLabels(), QStringList({"AVG DISTANCE", "AVG SPEED", "AVG LOAD SCORE", "HIE EVENTS"}));
    // The cards' texts are read once they are shown (a busy machine may not have laid them out yet).
    test::waitUntil([&] { return heroStripTexts(grid).contains(QStringLiteral("AVG DISTANCE")); });
    const QStringList texts = heroStripTexts(grid);
    QStringList values;
    for (MetricCard* card : grid->cards()) values << card->value();
    EXPECT_EQ(values, QStringList({"3333 m", "3.0 km/h", "133.4 AU", "15"}));
    for (const char* s : {"KEY METRICS", "AVG DISTANCE", "3 PLAYERS", "MAX: 32.4 KM/H", "TOTAL: 400.3 AU", "AVG: 5.0 / PLAYER"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s << " in " << texts.join('|').toStdString();
    // 146 is the width MetricCard::widthFor() gives for a 1400 window; a card goes beyond it when
    // its content needs more.
    for (MetricCard* card : grid->cards()) EXPECT_EQ(card->width(), std::max(146, card->contentWidth()));
    window->snapshots("session_metrics_grid_1400");

    c->notifier(distanceUnitProvider).setState(DistanceUnit::kilometers);
    test::settle(4);
    EXPECT_EQ(grid->cards()[0]->value(), "3.33 km");

    // A click and the Return key each emit the toggle signal once. The cards stay open, since
    // nothing has called setCollapsed() yet.
    QTest::mouseClick(grid->header(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    grid->header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid->header(), Qt::Key_Return);
    EXPECT_EQ(toggles, 2);
    // The host keeps the flag: the grid only shows it.
    grid->setCollapsed(true);
    test::settle(4);
    EXPECT_TRUE(grid->header()->isFolded());
    // Visibility is asked relative to the grid, so the answer reflects the folding and not the
    // state of the window around it.
    EXPECT_FALSE(grid->cards()[0]->isVisibleTo(grid));
    grid->setCollapsed(false);
    EXPECT_TRUE(grid->cards()[0]->isVisibleTo(grid));

    window->window->resize(1024, 768);
    test::settle(4);
    // The window's width where the texts fit in it, wider where they would be cut.
    for (MetricCard* card : grid->cards()) EXPECT_EQ(card->width(), std::max(120, card->contentWidth()));
    // U+2026 is the ellipsis; finding none in the painted texts shows that no card text was
    // shortened at this narrower size.
    for (const test::PaintedText& t : test::paintedTexts(grid)) EXPECT_FALSE(t.text.contains(QChar(0x2026))) << t.text.toStdString();
    window->snapshots("session_metrics_grid_1024");
}

TEST_F(SessionMetricsGridTest, FollowsTheSessionsCardVisibility) {
    hide({"speed"});
    open({metricsRow(1000, 60, 5, 50, 1)});
    // The visibility rows arrive asynchronously, so the test waits for the card count to drop from
    // four to three instead of checking it at once.
    ASSERT_TRUE(test::waitUntil([&] { return grid->cards().size() == 3; }, 10000));
    EXPECT_EQ(cardLabels(), QStringList({"AVG DISTANCE", "AVG LOAD SCORE", "HIE EVENTS"}));
    // The grid must be gone before its container is replaced below, because it holds a reference
    // to it.
    window.reset();

    hide({"distance", "load", "intensity"});
    // A new container has no provider state from the first half, so the visibility is read again
    // together with the rows just added.
    c = std::make_unique<ProviderContainer>();
    open({metricsRow(1000, 60, 5, 50, 1)}, 1024, 768);
    // With "speed" still hidden from before, these three keys remove the remaining cards;
    // "intensity" is the key that belongs to HIE EVENTS. The header stays, alone.
    ASSERT_TRUE(test::waitUntil([&] { return grid->cards().isEmpty(); }, 10000));
    EXPECT_TRUE(grid->header()->isVisibleTo(window->window.get()));
    EXPECT_EQ(heroStripTexts(grid), QStringList({"KEY METRICS"}));
    window->snapshots("session_metrics_grid_hidden_1024");
}

TEST_F(SessionMetricsGridTest, ShowsNothingWithoutRows) {
    // Set before open(), which hands it to the grid. Without rows the grid makes no header and
    // hides itself, even when it starts collapsed.
    collapsed = true;
    open({});
    EXPECT_EQ(grid->header(), nullptr);
    EXPECT_FALSE(grid->isVisibleTo(window->window.get()));
    EXPECT_TRUE(grid->cards().isEmpty());
}

} // namespace
} // namespace kv
