/*
 * Turns a player's session row, cached GPS samples and coach-logged events into the cards of the
 * analytics tabs. Free functions do the arithmetic and the wording, and the cards turn their
 * results into labels, bars and a chart. A watching card subscribes to its providers in its
 * constructor and then calls rebuild(), which reads the current values, records what the accessors
 * report and hands a new body to setBody(); a later provider change runs the same rebuild(). The
 * intensity volume card has no subscriptions and is filled once, in its constructor. The grid at
 * the end puts three of the cards together.
 */
#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"
#include "app/config/metric_catalog.h"
#include "app/components/kv_color_block.h"
#include "app/pages/sessions/desktop/components/ruled_row.h"

#include "app/components/kv_label.h"
#include "app/components/sparkline.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/models/display_units.h"
#include "app/models/session_model.h"
#include "app/providers/display_preferences.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

TextStyle overviewSmall() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }
TextStyle overviewValue(double size, int weight = 800) { return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight}); }

// The label is returned without a parent; the layout it is added to gives it one.
KvLabel* overviewText(const QString& text, const TextStyle& style, KvColor color, bool ellipsis = false) {
    auto* l = new KvLabel(text, style, color);
    l->setObjectName(QStringLiteral("cardText"));
    l->setReadableOn(KvColor::surface);
    if (ellipsis) {
        l->setEllipsis(true);
        // An ignored width lets the layout make the label narrower than its text. Without it a
        // long description would hold the card wide and the ellipsis would have nothing to cut.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return l;
}

QWidget* overviewLoading(int height) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("cardLoading"));
    // A height of 0 or less leaves the box at its natural size.
    if (height > 0) box->setFixedHeight(height);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 12, 0, 12);
    l->addWidget(new KvSpinner(22, 2.5), 0, Qt::AlignCenter);
    return box;
}

// A 6-high track with the zone's share filled from the left.
class ZoneBar : public KvWidget {
public:
    // The share is clamped once here, so the fill painted later cannot run past the track or get a
    // negative width.
    ZoneBar(double share, KvColor color) : share_(std::clamp(share, 0.0, 1.0)), color_(color) {
        setObjectName(QStringLiteral("zoneBar"));
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The track comes first because the fill is painted over its left part. The fill is worked
        // out from the width at paint time, so a resize needs no extra handling: at 200 wide a
        // share of 0.25 fills 50. A share of 0 leaves the bare track.
        KvPaint::box(p, QRectF(rect()), 3, t.lineStrong);
        if (share_ > 0) KvPaint::box(p, QRectF(0, 0, width() * share_, height()), 3, t.color(color_));
    }

private:
    double share_;
    KvColor color_;
};

// One row of the events list, with a rule under it unless it is the last.
class EventRowLine : public RuledRow {
public:
    EventRowLine(const SessionEventModel& e, bool last) : RuledRow(last) {
        setObjectName(QStringLiteral("eventRow"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 8, 0, 8);
        h->setSpacing(10);
        auto* minute = overviewText(analyticsEventMinute(e.event_time_seconds), overviewSmall(), KvColor::inkSubtle);
        // The fixed width lines up the squares and the texts of rows whose minutes differ in
        // length.
        minute->setFixedWidth(36);
        h->addWidget(minute, 0, Qt::AlignTop);
        h->addWidget(new KvColorBlock(analyticsEventColor(e), QSize(8, 8)), 0, Qt::AlignTop);
        auto* v = new QVBoxLayout;
        v->setSpacing(2);
        v->addWidget(overviewText(label(e.event_type), overviewValue(13, 600), KvColor::ink, true));
        // A description of nothing but spaces counts as missing, so such a row stays one line high
        // instead of carrying an empty second line.
        if (e.description && !e.description->trimmed().isEmpty())
            v->addWidget(overviewText(*e.description, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, true));
        h->addLayout(v, 1);
    }
};

// Chips that wrap onto new lines, 10 apart and lines 6 apart.
class ChipFlow : public QWidget {
public:
    explicit ChipFlow(std::vector<QWidget*> chips) : chips_(std::move(chips)) {
        // The flow becomes the chips' parent and so their owner; chips_ merely keeps their order.
        // The geometry set in layoutFor() is relative to this parent.
        for (QWidget* c : chips_) c->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Makes the parent layout ask heightForWidth(), which it needs because the number of lines
    // depends on the width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layoutFor(w, false); }
    // 300 is an assumed width for the time before a real one is known; the true height then
    // follows from heightForWidth().
    QSize sizeHint() const override { return QSize(300, layoutFor(300, false)); }
    // A minimum width of 0 lets the card shrink freely, while the minimum height keeps room for
    // the lines needed at the present width.
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 300)); }

