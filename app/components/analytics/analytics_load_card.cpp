/*
 * Turns one session row into the load card: three ring gauges and a readiness badge in the
 * summary, and load, contact, readiness and data-quality rows in the detail. Free functions hold
 * the rules that map numbers to a status, a colour or a list of impact bands, and the constructor
 * feeds their results to the widgets. The readiness status is worked out once from fatigue and
 * recovery, then passed as text to the badge and the explanation box, which look up colour, glyph
 * and wording from it. The gauges and the impact bars paint themselves from values fixed at
 * construction.
 */
#include "app/components/analytics/analytics_load_card.h"
#include "app/config/metric_catalog.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/utils/metric_display.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Both lie in Unicode's private use area, so they mean something only in the icon font behind
// KvIcon::material.
constexpr char32_t batteryCharging = 0xe1a3, errorMark = 0xe000;

// Matches in any letter case, as loadReadinessColor does. A new status word needs an entry in
// both, and in the explanation and recommendation texts, or it falls back to the help glyph and
// the neutral wording.
char32_t readinessGlyph(const QString& status) {
    const QString s = status.toLower();
    if (s == QLatin1String("ready")) return AnalyticsGlyphs::checkCircle;
    if (s == QLatin1String("moderate")) return AnalyticsGlyphs::info;
    if (s == QLatin1String("fatigued")) return errorMark;
    return AnalyticsGlyphs::help;
}

// An absent value is printed as zero, which matters for the load score: it can be missing while
// the status is still Ready.
QString shortest(std::optional<double> v) { return numToString(v.value_or(0.0)); }

// The comparison is case-sensitive, so it needs the exact words loadReadinessStatus returns. With
// a status from there, Ready and Fatigued imply that fatigue and recovery are both present; the
// load score plays no part in the status and may be absent. The two-argument arg() fills both
// places in one pass, so the first inserted text is not searched for markers.
QString readinessExplanation(const QString& status, const SessionDataModel& r) {
    if (status == QLatin1String("Ready"))
        return QStringLiteral("Player shows optimal load balance with good recovery. Load score (%1) is sustainable and fatigue (%2) is well-managed.")
            .arg(shortest(r.load_score), shortest(r.fatigue_index));
    if (status == QLatin1String("Moderate"))
        return QStringLiteral("Player has acceptable load levels but should be monitored. Some fatigue indicators present.");
    if (status == QLatin1String("Fatigued"))
        return QStringLiteral("Player at risk of overload. High fatigue (%1) and low recovery (%2) detected.")
            .arg(shortest(r.fatigue_index), shortest(r.recovery_score));
    return QStringLiteral("Unable to determine readiness status from available metrics.");
}

// Case-sensitive like readinessExplanation; pass the status before it is upper-cased for display,
// or the last text is returned.
QString readinessRecommendation(const QString& status) {
    if (status == QLatin1String("Ready")) return QStringLiteral("Full training participation recommended.");
    if (status == QLatin1String("Moderate")) return QStringLiteral("Consider modified intensity or additional rest.");
    if (status == QLatin1String("Fatigued")) return QStringLiteral("Recommend rest day or active recovery only.");
    return QStringLiteral("Review data quality and consult with athlete.");
}

// The status stays in its original form for the lookups and is upper-cased only for the label.
QWidget* readinessBadge(const QString& status, QWidget* parent) {
    const KvColor c = loadReadinessColor(status);
    auto* box = new TintedBox(analyticsColor(c), KvColor::surface, parent);
    box->setObjectName(QStringLiteral("readinessBadge"));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(6);
    line->addWidget(new AnalyticsIcon(KvIcon::material(readinessGlyph(status)), 16, analyticsColor(c), KvColor::surface, 0.08, box));
    auto* text = new KvLabel(status.toUpper(), AnalyticsText::overline(11), c, box);
    text->setObjectName(QStringLiteral("readinessText"));
    box->readable(text, analyticsColor(c));
    line->addWidget(text);
    return box;
}

