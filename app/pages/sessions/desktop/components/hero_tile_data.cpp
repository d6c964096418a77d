/*
 * Turns a session's raw totals into the text, unit, caption and accent of its headline tiles. The
 * builders are static and share no state: each settles the missing-value case first, returning a
 * dash with a shorter or different caption, and then formats the rest. Averages pass through the
 * per-player helper and take their number format and unit from the metric catalog, while intensity
 * goes through the band normaliser before a colour is picked.
 */
#include "app/pages/sessions/desktop/components/hero_tile_data.h"
#include "app/config/metric_catalog.h"

#include "app/pages/sessions/desktop/components/session_figures.h"
#include "app/providers/display_preferences.h"
#include "platform/base/number_format.h"

#include <cmath>

namespace kv {

namespace {

const QString kHeroDash = QStringLiteral("\u2014");

} // namespace

QString HeroTileData::formatLoad(double x) {
    // Rounds to the nearest whole number here, so 412.6 gives "413"; 1234 goes on to 1.234
    // thousands and "1.2K", and 12345 to "12K".
    if (x < 1000) return numToString(static_cast<long long>(std::llround(x)));
    const double thousands = x / 1000;
    return toStringAsFixed(thousands, thousands < 10 ? 1 : 0) + QLatin1Char('K');
}

QString HeroTileData::intensityBand(const std::optional<QString>& sessionIntensity) {
    // A missing intensity becomes an empty string and falls through to the dash, as does an
    // unknown word. Case and outer spaces are ignored, so " high " gives "RED".
    const QString band = sessionIntensity.value_or(QString()).toUpper().trimmed();
    if (band == QLatin1String("RED") || band == QLatin1String("HIGH")) return QStringLiteral("RED");
    if (band == QLatin1String("AMBER") || band == QLatin1String("MEDIUM")) return QStringLiteral("AMBER");
    if (band == QLatin1String("GREEN") || band == QLatin1String("LOW")) return QStringLiteral("GREEN");
    return kHeroDash;
}

HeroTileData HeroTileData::load(std::optional<double> loadSum, int64_t n) {
    // Player load, not the load score the key metrics and leaderboards rank: the label says which.
    const MetricColumnDef& metric = metricDef(QStringLiteral("player_load"));
    const QString label = metric.label.toUpper();
    // A zero or negative sum counts as no data, and leaving here keeps it away from the per-player
    // average. The caption then drops "/ PLAYER".
    if (!loadSum || *loadSum <= 0) return {label, kHeroDash, std::nullopt, QStringLiteral("AVG"), std::nullopt};
    return {label, metricFigure(metric, SessionFigures::perPlayer(*loadSum, n), {}), metricUnit(metric, {}), QStringLiteral("AVG / PLAYER"),
            std::nullopt};
}

HeroTileData HeroTileData::distance(std::optional<double> distanceSum, int64_t n, DistanceUnit unit) {
    if (!distanceSum || *distanceSum <= 0)
        return {QStringLiteral("DISTANCE"), kHeroDash, std::nullopt, QStringLiteral("AVG"), std::nullopt};
    const MetricColumnDef& metric = metricDef(QStringLiteral("total_distance_m"));
    // Just the distance unit is set, since a distance figure doesn't depend on the speed unit.
    const MetricUnits units{.distance = unit};
    return {QStringLiteral("DISTANCE"), metricFigure(metric, SessionFigures::perPlayer(*distanceSum, n), units, wholeMetres(metric)),
            metricUnit(metric, units), QStringLiteral("AVG / PLAYER"), std::nullopt};
}

HeroTileData HeroTileData::topSpeed(std::optional<double> maxSpeedMs, SpeedUnit unit) {
    if (!maxSpeedMs || *maxSpeedMs <= 0)
        return {QStringLiteral("TOP SPEED"), kHeroDash, std::nullopt, QStringLiteral("PEAK"), std::nullopt};
    const MetricColumnDef& metric = metricDef(QStringLiteral("max_speed_ms"));
    const MetricUnits units{.speed = unit};
    return {QStringLiteral("TOP SPEED"), metricFigure(metric, *maxSpeedMs, units), metricUnit(metric, units), QStringLiteral("PEAK"), std::nullopt};
}

HeroTileData HeroTileData::intensity(const std::optional<QString>& sessionIntensity) {
    const QString band = intensityBand(sessionIntensity);
    // Stays empty for the dash, and the caption below relies on that: an accent means "BAND", none
    // means "NOT SET".
    std::optional<KvColor> accent;
    if (band == QLatin1String("RED")) accent = KvColor::red;
    else if (band == QLatin1String("AMBER")) accent = KvColor::amber;
    else if (band == QLatin1String("GREEN")) accent = KvColor::green;
    return {QStringLiteral("INTENSITY"), band, std::nullopt, accent ? QStringLiteral("BAND") : QStringLiteral("NOT SET"), accent};
}

HeroTileData HeroTileData::synced(int64_t n, int64_t invited) {
    // No stripe while nothing is synced; green once every invited player is, amber before.
    std::optional<KvColor> accent;
    if (n != 0) accent = n == invited ? KvColor::green : KvColor::amber;
    if (invited == 0) return {QStringLiteral("SYNCED"), kHeroDash, std::nullopt, QStringLiteral("NO ROSTER"), accent};
    // The roster size travels in the unit slot with its slash: 12 of 18 gives value "12", unit
    // "/18" and caption "PLAYERS".
    return {QStringLiteral("SYNCED"), numToString(static_cast<long long>(n)), QLatin1Char('/') + numToString(static_cast<long long>(invited)),
            n == invited ? QStringLiteral("ALL DONE") : QStringLiteral("PLAYERS"), accent};
}

HeroTileData HeroTileData::players(int64_t invited) {
    if (invited == 0) return {QStringLiteral("PLAYERS"), kHeroDash, std::nullopt, QStringLiteral("NONE INVITED"), std::nullopt};
    return {QStringLiteral("PLAYERS"), numToString(static_cast<long long>(invited)), std::nullopt, QStringLiteral("INVITED"), std::nullopt};
}

} // namespace kv