protected:
    void resizeEvent(QResizeEvent*) override { layoutFor(width(), true); }

private:
    // With apply false this is a dry run that moves nothing and returns the height needed; with
    // apply true it also places the chips. For w = 100 and chips 60, 30 and 40 wide, each 20 high,
    // the second ends exactly at 100 and stays, the third wraps to y = 26, and the result is 46.
    // Without chips it is 0.
    int layoutFor(int w, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QWidget* c : chips_) {
            const QSize s = c->sizeHint();
            // The x > 0 test keeps a chip wider than the whole flow on the line it starts; without
            // it such a chip at the left edge would wrap again and leave an empty line above
            // itself.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (apply) c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 10;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    std::vector<QWidget*> chips_;
};

// A figure of the work-rate row: the label over the value and its unit.
QWidget* workStat(const QString& labelText, const QString& value, const QString& unit) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("workStat"));
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(overviewText(labelText, overviewSmall(), KvColor::inkSubtle));
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(overviewText(value, overviewValue(18), KvColor::ink), 0, Qt::AlignBottom);
    // Without a unit no label is added, since an empty one would still take up the spacing of the
    // line.
    if (!unit.isEmpty()) line->addWidget(overviewText(unit, overviewSmall(), KvColor::inkSubtle), 0, Qt::AlignBottom);
    line->addStretch(1);
    v->addLayout(line);
    return cell;
}

// The dash keeps a count that is missing apart from a real count of 0.
QString overviewCount(std::optional<int64_t> v) { return v ? QString::number(*v) : QStringLiteral("—"); }

} // namespace

QString analyticsWorkRatioText(std::optional<double> ratio) { return ratio ? toStringAsFixed(*ratio, 1) : QStringLiteral("—"); }

std::vector<double> analyticsCumulativeDistance(const std::vector<GpsHeatmapPoint>& points) {
    const size_t n = points.size();
    if (n < 2) return {};
    // The step is n / 48 rounded up, so long recordings are thinned to a bounded number of values.
    // With 480 points it is 10: the start, i = 10 to 470 and the last point give 49 values. With
    // 100 points it is 3, which gives 34.
    const size_t step = std::clamp<size_t>((n + 47) / 48, 1, n);
    std::vector<double> out{0.0};
    out.reserve(n / step + 2);
    double sum = 0;
    for (size_t i = 1; i < n; ++i) {
        const double dt = points[i].elapsedSeconds - points[i - 1].elapsedSeconds;
        // Every interval is summed, including those between two kept values, so thinning loses no
        // distance. An interval counts with the speed at its end; points with the same or an
        // earlier time than the one before add nothing, which keeps a clock step back from taking
        // distance away.
        if (dt > 0) sum += points[i].velocity * dt;
        // The last point is kept even when it falls off the step, so the curve ends at the full
        // distance. Being one condition, it adds that point once when both halves hold.
        if (i % step == 0 || i == n - 1) out.push_back(sum);
    }
    return out;
}

QString analyticsBandRange(const SpeedBand& band, SpeedUnit unit) {
    // The maximum speed metric supplies the unit and the number format, so a band's limits are
    // written the way that metric's speeds are.
    const MetricColumnDef& speed = metricDef(QStringLiteral("max_speed_ms"));
    const MetricUnits units{.speed = unit};
    const QString suffix = QLatin1Char(' ') + metricUnit(speed, units);
    if (!band.maxMs) return metricFigure(speed, band.minMs, units) + QLatin1Char('+') + suffix;
    return metricFigure(speed, band.minMs, units) + QStringLiteral("–") + metricFigure(speed, *band.maxMs, units) + suffix;
}

