// One player's figures of one stored session as every page shows them: the session details, the
// player analytics, the player record, the player performance page and home, in both unit
// settings, set side by side as a table of metric by page.
#include "app/config/metric_catalog.h"
#include "app/pages/home/home_page.h"
#include "app/pages/players/record/macos_player_details_page.h"
#include "app/pages/players/record/macos_player_performance_page.h"
#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"
#include "app/pages/sessions/desktop/components/macos_player_list_section.h"
#include "app/pages/sessions/desktop/components/hero_tile.h"
#include "app/pages/sessions/desktop/components/macos_session_hero_strip.h"
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/services/demo_match_test_support.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "devserver/demo_data.h"
#include "platform/testing/readability.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

namespace kv {
namespace {

using namespace devserver::test;

// One run of painted text, runs of one word drawn glyph by glyph joined.
struct FigureRun {
    QString text;
    QRectF rect;
};

QList<FigureRun> paintedRuns(QWidget* root) {
    QList<test::PaintedText> texts = test::paintedTexts(root);
    std::stable_sort(texts.begin(), texts.end(), [](const test::PaintedText& a, const test::PaintedText& b) {
        if (std::abs(a.rect.center().y() - b.rect.center().y()) > 2) return a.rect.center().y() < b.rect.center().y();
        return a.rect.left() < b.rect.left();
    });
    QList<FigureRun> runs;
    for (const test::PaintedText& t : texts) {
        const QString text = t.text.simplified();
        if (text.isEmpty()) continue;
        if (!runs.isEmpty()) {
            FigureRun& last = runs.last();
            const double gap = t.rect.left() - last.rect.right();
            const auto numeric = [](QChar ch) { return ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char(','); };
            const bool glyphs = numeric(last.text.back()) && numeric(text.front()) ? gap < 4 : gap < 1.5;
            if (std::abs(last.rect.center().y() - t.rect.center().y()) <= 2 && gap > -1 && glyphs) {
                last.text += text;
                last.rect = last.rect.united(t.rect);
                continue;
            }
        }
        runs.push_back({text, t.rect});
    }
    return runs;
}

const QRegularExpression& figurePattern() {
    static const QRegularExpression re(QStringLiteral("^[0-9][0-9.,]*( ?(m|km|km/h|m/s|AU))?$"));
    return re;
}
const QRegularExpression& unitPattern() {
    static const QRegularExpression re(QStringLiteral("^(m|km|km/h|m/s|AU)$"));
    return re;
}

// The figure a name labels: the nearest figure to its right on its line or under it in its
// column, with a unit painted beside or under the figure.
std::optional<QString> figureOf(const QList<FigureRun>& runs, int at) {
    const QRectF name = runs[at].rect;
    int best = -1;
    double bestDistance = 1e9;
    for (int i = 0; i < runs.size(); ++i) {
        if (i == at || !figurePattern().match(runs[i].text).hasMatch()) continue;
        const QRectF r = runs[i].rect;
        double d = 1e9;
        if (std::abs(r.center().y() - name.center().y()) <= 3 && r.left() >= name.right() - 1) d = r.left() - name.right();
        else if (r.top() >= name.bottom() - 1 && r.top() - name.bottom() < 30 && r.left() < name.right() && r.right() > name.left())
            d = r.top() - name.bottom();
        if (d < bestDistance) bestDistance = d, best = i;
    }
    if (best < 0 || bestDistance > 720) return std::nullopt;
    QString figure = runs[best].text;
    if (!figure.contains(QLatin1Char(' '))) {
        const QRectF f = runs[best].rect;
        for (const FigureRun& u : runs) {
            if (!unitPattern().match(u.text).hasMatch()) continue;
            const bool beside = std::abs(u.rect.bottom() - f.bottom()) <= 6 && u.rect.left() >= f.right() - 1 && u.rect.left() - f.right() < 12;
            const bool under = u.rect.top() >= f.bottom() - 1 && u.rect.top() - f.bottom() < 10 && std::abs(u.rect.left() - f.left()) < 4;
            if (beside || under) {
                figure += QLatin1Char(' ') + u.text;
                break;
            }
        }
    }
    return figure;
}

// One metric of the table: its catalogue key and the names it is shown under.
struct TableMetric {
    const char* key;
    QStringList names;
};

const std::vector<TableMetric>& tableMetrics() {
    static const std::vector<TableMetric> metrics = {
        {"total_distance_m", {"DIST", "DISTANCE", "TOTAL DISTANCE"}},
        {"max_speed_ms", {"TOP", "TOP SPEED", "MAX SPEED"}},
        {"hsr_distance_m", {"HSR", "HSR DISTANCE"}},
        {"sprint_efforts", {"SPRINTS", "SPRINT EFFORTS"}},
        {"player_load", {"PLAYER LOAD"}},
        {"load_score", {"LOAD SCORE"}},
    };
    return metrics;
}

class FiguresAcrossPagesTest : public test::TeamPagesTest {
protected:
    void SetUp() override {
        TeamPagesTest::SetUp();
        ASSERT_TRUE(devserver::seedDemoData(*server));
        signInHolder(devserver::demoCoachId);
        const Json sessions = adminRows("sessions", test::demoMatchSelection(), test::demoMatchFilter());
        ASSERT_EQ(sessions.size(), 1u);
        const test::DemoMatch match(sessions[0]);
        sessionId = match.sessionId;
        masonId = match.masonId();
        ASSERT_FALSE(masonId.isEmpty());
        storage = std::make_unique<test::RawStoreSession>(*server);
        SegmentProcessingService pipeline(storage->store, std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
        ASSERT_TRUE(match.sync(pipeline, masonId));
    }
    std::unique_ptr<test::RawStoreSession> storage;
    QString sessionId, masonId;
};

// Each page Mason Clarke's figures of "U16 vs Eastgate Athletic" appear on, read off the screen:
// a figure's name and its value with its unit. Every name shows the catalogue's text of the
// stored value in the chosen units, on every page, in km/h with metres and in m/s with kilometres.
TEST_F(FiguresAcrossPagesTest, EachFigureReadsTheSameUnderItsNamesOnEveryPage) {
    const Json stored = adminRows("session_data", "total_distance_m max_speed_ms hsr_distance_m sprint_efforts player_load load_score",
                                  {{"session_id", {{"_eq", sessionId.toStdString()}}}, {"player_id", {{"_eq", masonId.toStdString()}}}});
    ASSERT_EQ(stored.size(), 1u);
    for (const auto& [distance, speed] : {std::pair{DistanceUnit::meters, SpeedUnit::kmh}, std::pair{DistanceUnit::kilometers, SpeedUnit::ms}}) {
        SCOPED_TRACE(speed == SpeedUnit::kmh ? "km/h and m" : "m/s and km");
        test::runTask(c->notifier(distanceUnitProvider).set(distance));
        test::runTask(c->notifier(speedUnitProvider).set(speed));
        const MetricUnits units{distance, speed};
        std::map<QString, QString> expected; // upper-case name to the text it must show
        for (const TableMetric& m : tableMetrics()) {
            const MetricColumnDef& def = metricDef(QLatin1String(m.key));
            ASSERT_TRUE(stored[0][m.key].is_number()) << m.key;
            const QString text = metricText(def, stored[0][m.key].get<double>(), units, wholeMetres(def));
            for (const QString& name : m.names) expected[name] = text;
        }

        // Each page with the texts it paints; the details' synced count.
        QString synced;
        std::vector<std::pair<QString, QList<FigureRun>>> pages;
        {
            auto* page = open(new MacOSSessionDetailsPage(*c, sessionId, navigation()), 1400, 4000);
            ASSERT_TRUE(test::waitUntil([&] { return page->view() == MacOSSessionDetailsPage::View::content && page->playerList()->rowOf("Mason Clarke"); }, 20000));
            test::settle(10);
            pages.emplace_back("details", paintedRuns(page));
            for (HeroTile* tile : page->findChild<MacOSSessionHeroStrip*>()->tiles())
                if (tile->data().label == QStringLiteral("SYNCED")) synced = tile->data().value + tile->data().unit.value_or(QString());
        }
        {
            auto* page = open(new MacOSPlayerAnalyticsPage(*c, sessionId, masonId, navigation()), 1400, 4000);
            ASSERT_TRUE(test::waitUntil([&] { return page->view() == MacOSPlayerAnalyticsPage::View::content; }, 20000));
            for (const AnalyticsDensity density : {AnalyticsDensity::basic, AnalyticsDensity::advanced}) {
                test::runTask(c->notifier(playerAnalyticsUIProvider).setDensity(density));
                for (const int tab : {MacOSPlayerAnalyticsPage::overview, MacOSPlayerAnalyticsPage::zones, MacOSPlayerAnalyticsPage::history}) {
                    page->selectTab(tab);
                    if (tab == MacOSPlayerAnalyticsPage::overview) {
                        ASSERT_TRUE(test::waitUntil([&] {
                            auto* zones = page->findChild<MacOSAnalyticsSpeedZonesCard*>();
                            return zones && zones->stateName() == "data";
                        }, 20000));
                    }
                    test::settle(20);
                    pages.emplace_back(QStringLiteral("analytics %1 tab %2").arg(density == AnalyticsDensity::basic ? "basic" : "advanced").arg(tab),
                                       paintedRuns(page));
                }
            }
        }
        {
            auto* page = open(new PlayerDetailsPageWrapper(*c, masonId, std::nullopt, navigation()), 1400, 4000);
            ASSERT_TRUE(test::waitUntil([&] { return page->shows() == PlayerDetailsPageWrapper::Shows::record; }, 20000));
            test::settle(30);
            pages.emplace_back("record", paintedRuns(page));
        }
        {
            auto* page = open(new MacOSPlayerPerformancePage(*c, masonId, navigation()), 1400, 4000);
            ASSERT_TRUE(test::waitUntil([&] { return page->shows() == MacOSPlayerPerformancePage::Shows::data; }, 20000));
            test::settle(30);
            pages.emplace_back("performance", paintedRuns(page));
        }
        window.reset();

        // The table: metric by page, each cell the names and figures found.
        std::map<QString, std::map<QString, QStringList>> table;
        QStringList wrong;
        for (const auto& [pageName, runs] : pages) {
            for (int i = 0; i < runs.size(); ++i) {
                const QString name = runs[i].text.toUpper();
                const auto want = expected.find(name);
                if (want == expected.end()) continue;
                const std::optional<QString> figure = figureOf(runs, i);
                if (!figure) continue;
                table[want->second][pageName] << name + QLatin1Char('=') + *figure;
                if (*figure != want->second) wrong << pageName + QStringLiteral(": ") + runs[i].text + QStringLiteral(" reads ") + *figure +
                                                          QStringLiteral(", not ") + want->second;
            }
        }
        QString shown;
        for (const auto& [text, byPage] : table) {
            shown += text + QStringLiteral(":");
            for (const auto& [pageName, cells] : byPage) shown += QLatin1Char(' ') + pageName + QStringLiteral(" [") + cells.join(", ") + QLatin1Char(']');
            shown += QLatin1Char('\n');
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString() << "\n" << shown.toStdString();
        // A count of one reads in the singular ("1 PLAYER").
        static const QRegularExpression pluralOfOne(QStringLiteral("(?:^|[^\\d.,])1 (?:[A-Z]{2,}S|[a-z]{2,}s)\\b"));
        for (const auto& [pageName, runs] : pages)
            for (const FigureRun& r : runs) EXPECT_FALSE(pluralOfOne.match(r.text).hasMatch()) << pageName.toStdString() << ": " << r.text.toStdString();
        // Every figure is found on two pages at least; the load score, which the details give as
        // an average only, on the analytics page.
        for (const TableMetric& m : tableMetrics()) {
            const auto& byPage = table[expected[m.names[0]]];
            const size_t pagesAtLeast = QByteArray(m.key) == "load_score" ? 1 : 2;
            std::set<QString> families;
            for (const auto& cell : byPage) families.insert(cell.first.section(QLatin1Char(' '), 0, 0));
            EXPECT_TRUE(families.size() >= pagesAtLeast) << m.key << "\n" << shown.toStdString();
        }
        // Home's row of the session: its players, how many synced as the details count them, and
        // his distance and top speed, the only synced row, unnamed.
        ASSERT_EQ(synced, QStringLiteral("1/8"));
        const QString distanceText = expected[QStringLiteral("DIST")], speedText = expected[QStringLiteral("TOP")];
        auto* home = open(new HomePage(*c, navigation()), 1400, 4000);
        QString homeLine;
        test::waitUntil([&] {
            for (const FigureRun& r : paintedRuns(home))
                if (r.text.contains(QStringLiteral(" · ") + distanceText)) homeLine = r.text;
            return !homeLine.isEmpty();
        }, 20000);
        const QString homeStats = QStringLiteral("8 players · 1 synced · ") + distanceText + QStringLiteral(" · ") + speedText;
        EXPECT_TRUE(homeLine.endsWith(homeStats)) << homeLine.toStdString() << " vs " << homeStats.toStdString();
        window.reset();
    }
}

} // namespace
} // namespace kv