// Uses the same colour and glyph lookups as the badge, so the two agree as long as both get the
// same status. The row is needed only for the figures quoted in the explanation.
QWidget* readinessExplanationBox(const QString& status, const SessionDataModel& r, QWidget* parent) {
    const KvColor c = loadReadinessColor(status);
    auto* box = new TintedBox(analyticsColor(c), KvColor::surface, parent);
    box->setObjectName(QStringLiteral("readinessExplanation"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new AnalyticsIcon(KvIcon::material(readinessGlyph(status)), 18, analyticsColor(c), KvColor::surface, 0.08, box));
    auto* title = new KvLabel(status.toUpper(), AnalyticsText::overline(12), c, box);
    box->readable(title, analyticsColor(c));
    head->addWidget(title, 1);
    column->addLayout(head);
    auto* text = new KvLabel(readinessExplanation(status, r), AnalyticsText::barlow(13), KvColor::inkMuted, box);
    text->setObjectName(QStringLiteral("readinessExplanationText"));
    text->setMaxLines(0);
    box->readable(text, analyticsColor(KvColor::inkMuted));
    column->addWidget(text);
    auto* tip = new QHBoxLayout;
    tip->setSpacing(6);
    tip->addWidget(new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::lightbulb), 16, analyticsColor(KvColor::accent), KvColor::surface, 0.08, box),
                   0, Qt::AlignTop);
    auto* rec = new KvLabel(readinessRecommendation(status), AnalyticsText::barlow(13, 500), KvColor::accent, box);
    rec->setObjectName(QStringLiteral("readinessRecommendation"));
    rec->setMaxLines(0);
    box->readable(rec, analyticsColor(KvColor::accent));
    tip->addWidget(rec, 1);
    column->addLayout(tip);
    return box;
}