std::optional<AnalyticsRowSpeedDistances> AnalyticsRowSpeedDistances::of(const SessionDataModel& row) {
    // The tests run from left to right, so detailed_metrics is dereferenced after it is known to
    // be present. A row without thresholds_used gives nothing, because its distances could not
    // then be matched to particular bands.
    if (!row.hsr_distance_m || !row.sprint_distance_m || !row.detailed_metrics || !row.detailed_metrics->is_object() ||
        !row.detailed_metrics->contains("thresholds_used"))
        return std::nullopt;
    const MetricThresholds used = MetricThresholds::usedBy(row.detailed_metrics);
    // The values are given by position and have the same type, so this order has to follow the
    // fields' declaration: both thresholds, then both distances.
    return AnalyticsRowSpeedDistances{used.hsrThresholdMs, used.sprintThresholdMs, *row.hsr_distance_m, *row.sprint_distance_m};
}

std::vector<AnalyticsZoneBreakdown> analyticsZoneBreakdown(const std::vector<GpsHeatmapPoint>& points, const SpeedBandScheme& bands,
                                                           SpeedUnit unit, const std::optional<AnalyticsRowSpeedDistances>& measured) {
    std::vector<AnalyticsZoneBreakdown> out;
    // One entry per band is made first, in band order, so out[i] belongs to bands.bands[i]
    // throughout, and bands nobody reached still appear with zeros.
    for (const SpeedBand& b : bands.bands) out.push_back({b.name, analyticsBandRange(b, unit), 0, 0});
    const size_t n = points.size();
    // Below two points there is no interval to measure, and n - 1 could be 0. Without bands,
    // counts[0] below would not exist.
    if (n < 2 || out.empty()) return out;
    // Every sample stands for the mean interval, not for its own gap. As n samples share n - 1
    // gaps, the total comes out one interval longer than the recording: 61 samples over 60 s give
    // a dt of 1 s and 61 s in all.
    const double dt = (points.back().elapsedSeconds - points.front().elapsedSeconds) / double(n - 1);
    std::vector<int64_t> counts(out.size(), 0);
    for (const GpsHeatmapPoint& p : points) {
        size_t zone = 0;
        // The search runs from the last band down and stops at the first minimum reached, so it
        // relies on bands sorted by rising minMs. A band's maxMs plays no part, so a gap between
        // two bands goes to the lower one. The i-- > 0 form lets an unsigned index count down to 0
        // and stop.
        for (size_t i = bands.bands.size(); i-- > 0;)
            if (bands.bands[i].minMs <= p.velocity) {
                zone = i;
                break;
            }
        ++counts[zone];
        out[zone].distanceM += p.velocity * dt;
    }
    for (size_t i = 0; i < out.size(); ++i) out[i].minutes = double(counts[i]) * dt / 60.0;
    // From here on distances alone are replaced. Minutes remain the samples' estimate, so a zone's
    // distance and minutes may come from different sources.
    if (!measured) return out;
    // Thresholds are compared with a tolerance of 0.005 m/s because they are doubles that may have
    // been rounded or converted: 5.5 and 5.504 match, 5.5 and 5.51 do not.
    const auto same = [](double a, double b) { return std::abs(a - b) < 0.005; };
    for (size_t i = 0; i + 1 < bands.bands.size(); ++i) {
        const SpeedBand& hsr = bands.bands[i];
        const SpeedBand& sprint = bands.bands[i + 1];
        // Both bands must fit the row's thresholds exactly: the lower one runs from the HSR to the
        // sprint threshold, and the upper one starts there and has no end. If the upper band were
        // closed, the row's sprint distance would also hold metres run above it.
        if (!same(hsr.minMs, measured->hsrMs) || !hsr.maxMs || !same(*hsr.maxMs, measured->sprintMs) ||
            !same(sprint.minMs, measured->sprintMs) || sprint.maxMs)
            continue;
        // The row's HSR distance includes its sprint distance, so the lower band gets the
        // difference: 800 m and 200 m become 600 m and 200 m. The floor of 0 covers a row whose
        // sprint distance is the larger.
        out[i].distanceM = std::max(0.0, measured->hsrDistanceM - measured->sprintDistanceM);
        out[i + 1].distanceM = measured->sprintDistanceM;
    }
    return out;
}

QString analyticsZoneDistance(double metres, DistanceUnit unit) { return formatDistanceWithUnit(unit, metres < 1 ? 0.0 : metres); }

