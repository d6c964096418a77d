/*
 * Works out the texts and percentages of one player's analytics page in free functions that keep
 * no state between calls. Missing input travels as an empty optional or an empty string, not as 0,
 * so a figure without data stays apart from a real zero. For the headline figures
 * heroComparisonShown picks one reference from the chosen set, and both heroFigureDelta and
 * heroComparisonSummary ask it, which keeps figure and summary in step.
 */
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"

#include "app/components/analytics/analytics_speed_card.h"
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/session_position_dialog.h"
#include "app/utils/date_text.h"
#include "app/utils/session_position.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QStringList>
#include <cmath>

namespace kv {

namespace {

// A running mean that skips absent values: 5000 and none give 5000, not 2500. With nothing added
// the mean is none, which also avoids dividing by zero.
struct FiguresMean {
    double sum = 0;
    int count = 0;
    template <typename T>
    void add(const std::optional<T>& v) {
        if (!v) return;
        sum += double(*v);
        ++count;
    }
    std::optional<double> mean() const { return count ? std::optional<double>(sum / count) : std::nullopt; }
    std::optional<int64_t> rounded() const {
        auto m = mean();
        return m ? std::optional<int64_t>(std::llround(*m)) : std::nullopt;
    }
};

// The change relative to the reference: 5500 against 5000 gives 10. A reference of 0 gives none
// because the division has no meaning there.
std::optional<double> figuresPercent(const std::optional<double>& value, const std::optional<double>& reference) {
    if (!value || !reference || *reference == 0) return std::nullopt;
    return (*value - *reference) / *reference * 100;
}

} // namespace

SessionDataModel playerAnalyticsTeamAverages(const std::vector<SessionDataModel>& rows) {
    FiguresMean total, hmld, hsr, sprint, speed, load, hsrEfforts, sprintEfforts, accels, decels, hie;
    bool any = false;
    for (const SessionDataModel& r : rows) {
        if (!r.id) continue;
        any = true;
        total.add(r.total_distance_m);
        hmld.add(r.hmld_distance_m);
        hsr.add(r.hsr_distance_m);
        sprint.add(r.sprint_distance_m);
        speed.add(r.max_speed_ms);
        load.add(r.load_score);
        hsrEfforts.add(r.hsr_efforts);
        sprintEfforts.add(r.sprint_efforts);
        accels.add(r.accelerations_3ms);
        decels.add(r.decelerations_3ms);
        hie.add(r.hie_count);
    }
    SessionDataModel out;
    // Without a counted row the means would be none as well, so this return gives the same empty
    // model.
    if (!any) return out;
    out.total_distance_m = total.mean();
    out.hmld_distance_m = hmld.mean();
    out.hsr_distance_m = hsr.mean();
    out.sprint_distance_m = sprint.mean();
    out.max_speed_ms = speed.mean();
    out.load_score = load.mean();
    // The count metrics are stored as whole numbers, so their means are rounded: 3 and 2 average
    // 2.5 and give 3.
    out.hsr_efforts = hsrEfforts.rounded();
    out.sprint_efforts = sprintEfforts.rounded();
    out.accelerations_3ms = accels.rounded();
    out.decelerations_3ms = decels.rounded();
    out.hie_count = hie.rounded();
    return out;
}

QString playerAnalyticsSessionTypeLabel(const SessionModel& session) {
    return sessionActivityTypeFromString(session.activity) == SessionActivityType::match ? QStringLiteral("Match")
                                                                                          : QStringLiteral("Training");
}

// Either pointer may be null; its position is then passed on as none and the remaining sources
// decide.
std::optional<QString> playerAnalyticsPositionLabel(const PlayerModel* player, const SessionDataModel& row,
                                                    const SessionPlayerModel* sessionPlayer) {
    return effectiveSessionPosition(row.position, player ? player->position : std::nullopt,
                                    sessionPlayer ? sessionPlayer->position : std::nullopt);
}

QString playerAnalyticsMinutesLabel(const SessionModel& session, const SessionDataModel& row) {
    // The row's recorded span; time on pitch leaves out long pauses such as half time.
    if (const auto span = recordedSpan(row)) return minutesText(*span);
    // A stored 0 counts as no measurement and falls through to the expected duration, so 0 seconds
    // with 90 expected minutes gives 90'.
    if (row.time_on_pitch_seconds && *row.time_on_pitch_seconds > 0) return minutesText(Duration::fromSeconds(*row.time_on_pitch_seconds));
    if (session.expected_duration_minutes && *session.expected_duration_minutes > 0)
        return QString::number(*session.expected_duration_minutes) + QLatin1Char('\'');
    return {};
}

QString playerAnalyticsContextLine(const SessionModel& session, const SessionDataModel& row) {
    QStringList parts;
    if (session.date) parts << formatDate(*session.date, DateForm::shortForm);
    // The row's player's segments, not every player's copies.
    size_t segments = 0;
    // A row without a player cannot be matched to segments, so the session's whole list is counted
    // instead.
    if (session.session_segments)
        segments = row.player_id ? segmentsOfPlayer(*session.session_segments, *row.player_id).size() : session.session_segments->size();
    if (segments == 1) parts << QStringLiteral("1 segment");
    else if (segments > 1) parts << QString::number(segments) + QStringLiteral(" segments");
    // The linked pod's name comes first; a missing pod, a missing name and an empty name all fall
    // back to the row's own label.
    QString pod = row.pod && row.pod->name ? *row.pod->name : QString();
    if (pod.isEmpty()) pod = row.pod_label.value_or(QString());
    if (!pod.isEmpty()) parts << pod;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> playerAnalyticsPbAlert(const PlayerModel* player, const SessionDataModel& row) {
    if (!player || !player->personal_max_speed_ms || !row.max_speed_ms) return std::nullopt;
    // A hair of slack so 9.305 against 9.30 counts despite the binary fractions.
    if (std::abs(*row.max_speed_ms - *player->personal_max_speed_ms) > 0.01 + 1e-9) return std::nullopt;
    return QStringLiteral("New top-speed PB");
}

AnalyticsComparisonMode analyticsComparisonModeOf(const std::set<ComparisonType>& modes) {
    // This check also guards the dereference of begin() below, which would be undefined on an
    // empty set.
    if (modes.size() != 1) return AnalyticsComparisonMode::player;
    switch (*modes.begin()) {
    case ComparisonType::seasonAverage: return AnalyticsComparisonMode::vsSeason;
    case ComparisonType::teamAverage: return AnalyticsComparisonMode::vsTeam;
    case ComparisonType::personalHistory: return AnalyticsComparisonMode::vsPb;
    }
    return AnalyticsComparisonMode::player;
}

// The label is lowered before comparing, so "Match" from playerAnalyticsSessionTypeLabel is
// recognised; any other text, even an empty one, gives "training".
QString defaultSeasonActivityFilter(const QString& sessionTypeLabel) {
    return sessionTypeLabel.toLower() == QStringLiteral("match") ? QStringLiteral("match") : QStringLiteral("training");
}

// The order of the tests is the priority. Team and season together fail the season test and end as
// team, and the personal best beats both. This differs from analyticsComparisonModeOf, which
// answers player for any pair.
HeroComparison heroComparisonShown(const std::set<ComparisonType>& modes) {
    const bool team = modes.count(ComparisonType::teamAverage), pb = modes.count(ComparisonType::personalHistory),
               season = modes.count(ComparisonType::seasonAverage);
    if (pb) return HeroComparison::personalBest;
    if (season && !team) return HeroComparison::season;
    if (team) return HeroComparison::team;
    return HeroComparison::none;
}

HeroDelta heroFigureDelta(const QString& key, const SessionDataModel& row, const std::set<ComparisonType>& modes,
                          const HeroReferences& refs) {
    const std::optional<double> sprints = row.sprint_efforts ? std::optional<double>(double(*row.sprint_efforts)) : std::nullopt;
    switch (heroComparisonShown(modes)) {
    case HeroComparison::personalBest: {
        // Only the top speed has a personal best to compare with; the other keys return a delta
        // without percent or label.
        if (key != QStringLiteral("speed")) return {};
        // The speed card's share of the best, so the two never disagree on whether there is one.
        const std::optional<double> share = SpeedFigures::of(row, refs.personalBestSpeedMs).percentage;
        if (!share) return {};
        // The share is a percentage of the best, so 80 becomes -20 and 103.5 becomes +3.5.
        return {*share - 100, QStringLiteral("vs pb")};
    }
    case HeroComparison::season: {
        // A missing season is replaced by an empty baseline, so the lookups below need no check of
        // their own and end without a percent.
        const PlayerSeasonBaseline s = refs.season.value_or(PlayerSeasonBaseline{});
        std::optional<double> percent;
        if (key == QStringLiteral("distance")) percent = figuresPercent(row.total_distance_m, s.totalDistanceM);
        else if (key == QStringLiteral("speed")) percent = figuresPercent(row.max_speed_ms, s.maxSpeedMs);
        else if (key == QStringLiteral("hsr")) percent = figuresPercent(row.hsr_distance_m, s.hsrDistanceM);
        else if (key == QStringLiteral("sprints")) percent = figuresPercent(sprints, s.sprintEfforts);
        else if (key == QStringLiteral("load")) percent = figuresPercent(row.load_score, s.loadScore);
        // The label is returned even when the percent is none, for an unknown key too, so callers
        // must test the percent and not the label. The team case does the same.
        return {percent, QStringLiteral("vs season")};
    }
    case HeroComparison::team: {
        std::optional<double> percent;
        if (key == QStringLiteral("distance")) percent = figuresPercent(row.total_distance_m, refs.teamDistance);
        else if (key == QStringLiteral("speed")) percent = figuresPercent(row.max_speed_ms, refs.teamSpeed);
        else if (key == QStringLiteral("hsr")) percent = figuresPercent(row.hsr_distance_m, refs.teamHsr);
        else if (key == QStringLiteral("sprints")) percent = figuresPercent(sprints, refs.teamSprints);
        else if (key == QStringLiteral("load")) percent = figuresPercent(row.load_score, refs.teamLoad);
        return {percent, QStringLiteral("vs team")};
    }
    case HeroComparison::none: break;
    }
    return {};
}

QString heroComparisonSummary(const std::set<ComparisonType>& modes) {
    switch (heroComparisonShown(modes)) {
    case HeroComparison::personalBest: return QStringLiteral("COMPARISONS: PB");
    case HeroComparison::season: return QStringLiteral("COMPARISONS: SEASON AVG");
    case HeroComparison::team: return QStringLiteral("COMPARISONS: TEAM AVG");
    case HeroComparison::none: break;
    }
    return QStringLiteral("COMPARISONS: NONE");
}

// A negative number brings its own minus sign, so only the plus has to be added.
QString signedPercentText(double percent) {
    return (percent >= 0 ? QStringLiteral("+") : QString()) + toStringAsFixed(percent, 1) + QLatin1Char('%');
}

// The last session is kept out of the mean it is measured against: 5000, 5000, 6000 has a mean of
// 5000 and gives 20. The caller must pass the sessions oldest first, since the order is not
// checked.
std::optional<double> historyTrendPct(const std::vector<PlayerHistorySession>& sessions) {
    if (sessions.size() < 3) return std::nullopt;
    double sum = 0;
    for (size_t i = 0; i + 1 < sessions.size(); ++i) sum += sessions[i].totalDistanceM;
    const double mean = sum / double(sessions.size() - 1);
    // Written as a negated test so that a NaN mean gives none too; mean <= 0 would let it through.
    if (!(mean > 0)) return std::nullopt;
    return (sessions.back().totalDistanceM - mean) / mean * 100;
}

} // namespace kv
