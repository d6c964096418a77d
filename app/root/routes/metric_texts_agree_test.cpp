// One stored session's figures on the coach pages that show them — the session's details, the
// player's analytics, the player's record and home — read the same on each: the same value, the
// same unit and rounding in the chosen display units, under the metric's own name.
#include "app/config/metric_catalog.h"
#include "app/pages/home/desktop/macos_dashboard.h"
#include "app/pages/home/home_page.h"
#include "app/pages/home/session_cards.h"
#include "app/pages/players/player_session_history.h"
#include "app/pages/players/record/macos_player_details_page.h"
#include "app/pages/sessions/desktop/components/macos_analytics_hero_strip.h"
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/display_preferences.h"
#include "app/providers/players_provider.h"
#include "app/providers/today/coach_insights_provider.h"
#include "platform/base/clock.h"
#include "platform/base/number_format.h"
#include "platform/testing/readability.h"

#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <iostream>
#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace devserver::test;

QCoro::Task<std::vector<CoachInsight>> agreeNoInsights(Ref) { co_return std::vector<CoachInsight>{}; }

const std::string kMason = "2a000000-0000-4000-8000-0000000000e7";
const std::string kEastgate = "3a000000-0000-4000-8000-0000000000e7";

// The stored figures of Mason's row: distinct enough that no two metrics share a text.
const struct {
    const char* key;
    double stored;
} kStoredFigures[] = {
    {"total_distance_m", 6234.4}, {"max_speed_ms", 8.14},       {"hsr_distance_m", 512.6},  {"hmld_distance_m", 874.2},
    {"sprint_distance_m", 143.3}, {"distance_per_min", 92.37},  {"load_score", 312.44},     {"player_load", 487.62},
};

// Every way a page might write a stored figure: in each unit of its kind, rounded as figures
// of that unit are (never a bare 0).
QStringList renderingsOf(const MetricColumnDef& metric, double stored) {
    QStringList out;
    const auto add = [&](double value, const QString& unit, std::initializer_list<int> decimals) {
        for (int d : decimals)
            if (const QString figure = toStringAsFixed(value, d); figure.toDouble() != 0) out << figure + QLatin1Char(' ') + unit;
    };
    switch (metric.dimension) {
    case MetricDimension::distance:
        add(stored, QStringLiteral("m"), {0, 1, 2});
        add(stored / 1000, QStringLiteral("km"), {1, 2});
        break;
    case MetricDimension::speed:
        add(stored, QStringLiteral("m/s"), {1, 2});
        add(stored * 3.6, QStringLiteral("km/h"), {0, 1});
        break;
    case MetricDimension::plain: add(stored, metric.unit, {0, 1, 2}); break;
    }
    out.removeDuplicates();
    return out;
}

// What each widget of the page and each parent of one paints, its runs joined in paint order: runs that touch on one
// line (a text drawn glyph by glyph) join as they are, others with a space, so a figure and its
// unit drawn apart read as one text.
QStringList paintedByWidget(QWidget* root) {
    // Each widget's runs, and its parent's (a figure and its unit in labels side by side).
    QMap<const QWidget*, QList<test::PaintedText>> runs;
    QList<const QWidget*> order;
    for (const test::PaintedText& t : test::paintedTexts(root))
        for (const QWidget* w : std::initializer_list<const QWidget*>{t.widget, t.widget ? t.widget->parentWidget() : nullptr}) {
            if (!w) continue;
            if (!runs.contains(w)) order << w;
            runs[w] << t;
        }
    QStringList out;
    for (const QWidget* w : order) {
        QString text;
        const test::PaintedText* previous = nullptr;
        for (const test::PaintedText& t : runs[w]) {
            const bool touching = previous && std::abs(t.rect.center().y() - previous->rect.center().y()) < 2 &&
                                  t.rect.left() - previous->rect.right() < 0.2 * t.pixelSize && t.rect.left() >= previous->rect.left();
            if (previous && !touching) text += QLatin1Char(' ');
            text += t.text;
            previous = &t;
        }
        out << text.simplified();
    }
    return out;
}