KvColor analyticsZoneColor(int index, int count) {
    static constexpr std::array<KvColor, 5> ramp{KvColor::inkSubtle, KvColor::inkMuted, KvColor::accent, KvColor::amber, KvColor::red};
    // Up to five zones take the upper end of the ramp, so 3 zones get accent, amber and red. More
    // than five are spread over it and share colours: 6 zones map to 0, 0, 1, 2, 3, 4. In both
    // cases the last zone lands on 4, red.
    const int i = count > 5 ? index * 5 / count : index + 5 - count;
    return ramp[size_t(std::clamp(i, 0, 4))];
}

KvColor analyticsEventColor(const SessionEventModel& event) {
    // Severity is tested before the type, so a moderate injury is amber, while an injury with
    // neither of these severities falls through to the switch and is red.
    if (event.severity == EventSeverity::severe) return KvColor::red;
    if (event.severity == EventSeverity::moderate) return KvColor::amber;
    switch (event.event_type) {
    case SessionEventType::injury:
    case SessionEventType::incident: return KvColor::red;
    case SessionEventType::technicalIssue: return KvColor::amber;
    default: return KvColor::inkSubtle;
    }
}

QString analyticsEventMinute(int64_t seconds) {
    // Negative times are rounded away from zero because integer division would cut -1 s to minute
    // 0 and mix it with the first minute: -1 and -60 give -1, and -61 gives -2.
    const int64_t minute = seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
    return QStringLiteral("%1'").arg(minute, 2, 10, QLatin1Char('0'));
}

std::vector<SessionEventModel> analyticsPlayerEvents(const std::vector<SessionEventModel>& events, const QString& playerId) {
    std::vector<SessionEventModel> out;
    // An event without a player id belongs to the whole session and is kept for any player.
    for (const SessionEventModel& e : events)
        if (!e.player_id || *e.player_id == playerId) out.push_back(e);
    // The stable sort keeps events of the same second in the order they were given, so rows do not
    // swap places between rebuilds.
    std::stable_sort(out.begin(), out.end(),
                     [](const SessionEventModel& a, const SessionEventModel& b) { return a.event_time_seconds < b.event_time_seconds; });
    return out;
}

// ---- the cards ---------------------------------------------------------------------------------

AnalyticsWatchingCard::~AnalyticsWatchingCard() {
    // The callbacks hold a bare this, so the subscriptions must end with the card; a provider
    // change afterwards would call rebuild() on a destroyed object.
    for (ProviderSubscription& w : watches_) w.close();
}

QStringList AnalyticsWatchingCard::bodyTexts() const {
    QStringList out;
    if (!body()) return out;
    // isHidden() looks at the label's own flag and not at whether it is on screen, so the texts
    // can be read from a card whose window was not shown.
    for (KvLabel* l : body()->findChildren<KvLabel*>())
        if (!l->isHidden()) out << l->text();
    return out;
}

// The container is kept by reference and must outlive the card. The row is not kept: its id and
// its measured distances are taken out here, so a changed row needs a new card.
MacOSAnalyticsSpeedZonesCard::MacOSAnalyticsSpeedZonesCard(ProviderContainer& container, const SessionDataModel& row,
                                                           SpeedBandScheme bands, QWidget* parent)
    : AnalyticsWatchingCard(QStringLiteral("SPEED ZONES · MINUTES"), parent), container_(container), id_(row.id),
      bands_(std::move(bands)), measured_(AnalyticsRowSpeedDistances::of(row)) {
    setObjectName(QStringLiteral("speedZonesCard"));
    // Without an id there are no points to watch; rebuild() then stops at "no-sync" before it
    // reads that provider.
    if (id_)
        watches_.push_back(container_.listen(gpsHeatmapPointsProvider(*id_),
                                             [this](const AsyncValue<std::vector<GpsHeatmapPoint>>&) { rebuild(); }));
    watches_.push_back(container_.listen(speedUnitProvider, [this](const SpeedUnit&) { rebuild(); }));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { rebuild(); }));
    // The first body comes from this direct call and does not depend on a listener firing.
    rebuild();
}