// One line a band: label, bar (count / largest in amber over raised), count.
class ImpactSeverityBars : public KvWidget {
public:
    // Height and spoken description are worked out once from bands_, which nothing changes later;
    // a setter would have to renew both.
    ImpactSeverityBars(std::vector<ImpactBand> bands, QWidget* parent) : KvWidget(parent), bands_(std::move(bands)) {
        setObjectName(QStringLiteral("impactSeverityBars"));
        setMinimumHeight(int(bands_.size()) * lineHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The bars are only painted, so their content is repeated as text for assistive tools, for
        // example "5 - 10 G: 3, > 20 G: 6".
        QStringList d;
        for (const auto& b : bands_) d << b.label + QStringLiteral(": ") + QString::number(b.count);
        setAccessibleDescription(d.join(QStringLiteral(", ")));
    }
    QSize sizeHint() const override { return {240, int(bands_.size()) * lineHeight}; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Starting at 0 means that bands which are all zero leave largest at 0, which the division
        // below tests for.
        int64_t largest = 0;
        for (const auto& b : bands_) largest = std::max(largest, b.count);
        const TextStyle style = AnalyticsText::barlow(11, 600);
        p.setFont(style.font());
        const double labelW = 72, countW = 36;
        for (size_t i = 0; i < bands_.size(); ++i) {
            const double y = double(i) * lineHeight;
            p.setPen(t.readable(t.inkMuted, t.surface));
            p.drawText(QRectF(0, y, labelW, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, bands_[i].label);
            // The bar gets what the label, the count and a gap of 8 leave: at the hinted width of
            // 240 that is 240 - 72 - 36 - 8 = 124. Below 116 the remainder would be negative, so
            // it is held at 0. Vertically, a height of 10 in a line of 22 leaves 6 above and
            // below.
            const QRectF track(labelW, y + (lineHeight - 10) / 2.0, std::max(0.0, width() - labelW - countW - 8), 10);
            KvPaint::box(p, track, 5, t.raised);
            // Bars are relative to the largest band, not to the total: counts of 3 and 6 give 0.5
            // and 1, so 62 and 124 on a track of 124.
            const double share = largest > 0 ? double(bands_[i].count) / double(largest) : 0.0;
            if (share > 0) KvPaint::box(p, QRectF(track.left(), track.top(), track.width() * share, track.height()), 5, t.amber);
            p.setPen(t.readable(t.ink, t.surface));
            p.drawText(QRectF(width() - countW, y, countW, lineHeight), Qt::AlignVCenter | Qt::AlignRight, QString::number(bands_[i].count));
        }
    }

private:
    static constexpr int lineHeight = 22;
    std::vector<ImpactBand> bands_;
};

} // namespace

// f is fatigue and r is recovery. Every limit is strict, so a value on the edge drops to the next
// status: fatigue 25 with recovery 80 is Moderate, and fatigue 50 with recovery 90 is Fatigued.
// Ready must be tested first, since all its values also meet the Moderate test. One missing input
// is enough for Unknown.
QString loadReadinessStatus(std::optional<double> f, std::optional<double> r) {
    if (!f || !r) return QStringLiteral("Unknown");
    if (*r > 75 && *f < 25) return QStringLiteral("Ready");
    if (*r > 50 && *f < 50) return QStringLiteral("Moderate");
    return QStringLiteral("Fatigued");
}

KvColor loadReadinessColor(const QString& status) {
    const QString s = status.toLower();
    if (s == QLatin1String("ready")) return KvColor::green;
    if (s == QLatin1String("moderate")) return KvColor::amber;
    if (s == QLatin1String("fatigued")) return KvColor::red;
    return KvColor::inkSubtle;
}

// Limits are inclusive, so 80 is red and 79.9 is amber. An absent score is taken as 0 and comes
// out green.
KvColor loadGaugeColor(std::optional<double> v) {
    const double x = v.value_or(0);
    return x >= 80 ? KvColor::red : x >= 40 ? KvColor::amber : KvColor::green;
}
// Same direction as the load colour with lower limits, 70 and 30. Without a value the colour is
// green, but the gauge then draws no arc in it.
KvColor fatigueGaugeColor(std::optional<double> v) {
    const double x = v.value_or(0);
    return x >= 70 ? KvColor::red : x >= 30 ? KvColor::amber : KvColor::green;
}
// The scale runs the other way: 75 and above is green, 25 up to 75 amber, and lower is red. An
// absent value therefore gives red, the opposite of the other two.
KvColor recoveryGaugeColor(std::optional<double> v) {
    const double x = v.value_or(0);
    return x >= 75 ? KvColor::green : x >= 25 ? KvColor::amber : KvColor::red;
}

// Exactly 80 is still Poor; a missing percentage gets a dash, so it is not taken for a bad one.
QString gpsQualityStatus(std::optional<double> p) {
    if (!p) return QStringLiteral("\u2014");
    return *p > 80 ? QStringLiteral("Good") : QStringLiteral("Poor");
}

// Walks the fixed key list rather than the map, which sets the order and drops unknown keys. Plain
// string order would put "10 - 15 G" before "3 - 5 G". The keys must match the data's spelling
// exactly, spaces included. An absent map, or one that is not an object, gives an empty list.
std::vector<ImpactBand> impactSeverityBands(const std::optional<Json>& map) {
    static const char* const order[] = {"3 - 5 G", "5 - 10 G", "10 - 15 G", "15 - 20 G", "> 20 G"};
    std::vector<ImpactBand> out;
    if (!map || !map->is_object()) return out;
    for (const char* key : order) {
        const auto it = map->find(key);
        if (it == map->end() || !it->is_object()) continue;
        const auto count = it->find("count");
        if (count == it->end() || !count->is_number()) continue;
        // Reading as double accepts whole and fractional numbers alike, and the fraction is cut
        // off, not rounded: 3.7 becomes 3.
        out.push_back({QString::fromUtf8(key), int64_t(std::trunc(count->get<double>()))});
    }
    return out;
}

LoadMiniGauge::LoadMiniGauge(QString label, std::optional<double> value, KvColor color, const MetricColumnDef* metric, QWidget* parent)
    : KvWidget(parent), label_(std::move(label)), value_(value), color_(color), metric_(metric) {
    // centreText and unitText read value_ and metric_, which the initialiser list has already set.
    // Trimming removes the space left when there is no unit, so 20 without a metric gives
    // "FATIGUE: 20".
    setAccessibleDescription(label_ + QStringLiteral(": ") +
                             (value_ ? (centreText() + QLatin1Char(' ') + unitText()).trimmed() : QStringLiteral("not measured")));
    // paintBody works with fixed coordinates laid out for this size, so the widget must not
    // stretch.
    setFixedSize(sizeHint());
}
// Only the ring is limited: a score of 130 fills it completely while the centre still shows 130.
// An absent value gives 0.
double LoadMiniGauge::fraction() const { return std::clamp(value_.value_or(0.0) / 100.0, 0.0, 1.0); }
// A missing value shows a dash, so it can be told from a measured 0.
QString LoadMiniGauge::centreText() const {
    if (!value_) return QStringLiteral("\u2014");
    return metric_ ? metricFigure(*metric_, *value_, {}) : toStringAsFixed(*value_, 0);
}
// No unit without a value, so the dash stands alone.
QString LoadMiniGauge::unitText() const { return metric_ && value_ ? metricUnit(*metric_, {}) : QString(); }

void LoadMiniGauge::paintBody(QPainter& p, const KvTokens& t) {
    // 56 wide with 8 at each side fills the width of 72. The pen of 6 is centred on this outline
    // and reaches 3 beyond it.
    const QRectF ring(8, 4, 56, 56);
    p.setPen(QPen(t.lineStrong, 6, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    // With round caps even an arc of no length could leave a dot, so an empty ring skips the step.
    if (fraction() > 0) {
        p.setPen(QPen(t.color(color_), 6, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts angles in sixteenths of a degree, from three o'clock and anticlockwise.
        // Starting at 90 * 16 puts the arc at the top, and the minus sign runs it clockwise: a
        // value of 20 gives -1152, which is 72 degrees.
        p.drawArc(ring, 90 * 16, -int(std::lround(fraction() * 360 * 16)));
    }
    p.setFont(AnalyticsText::barlow(16, 800).font());
    p.setPen(t.readable(t.ink, t.surface));
    const QString unit = unitText();
    // Taking 10 off the bottom raises the centred figure by 5 and makes room for the unit line.
    p.drawText(unit.isEmpty() ? ring : ring.adjusted(0, 0, 0, -10), Qt::AlignCenter, centreText());
    if (!unit.isEmpty()) {
        p.setFont(AnalyticsText::overline(8).font());
        p.setPen(t.readable(t.inkSubtle, t.surface));
        p.drawText(ring.adjusted(0, 26, 0, -8), Qt::AlignHCenter | Qt::AlignTop, unit);
    }
    p.setFont(AnalyticsText::overline(9).font());
    p.setPen(t.readable(t.inkSubtle, t.surface));
    p.drawText(QRectF(0, 66, width(), 22), Qt::AlignCenter, label_);
}

AnalyticsLoadCard::AnalyticsLoadCard(ProviderContainer& container, SessionDataModel row, QWidget* parent)
    : AnalyticsMetricCard(container, {QStringLiteral("Load & Recovery"), KvIcon::material(batteryCharging), KvColor::violet}, nullptr,
                          nullptr, parent),
      row_(std::move(row)) {
    setObjectName(QStringLiteral("loadCard"));
    const SessionDataModel& r = row_;
    // Computed once and shared by the badge and the explanation box, so the summary and the detail
    // cannot disagree.
    const QString status = loadReadinessStatus(r.fatigue_index, r.recovery_score);

    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* gauges = new QHBoxLayout;
    // Each gauge keeps the metric as a bare pointer, so the definition passed in must outlive the
    // widget. The object name is what findChild looks up.
    const auto gauge = [&](const QString& label, std::optional<double> v, KvColor c, const char* name, const MetricColumnDef* metric = nullptr) {
        auto* g = new LoadMiniGauge(label, v, c, metric, summary);
        g->setObjectName(QString::fromLatin1(name));
        gauges->addWidget(g, 1, Qt::AlignHCenter);
    };
    const MetricColumnDef& loadScoreMetric = metricDef(QStringLiteral("load_score"));
    // The load score falls back to 0 here, so this gauge shows a zero figure where the next two,
    // given the optional itself, show a dash. The detail row below uses the same fallback and must
    // stay in step.
    gauge(loadScoreMetric.label.toUpper(), r.load_score.value_or(0.0), loadGaugeColor(r.load_score), "loadGauge", &loadScoreMetric);
    gauge(QStringLiteral("FATIGUE"), r.fatigue_index, fatigueGaugeColor(r.fatigue_index), "fatigueGauge");
    gauge(QStringLiteral("RECOVERY"), r.recovery_score, recoveryGaugeColor(r.recovery_score), "recoveryGauge");
    column->addLayout(gauges);
    column->addWidget(readinessBadge(status, summary), 0, Qt::AlignHCenter);

    auto* detail = new QWidget;
    auto* rows = new QVBoxLayout(detail);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto addRow = [&](const QString& label, const QString& value, std::optional<QString> key) {
        rows->addWidget(new MetricRow(label, value, std::move(key), detail));
    };
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Load Metrics"), detail));
    const MetricColumnDef& loadScore = metricDef(QStringLiteral("load_score"));
    const MetricColumnDef& playerLoad = metricDef(QStringLiteral("player_load"));
    addRow(loadScore.label, metricText(loadScore, r.load_score.value_or(0.0), {}), loadScore.key);
    if (r.player_load) addRow(playerLoad.label, metricText(playerLoad, *r.player_load, {}), playerLoad.key);
    if (r.energy_kcal)
        addRow(QStringLiteral("Energy"), formatMetricDouble(r.energy_kcal, 0) + QStringLiteral(" kcal"), QStringLiteral("energy_kcal"));
    addRow(QStringLiteral("Fatigue Index"), formatMetricDouble(r.fatigue_index), QStringLiteral("fatigue_index"));
    addRow(QStringLiteral("Recovery Score"), formatMetricDouble(r.recovery_score), QStringLiteral("recovery_score"));
    // Collision load decides whether the whole contact block exists; an impact count or a zone map
    // without it shows nothing.
    if (r.collision_load) {
        rows->addSpacing(20);
        auto* contact = new QWidget(detail);
        contact->setObjectName(QStringLiteral("contactLoad"));
        auto* c = new QVBoxLayout(contact);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        c->addWidget(analyticsSectionLabel(QStringLiteral("Contact Load"), contact));
        c->addWidget(new MetricRow(QStringLiteral("Collision Load"), formatMetricDouble(r.collision_load, 0) + QStringLiteral(" G"),
                                   QStringLiteral("collision_load"), contact));
        if (r.impact_count)
            c->addWidget(new MetricRow(QStringLiteral("Impacts"), formatMetricInt(r.impact_count), QStringLiteral("impact_count"), contact));
        auto bands = impactSeverityBands(r.impact_zone_distribution);
        // An empty list would make a widget of no height, so none is created.
        if (!bands.empty()) c->addWidget(new ImpactSeverityBars(std::move(bands), contact));
        rows->addWidget(contact);
    }
    rows->addSpacing(20);
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Readiness Status"), detail));
    rows->addWidget(readinessExplanationBox(status, r, detail));
    rows->addSpacing(20);
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Data Quality"), detail));
    const QString na = QStringLiteral("N/A");
    addRow(QStringLiteral("GPS Quality"), (r.gps_quality_percentage ? toStringAsFixed(*r.gps_quality_percentage, 1) : na) + QStringLiteral("%"),
           QStringLiteral("gps_quality_percentage"));
    addRow(QStringLiteral("Data Gaps"), r.data_gaps_count ? QString::number(*r.data_gaps_count) : na, QStringLiteral("data_gaps_count"));
    addRow(QStringLiteral("Quality Status"), gpsQualityStatus(r.gps_quality_percentage), std::nullopt);
    // Both widgets were created without a parent and are handed over together once filled.
    setContents(summary, detail);
}

} // namespace kv