// Whether text holds rendering (in any case) as a whole figure: no digit or point before,
// nothing but a separator after.
bool holdsFigure(const QString& text, const QString& rendering) {
    static const QRegularExpression after(QStringLiteral("^($|[\\s,·|)])"));
    for (qsizetype at = text.indexOf(rendering, 0, Qt::CaseInsensitive); at >= 0; at = text.indexOf(rendering, at + 1, Qt::CaseInsensitive)) {
        if (at > 0 && (text[at - 1].isDigit() || text[at - 1] == QLatin1Char('.') || text[at - 1] == QLatin1Char('-'))) continue;
        if (after.match(text.mid(at + rendering.size())).hasMatch()) return true;
    }
    return false;
}

class MetricTextsAgreeTest : public test::TeamPagesTest {
protected:
    void SetUp() override {
        TeamPagesTest::SetUp();
        c->overrideWith(coachInsightsTodayProvider, FutureProvider<std::vector<CoachInsight>>(&agreeNoInsights));
        const DateTime when = Clock::instance().now().toUtc().subtract(Duration::fromHours(3));
        insertRow("players", {{"id", kMason}, {"first_name", "Mason"}, {"last_name", "Clarke"}, {"coach_id", coachA}, {"is_managed", true},
                              {"position", "Central Midfielder"}, {"personal_max_speed_ms", 8.14}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", kMason}, {"jersey_number", "8"}});
        insertRow("sessions", {{"id", kEastgate}, {"name", "U16 vs Eastgate Athletic"}, {"user_id", coachA}, {"activity", "match"},
                               {"session_status", "completed"}, {"date", when.toIso8601String().toStdString()}});
        insertRow("session_teams", {{"session_id", kEastgate}, {"team_id", teamA}});
        insertRow("session_players", {{"session_id", kEastgate}, {"player_id", kMason}});
        Json row = {{"session_id", kEastgate}, {"player_id", kMason}, {"full_or_drill", "FULL"}, {"sprint_efforts", 6},
                    {"personal_max_percentage", 100}, {"time_on_pitch_seconds", 4800}};
        for (const auto& f : kStoredFigures) row[f.key] = f.stored;
        insertRow("session_data", row);
    }

    template <typename W>
    W* show(W* page) {
        return open(page, 1400, 2400); // tall, so the pages' scrolled parts paint too
    }
    void closeWindow() {
        window.reset();
        test::settle(3);
    }

    // The painted texts of each page, opened afresh in the display units now chosen.
    QMap<QString, QStringList> pageTexts() {
        QMap<QString, QStringList> out;
        const QString session = QString::fromStdString(kEastgate), player = QString::fromStdString(kMason);

        auto* details = show(new MacOSSessionDetailsPage(*c, session, navigation()));
        EXPECT_TRUE(test::waitUntil([&] { return details->view() == MacOSSessionDetailsPage::View::content && details->dataAreaState() == "rows"; },
                                    20000));
        test::settle(8);
        out[QStringLiteral("session details")] = paintedByWidget(window->window.get());
        closeWindow();

        auto* analytics = show(new MacOSPlayerAnalyticsPage(*c, session, player, navigation()));
        EXPECT_TRUE(test::waitUntil([&] { return analytics->view() == MacOSPlayerAnalyticsPage::View::content && analytics->heroStrip(); }, 20000));
        test::settle(8);
        out[QStringLiteral("player analytics")] = paintedByWidget(window->window.get());
        closeWindow();

        hold(playerByIdProvider(player));
        EXPECT_TRUE(test::waitUntil([&] { return c->read(playerByIdProvider(player)).hasValue(); }, 15000));
        PlayerRecordInput input;
        input.player = *c->read(playerByIdProvider(player)).requireValue();
        auto* record = show(new MacOSPlayerDetailsPage(*c, std::move(input), navigation()));
        const auto blocks = [&] {
            for (RecordAnalyticsBlock* b : record->findChildren<RecordAnalyticsBlock*>())
                if (b->isVisibleTo(record) && b->shows() != RecordAnalyticsBlock::Shows::blocks) return false;
            return true;
        };
        EXPECT_TRUE(test::waitUntil(blocks, 20000));
        test::settle(8);
        QStringList recordTexts = paintedByWidget(window->window.get());
        record->_selectTab(_DetailTab::history);
        EXPECT_TRUE(test::waitUntil([&] {
            auto* bests = record->findChild<PlayerPersonalBests*>();
            return blocks() && bests && bests->shows() == PlayerPersonalBests::Shows::cards;
        }, 20000));
        test::settle(8);
        recordTexts << paintedByWidget(window->window.get());
        out[QStringLiteral("player record")] = recordTexts;
        closeWindow();

        auto* home = show(new HomePage(*c, navigation()));
        EXPECT_TRUE(test::waitUntil([&] { return home->dashboard()->recentSessions()->content() == SessionCardContent::rows; }, 20000));
        test::settle(8);
        out[QStringLiteral("home")] = paintedByWidget(window->window.get());
        closeWindow();
        return out;
    }
};

TEST_F(MetricTextsAgreeTest, EachFigureReadsTheSameOnEveryPageInBothUnitSystems) {
    const struct {
        const char* name;
        MetricUnits units;
    } systems[] = {{"km/h & km", {DistanceUnit::kilometers, SpeedUnit::kmh}}, {"m/s & m", {DistanceUnit::meters, SpeedUnit::ms}}};
    // A load figure's widget names it as the metric it is: never a bare "LOAD".
    static const QRegularExpression bareLoad(QStringLiteral("(?<!PLAYER )\\bLOAD\\b(?! SCORE)"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        test::runTask(c->notifier(distanceUnitProvider).set(system.units.distance));
        test::runTask(c->notifier(speedUnitProvider).set(system.units.speed));
        const QMap<QString, QStringList> pages = pageTexts();
        // The table: metric × page, each cell the renderings of the stored figure the page shows.
        QStringList table;
        for (const auto& f : kStoredFigures) {
            const MetricColumnDef& metric = metricDef(QLatin1String(f.key));
            const QString expected = metricText(metric, f.stored, system.units, wholeMetres(metric));
            QStringList row{metric.label + QStringLiteral(" (") + expected + QLatin1Char(')')};
            int shownOn = 0;
            for (auto page = pages.begin(); page != pages.end(); ++page) {
                QStringList shown;
                for (const QString& rendering : renderingsOf(metric, f.stored))
                    for (const QString& text : page.value())
                        if (holdsFigure(text, rendering)) {
                            shown << rendering;
                            if (metric.unit == QLatin1String("AU") && bareLoad.match(text).hasMatch())
                                ADD_FAILURE() << page.key().toStdString() << " names " << metric.label.toStdString() << " LOAD: " << text.toStdString();
                            break;
                        }
                if (!shown.isEmpty()) ++shownOn;
                for (const QString& s : shown)
                    EXPECT_EQ(s.toStdString(), expected.toStdString()) << metric.label.toStdString() << " on " << page.key().toStdString();
                row << page.key() + QStringLiteral(": ") + (shown.isEmpty() ? QStringLiteral("—") : shown.join(QStringLiteral(" / ")));
            }
            // The session's headline figures are on every page: each page has loaded its figures.
            if (metric.key == QLatin1String("total_distance_m") || metric.key == QLatin1String("max_speed_ms")) {
                EXPECT_EQ(shownOn, pages.size()) << metric.label.toStdString();
            }
            table << row.join(QStringLiteral(" | "));
        }
        std::cout << system.name << "\n" << table.join(QLatin1Char('\n')).toStdString() << std::endl;
    }
}

} // namespace
} // namespace kv