void MacOSAnalyticsSpeedZonesCard::rebuild() {
    // Cleared before the early returns, so zones() does not report figures of an earlier body
    // while the card shows a message.
    zones_.clear();
    if (!id_) {
        state_ = QStringLiteral("no-sync");
        return setBody(analyticsCardEmpty(QStringLiteral("No sync yet")));
    }
    const AsyncValue<std::vector<GpsHeatmapPoint>>& points = container_.read(gpsHeatmapPointsProvider(*id_));
    // The error is tested before the value, so a failed load shows its message even if the holder
    // also has points.
    if (points.hasError()) {
        state_ = QStringLiteral("error");
        return setBody(analyticsCardEmpty(QStringLiteral("Load failed")));
    }
    if (!points.valueOrNull()) {
        state_ = QStringLiteral("loading");
        return setBody(overviewLoading(80));
    }
    if (points.valueOrNull()->empty()) {
        state_ = QStringLiteral("empty");
        return setBody(analyticsCardEmpty(QStringLiteral("No GPS samples")));
    }
    state_ = QStringLiteral("data");
    // The speed unit goes into the breakdown because the range texts are made there; this is why a
    // change of unit runs the whole rebuild.
    zones_ = analyticsZoneBreakdown(*points.valueOrNull(), bands_, container_.read(speedUnitProvider), measured_);
    const DistanceUnit distanceUnit = container_.read(distanceUnitProvider);
    double longest = 0;
    // Bars are scaled to the longest zone and not to the total, so the longest one fills its
    // track: 40, 20 and 10 minutes give shares of 1, 0.5 and 0.25.
    for (const AnalyticsZoneBreakdown& z : zones_) longest = std::max(longest, z.minutes);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    for (size_t i = 0; i < zones_.size(); ++i) {
        const AnalyticsZoneBreakdown& z = zones_[i];
        const KvColor colour = analyticsZoneColor(int(i), int(zones_.size()));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("zoneRow"));
        auto* rv = new QVBoxLayout(row);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(4);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(overviewText(speedBandLabel(z.name).toUpper(), overviewValue(11, 800), colour));
        line->addWidget(overviewText(z.range, overviewSmall(), KvColor::inkSubtle, true), 1);
        line->addWidget(overviewText(analyticsZoneDistance(z.distanceM, distanceUnit), overviewValue(11, 600), KvColor::inkMuted));
        line->addSpacing(8);
        line->addWidget(overviewText(toStringAsFixed(z.minutes, 1), overviewValue(13, 800), KvColor::ink));
        line->addWidget(overviewText(QStringLiteral("'"), overviewValue(13, 800), KvColor::inkSubtle));
        rv->addLayout(line);
        // A single sample is enough for the "data" state but gives zero minutes in every zone; the
        // test avoids dividing 0 by 0 and leaves the bars empty.
        rv->addWidget(new ZoneBar(longest > 0 ? z.minutes / longest : 0, colour));
        v->addWidget(row);
    }
    v->addStretch(1);
    setBody(body);
}

// The unit is a plain argument and nothing is watched here, so showing another unit takes a new
// card. The compact form has two cells, the full one five.
MacOSAnalyticsZoneSupplementCard::MacOSAnalyticsZoneSupplementCard(const SessionDataModel& row, bool compact, DistanceUnit unit,
                                                                   QWidget* parent)
    : AnalyticsCardShell(QStringLiteral("INTENSITY VOLUME"), parent) {
    setObjectName(QStringLiteral("zoneSupplementCard"));
    struct Stat {
        QString label, caption, value, unit;
    };
    const MetricUnits units{.distance = unit};
    // A distance in the display unit, whole metres when metres are chosen.
    const auto distance = [&](const char* key, std::optional<double> v) -> Stat {
        const MetricColumnDef& metric = metricDef(QLatin1String(key));
        return {QString(), QString(), v ? metricFigure(metric, *v, units, wholeMetres(metric)) : QStringLiteral("—"), metricUnit(metric, units)};
    };
    const auto stat = [](const char* label, const char* caption, Stat s) {
        s.label = QLatin1String(label);
        s.caption = QLatin1String(caption);
        return s;
    };
    std::vector<Stat> stats{stat("HMLD", "HIGH METABOLIC LOAD", distance("hmld_distance_m", row.hmld_distance_m)),
                            {QStringLiteral("HIE"), QStringLiteral("HIGH-INTENSITY EVENTS"), overviewCount(row.hie_count), QString()}};
    if (!compact) {
        stats.push_back(stat("HSR", "HSR DISTANCE", distance("hsr_distance_m", row.hsr_distance_m)));
        stats.push_back(stat("SPRINT", "SPRINT DISTANCE", distance("sprint_distance_m", row.sprint_distance_m)));
        stats.push_back(stat("PEAK 5'", "BEST 5-MIN DISTANCE", distance("peak_distance_5min_m", row.peak_distance_5min_m)));
    }
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* h = new QHBoxLayout;
    h->setSpacing(12);
    for (size_t i = 0; i < stats.size(); ++i) {
        if (i) h->addWidget(new KvColorBlock(KvColor::line, QSize(1, 44)), 0, Qt::AlignVCenter);
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("supplementStat"));
        auto* cv = new QVBoxLayout(cell);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(4);
        cv->addWidget(overviewText(stats[i].label, overviewSmall(), KvColor::inkSubtle));
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(overviewText(stats[i].value, overviewValue(22), KvColor::accent), 0, Qt::AlignBottom);
        if (!stats[i].unit.isEmpty()) line->addWidget(overviewText(stats[i].unit, overviewSmall(), KvColor::inkSubtle), 0, Qt::AlignBottom);
        line->addStretch(1);
        cv->addLayout(line);
        cv->addWidget(overviewText(stats[i].caption, KvTheme::monoStyle({.fontSize = 9, .fontWeight = 600, .letterSpacing = 0.8}),
                                   KvColor::inkSubtle, true));
        h->addWidget(cell, 1);
        // The three lists grow together, so one index means the same cell in each; a cell without
        // a unit adds an empty text to keep them in step.
        labels_ << stats[i].label;
        values_ << stats[i].value;
        units_ << stats[i].unit;
    }
    v->addLayout(h);
    // The closing line needs both the full form and a ratio; otherwise workLine_ stays empty.
    if (!compact && row.work_ratio) {
        workLine_ = QStringLiteral("WORK RATIO ") + analyticsWorkRatioText(row.work_ratio);
        v->addWidget(overviewText(workLine_, overviewSmall(), KvColor::inkMuted));
    }
    setBody(body);
}

MacOSAnalyticsEventsCard::MacOSAnalyticsEventsCard(ProviderContainer& container, QString sessionId, QString playerId, bool showAll,
                                                   QWidget* parent)
    : AnalyticsWatchingCard(showAll ? QStringLiteral("EVENT TIMELINE · ALL") : QStringLiteral("EVENT TIMELINE"), parent), container_(container),
      sessionId_(std::move(sessionId)), playerId_(std::move(playerId)), showAll_(showAll) {
    setObjectName(QStringLiteral("eventsCard"));
    watches_.push_back(container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { rebuild(); }));
    rebuild();
}

void MacOSAnalyticsEventsCard::rebuild() {
    // Emptied before the early returns, so the accessors match a body that shows a message instead
    // of rows.
    rows_.clear();
    chips_.clear();
    more_.clear();
    const AsyncValue<SessionModel>& context = container_.read(sessionContextProvider(sessionId_));
    if (context.hasError()) {
        state_ = QStringLiteral("error");
        return setBody(analyticsCardEmpty(QStringLiteral("Load failed")));
    }
    if (!context.valueOrNull()) {
        state_ = QStringLiteral("loading");
        return setBody(overviewLoading(80));
    }
    const std::vector<SessionEventModel> events =
        analyticsPlayerEvents(context.valueOrNull()->session_events.value_or(std::vector<SessionEventModel>{}), playerId_);
    if (events.empty()) {
        state_ = QStringLiteral("empty");
        return setBody(analyticsCardEmpty(
            QStringLiteral("No coach-logged events. Tag goals, subs and more during the session; GPS sprints and HIEs are shown in the metrics.")));
    }
    state_ = QStringLiteral("data");
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (showAll_) {
        std::vector<QWidget*> chips;
        const auto addChip = [&](int count, const QString& text, bool highlighted) {
            // A count and its label; the total one filled in the accent.
            auto* chip = new KvBadge(QString::number(count) + QLatin1Char(' ') + text, highlighted ? KvBadgeTone::accent : KvBadgeTone::neutral,
                                     KvBadgeSize::regular, !highlighted);
            chip->setObjectName(QStringLiteral("countChip"));
            chips_ << chip->text();
            chips.push_back(chip);
        };
        addChip(int(events.size()), events.size() == 1 ? QStringLiteral("EVENT") : QStringLiteral("EVENTS"), true);
        // The list sets the order of the chips, and types without events get none. A type added to
        // the enum has to be added here as well, or its events would count in the total alone.
        for (SessionEventType type : {SessionEventType::injury, SessionEventType::substitution, SessionEventType::waterBreak, SessionEventType::timeout,
                                      SessionEventType::technicalIssue, SessionEventType::incident, SessionEventType::other}) {
            const auto n = std::count_if(events.begin(), events.end(), [type](const SessionEventModel& e) { return e.event_type == type; });
            if (n) addChip(int(n), label(type).toUpper(), false);
        }
        v->addWidget(new ChipFlow(std::move(chips)));
        v->addSpacing(10);
    }
    // The short form stops at the five earliest events: with 8 events it shows 5 rows and "+ 3
    // MORE". With showAll_ the two counts are equal, so the more line is not added.
    const size_t shown = showAll_ ? events.size() : std::min<size_t>(events.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        rows_ << analyticsEventMinute(events[i].event_time_seconds) + QLatin1Char(' ') + label(events[i].event_type);
        v->addWidget(new EventRowLine(events[i], i + 1 == shown));
    }
    if (shown < events.size()) {
        more_ = QStringLiteral("+ %1 MORE · SEE EVENTS TAB").arg(events.size() - shown);
        v->addSpacing(8);
        v->addWidget(overviewText(more_, overviewSmall(), KvColor::inkSubtle));
    }
    v->addStretch(1);
    setBody(body);
}

MacOSAnalyticsWorkRateCard::MacOSAnalyticsWorkRateCard(ProviderContainer& container, SessionDataModel row, QWidget* parent)
    : AnalyticsWatchingCard(QStringLiteral("WORK RATE"), parent), container_(container), row_(std::move(row)) {
    setObjectName(QStringLiteral("workRateCard"));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { rebuild(); }));
    if (row_.id)
        watches_.push_back(container_.listen(gpsHeatmapPointsProvider(*row_.id),
                                             [this](const AsyncValue<std::vector<GpsHeatmapPoint>>&) { rebuild(); }));
    rebuild();
}

// The figures come from the row and show whatever the points are doing. Loading, errors and
// missing samples concern the chart alone, which is why they go to chartState_ and not to state_.
void MacOSAnalyticsWorkRateCard::rebuild() {
    const DistanceUnit unit = container_.read(distanceUnitProvider);
    const MetricUnits shownUnits{.distance = unit};
    const auto figure = [&](const char* key, const std::optional<double>& v) {
        const MetricColumnDef& metric = metricDef(QLatin1String(key));
        return v ? metricFigure(metric, *v, shownUnits, wholeMetres(metric)) : QStringLiteral("—");
    };
    values_ = {figure("distance_per_min", row_.distance_per_min), figure("hmld_distance_m", row_.hmld_distance_m),
               overviewCount(row_.accelerations_3ms), overviewCount(row_.decelerations_3ms), analyticsWorkRatioText(row_.work_ratio)};
    auto* body = new QWidget;
    // Both parts are made children of the body directly, without a layout on it, because place()
    // sets their geometry by hand.
    auto* stats = new QWidget(body);
    stats->setObjectName(QStringLiteral("workStats"));
    auto* h = new QHBoxLayout(stats);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    const MetricColumnDef& perMinute = metricDef(QStringLiteral("distance_per_min"));
    const QStringList labels{perMinute.label.toUpper(), QStringLiteral("HMLD"), QStringLiteral("ACCEL"), QStringLiteral("DECEL"), QStringLiteral("WORK")};
    const QStringList units{metricUnit(perMinute, shownUnits), row_.hmld_distance_m ? label(unit) : QString(), QString(), QString(), QString()};
    // The labels, values and units must each hold five entries in the same order, as they are
    // joined by index alone.
    for (int i = 0; i < 5; ++i) {
        if (i) h->addWidget(new KvColorBlock(KvColor::line, QSize(1, 36)), 0, Qt::AlignVCenter);
        h->addWidget(workStat(labels[i], values_[i], units[i]), 1);
    }
    // The distance over time.
    auto* chart = new QWidget(body);
    chart->setObjectName(QStringLiteral("distanceOverTime"));
    auto* cv = new QVBoxLayout(chart);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(6);
    cv->addWidget(overviewText(QStringLiteral("DISTANCE OVER TIME"), overviewSmall(), KvColor::inkSubtle));
    series_.clear();
    if (!row_.id) {
        chartState_ = QStringLiteral("no-sync");
        cv->addWidget(analyticsCardEmpty(QStringLiteral("No sync yet")));
    } else {
        const AsyncValue<std::vector<GpsHeatmapPoint>>& points = container_.read(gpsHeatmapPointsProvider(*row_.id));
        if (points.hasError()) {
            chartState_ = QStringLiteral("error");
            cv->addWidget(analyticsCardEmpty(QStringLiteral("Load failed")));
        } else if (!points.valueOrNull()) {
            chartState_ = QStringLiteral("loading");
            cv->addWidget(overviewLoading(48));
        } else {
            series_ = analyticsCumulativeDistance(*points.valueOrNull());
            // The series is either empty or has at least two values, so this also catches a single
            // sample, from which no line can be drawn.
            if (series_.size() >= 2) {
                chartState_ = QStringLiteral("data");
                QColor fill = tokens().accent;
                fill.setAlphaF(0.12);
                auto* line = new Sparkline(series_, tokens().accent, fill);
                line->setObjectName(QStringLiteral("distanceSparkline"));
                line->setFixedHeight(48);
                cv->addWidget(line);
            } else {
                chartState_ = QStringLiteral("empty");
                cv->addWidget(analyticsCardEmpty(QStringLiteral("No GPS samples")));
            }
        }
    }
    // These are plain pointers into the body, so they are renewed in the same rebuild that
    // replaces it, before place() uses them.
    stats_ = stats;
    chart_ = chart;
    setBody(body);
    place();
}

// Side by side (5 : 4, 20 apart) from 880 wide, else the chart under the figures.
void MacOSAnalyticsWorkRateCard::place() {
    // A resize may arrive before the first rebuild has made the parts.
    if (!body() || !stats_ || !chart_) return;
    // The 32 comes off before the comparison, so the two parts stand side by side from a card
    // width of 912.
    const int w = std::max(0, width() - 32);
    sideBySide_ = w >= 880;
    const int statsH = stats_->sizeHint().height(), chartH = chart_->sizeHint().height();
    if (sideBySide_) {
        // Multiplying before dividing keeps the integer result close to 5 : 4. For w = 920 the
        // figures get 500 and the chart, starting at 520, gets 400; any remainder goes to the
        // chart, so together they fill w.
        const int sw = (w - 20) * 5 / 9;
        stats_->setGeometry(0, 0, sw, statsH);
        chart_->setGeometry(sw + 20, 0, w - sw - 20, chartH);
        body()->setFixedHeight(std::max(statsH, chartH));
    } else {
        stats_->setGeometry(0, 0, w, statsH);
        chart_->setGeometry(0, statsH + 16, w, chartH);
        // With no layout on the body, nothing else would tell the card how high it is. Parts 60
        // and 80 high put the chart at y = 76 and make the body 156.
        body()->setFixedHeight(statsH + 16 + chartH);
    }
}

void MacOSAnalyticsWorkRateCard::resizeEvent(QResizeEvent* e) {
    AnalyticsWatchingCard::resizeEvent(e);
    // Runs after the base class has handled the resize, and chooses the arrangement again as the
    // width may have crossed the limit.
    place();
}

MacOSAnalyticsOverviewGrid::MacOSAnalyticsOverviewGrid(ProviderContainer& container, const SessionModel& session, const QString& playerId,
                                                       const SessionDataModel& row, SpeedBandScheme bands, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("analyticsOverviewGrid"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    v->addWidget(new MacOSAnalyticsWorkRateCard(container, row));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(16);
    auto* zones = new MacOSAnalyticsSpeedZonesCard(container, row, std::move(bands));
    // With showAll false the overview keeps to the short list of events.
    auto* events = new MacOSAnalyticsEventsCard(container, session.id.value_or(QString()), playerId, false);
    // Equal width and equal height.
    zones->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    events->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Equal stretch together with the same size policy splits the width evenly, whatever widths
    // the two cards would like.
    pair->addWidget(zones, 1);
    pair->addWidget(events, 1);
    v->addLayout(pair);
}

} // namespace kv
