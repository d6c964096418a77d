/*
 * Draws two panels from a session's figures: heart rate with its time in zones, and distance and
 * time per speed zone. Each constructor first turns a JSON map into a plain list, dropping entries
 * it can't use, then makes a label, a bar and a value for each item left. Bars are relative to the
 * largest item of their own panel, so they compare zones within a session and not between
 * sessions. A panel without data gets a fixed size of 0 by 0 and no children, and its paintEvent
 * then draws nothing.
 */
#include "app/components/analytics/heart_rate_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

void paintPanel(QWidget* w, const KvTokens& t) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel puts a thin antialiased outline on pixel centres and keeps it from
    // being cut off at the widget's edge.
    KvPaint::box(p, QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface, t.line);
}

// A bar: the filled share in a colour over the raised track.
class ShareBar : public KvWidget {
public:
    // The fill is clamped here as well, so a caller can pass a raw quotient. The height of 8
    // matches the corner radius of 4 in paintBody, which makes the ends fully round.
    ShareBar(double fill, KvColor color, QWidget* parent) : KvWidget(parent), fill_(std::clamp(fill, 0.0, 1.0)), color_(color) {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fill() const { return fill_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QRectF r(rect());
        KvPaint::box(p, r, 4, t.raised);
        if (fill_ > 0) KvPaint::box(p, QRectF(r.left(), r.top(), r.width() * fill_, r.height()), 4, t.color(color_));
    }

private:
    double fill_;
    KvColor color_;
};

// An absent value shows a dash in a fainter ink and loses its unit. A measured 0 is a value like
// any other and keeps both the strong ink and the unit.
QWidget* stat(const QString& label, std::optional<QString> value, const QString& unit, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("stat:") + label);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 24, 0);
    column->setSpacing(2);
    auto* l = new KvLabel(label, AnalyticsText::overline(9), KvColor::inkSubtle, w);
    l->setReadableOn(KvColor::surface);
    column->addWidget(l);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    auto* v = new KvLabel(value.value_or(QStringLiteral("\u2014")), AnalyticsText::barlow(24, 800), value ? KvColor::ink : KvColor::inkSubtle, w);
    v->setObjectName(QStringLiteral("statValue"));
    v->setReadableOn(KvColor::surface);
    line->addWidget(v, 0, Qt::AlignBottom);
    if (value && !unit.isEmpty()) {
        auto* u = new KvLabel(unit, AnalyticsText::barlow(12, 600), KvColor::inkMuted, w);
        u->setReadableOn(KvColor::surface);
        line->addWidget(u, 0, Qt::AlignBottom);
    }
    line->addStretch();
    column->addLayout(line);
    return w;
}

} // namespace

// With a reference of 0 the bar is empty and the division is avoided. Negative seconds also end at
// 0.
double HeartRateZone::fill() const { return reference > 0 ? std::clamp(seconds / reference, 0.0, 1.0) : 0.0; }

// Zones keep the order in which the map is iterated. The reference can be set only after all
// entries are read, since it is the longest time among them: 300, 600 and 150 seconds give fills
// of 0.5, 1 and 0.25.
std::vector<HeartRateZone> heartRateZones(const std::optional<Json>& map) {
    std::vector<HeartRateZone> out;
    if (!map || !map->is_object()) return out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it->is_object()) continue;
        const auto s = it->find("seconds");
        // A zone without a numeric "seconds" is left out rather than shown as 0:00.
        if (s == it->end() || !s->is_number()) continue;
        out.push_back({QString::fromStdString(it.key()), s->get<double>(), 0});
    }
    double largest = 0;
    for (const auto& z : out) largest = std::max(largest, z.seconds);
    for (auto& z : out) z.reference = largest;
    return out;
}

QString zoneTimeText(double seconds) {
    // Rounding comes before the split into minutes and seconds, so 59.6 becomes 1:00 and never
    // 0:60. Seconds are padded to two digits, 125.6 giving 2:06, and minutes run on past an hour,
    // 3725 giving 62:05.
    const long long s = std::llround(seconds);
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString trimmedFigure(std::optional<double> v) {
    if (!v) return QStringLiteral("\u2014");
    // Whole numbers lose their decimal, 42.0 becoming "42", while 42.5 stays "42.5". The test
    // looks at the value before rounding, so 42.04 is shown as "42.0".
    if (*v == std::trunc(*v)) return QString::number(static_cast<long long>(*v));
    return toStringAsFixed(*v, 1);
}

bool HeartRateCard::hasData(const SessionDataModel& r) {
    // What counts is presence, not size: a heart rate load of 0 is still data. A zone map only has
    // to be non-empty, so a map without usable entries gives a card of dashes with no zone
    // section.
    return r.hr_max_bpm || r.hr_load || r.time_in_red_zone_min || (r.hr_zone_times && !r.hr_zone_times->empty());
}

HeartRateCard::HeartRateCard(SessionDataModel r, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("heartRateCard"));
    // Leaving before the layout is made keeps the collapsed card free of children.
    if (!hasData(r)) {
        setFixedSize(0, 0);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    column->addWidget(analyticsSectionLabel(QStringLiteral("Heart Rate"), this, true));
    auto* line = new KvLabel(QStringLiteral("Internal load \u2014 what the session cost, not what was covered."), AnalyticsText::barlow(12),
                             KvColor::inkMuted, this);
    line->setReadableOn(KvColor::surface);
    line->setMaxLines(0);
    column->addWidget(line);
    column->addSpacing(8);
    auto* stats = new QHBoxLayout;
    // The text argument is evaluated even when the value is absent, which is why the maximum below
    // uses value_or(0). That "0" is then dropped in favour of an empty optional.
    const auto opt = [](bool has, QString s) { return has ? std::optional<QString>(std::move(s)) : std::nullopt; };
    stats->addWidget(stat(QStringLiteral("MAX"), opt(r.hr_max_bpm.has_value(), QString::number(r.hr_max_bpm.value_or(0))), QStringLiteral("bpm"), this));
    stats->addWidget(stat(QStringLiteral("HR LOAD"), opt(r.hr_load.has_value(), trimmedFigure(r.hr_load)), QString(), this));
    stats->addWidget(stat(QStringLiteral("RED ZONE"), opt(r.time_in_red_zone_min.has_value(), trimmedFigure(r.time_in_red_zone_min)),
                          QStringLiteral("min"), this));
    stats->addStretch();
    column->addLayout(stats);
    const auto zones = heartRateZones(r.hr_zone_times);
    // Without usable zones the card ends after the three figures, and the heading is not left
    // standing alone.
    if (zones.empty()) return;
    column->addSpacing(10);
    auto* zonesLabel = analyticsSectionLabel(QStringLiteral("Time in Zone"), this, true);
    zonesLabel->setObjectName(QStringLiteral("timeInZone"));
    column->addWidget(zonesLabel);
    for (const auto& z : zones) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* l = new KvLabel(z.label, AnalyticsText::barlow(12, 600), KvColor::inkMuted, this);
        l->setReadableOn(KvColor::surface);
        // The label is the raw key of the map and may be long. Shortening it within a fixed width
        // lets every bar start at the same x.
        l->setEllipsis(true);
        l->setFixedWidth(110);
        row->addWidget(l);
        auto* bar = new ShareBar(z.fill(), KvColor::red, this);
        bar->setObjectName(QStringLiteral("zoneBar:") + z.label);
        row->addWidget(bar, 1);
        auto* time = new KvLabel(zoneTimeText(z.seconds), AnalyticsText::barlow(12, 700), KvColor::ink, this);
        time->setObjectName(QStringLiteral("zoneTime:") + z.label);
        time->setReadableOn(KvColor::surface);
        row->addWidget(time);
        column->addLayout(row);
    }
}

void HeartRateCard::paintEvent(QPaintEvent*) {
    // A collapsed card has width 0 and skips the panel. Otherwise the panel is painted first, and
    // the child widgets appear on top of it.
    if (width() > 0) paintPanel(this, tokens());
}

// A band needs a distance or a time; the one that is missing stays an empty optional, so later
// code can tell it from a measured 0.
std::vector<SpeedZoneBand> speedZoneBands(const std::optional<Json>& map) {
    std::vector<SpeedZoneBand> out;
    if (!map || !map->is_object()) return out;
    // The pattern is compiled once and must match the whole key: "zone_3" becomes "ZONE 3", while
    // "zone_3b" or "sprint" are simply upper-cased.
    static const QRegularExpression zone(QStringLiteral("^zone_(\\d+)$"));
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it->is_object()) continue;
        SpeedZoneBand b;
        b.key = QString::fromStdString(it.key());
        if (const auto d = it->find("distance_m"); d != it->end() && d->is_number()) b.distance = d->get<double>();
        if (const auto t = it->find("time_s"); t != it->end() && t->is_number()) b.time = t->get<double>();
        if (!b.distance && !b.time) continue;
        const auto m = zone.match(b.key);
        b.label = m.hasMatch() ? QStringLiteral("ZONE ") + m.captured(1) : b.key.toUpper();
        out.push_back(std::move(b));
    }
    // Sorting by the raw key makes the order independent of the map, with zone_1 to zone_5 in
    // sequence.
    std::sort(out.begin(), out.end(), [](const SpeedZoneBand& a, const SpeedZoneBand& b) { return a.key < b.key; });
    return out;
}

// The first run of digits in the key decides: zone_5 and above are red, zone_4 is amber and lower
// numbers are green. A key without digits gets the accent colour.
KvColor speedZoneColor(const QString& key) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const auto m = digits.match(key);
    if (!m.hasMatch()) return KvColor::accent;
    const long long n = m.captured(0).toLongLong();
    return n >= 5 ? KvColor::red : n == 4 ? KvColor::amber : KvColor::green;
}

// Both figures are rounded to whole numbers, so 1239.6 m and 95.2 s read "1240 m · 95 s". The
// separator appears only when both are present.
QString speedZoneValueText(const SpeedZoneBand& b) {
    QStringList parts;
    if (b.distance) parts << QString::number(std::llround(*b.distance)) + QStringLiteral(" m");
    if (b.time) parts << QString::number(std::llround(*b.time)) + QStringLiteral(" s");
    return parts.join(QStringLiteral(" \u00B7 "));
}

SpeedZoneHistogram::SpeedZoneHistogram(std::optional<Json> zoneMap, std::optional<double> workRatio, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("speedZoneHistogram"));
    const auto bands = speedZoneBands(zoneMap);
    // The bands decide alone whether the panel exists, so a work ratio without any band is not
    // shown.
    if (bands.empty()) {
        setFixedSize(0, 0);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(analyticsSectionLabel(QStringLiteral("Speed Zones"), this, true));
    head->addStretch();
    if (workRatio) {
        auto* ratio = analyticsSectionLabel(QStringLiteral("WORK RATIO ") + toStringAsFixed(*workRatio, 1), this, true);
        ratio->setObjectName(QStringLiteral("workRatio"));
        head->addWidget(ratio);
    }
    column->addLayout(head);
    // Bars measure distance only. Distances of 800 and 400 give fills of 1 and 0.5.
    double largest = 0;
    for (const auto& b : bands) largest = std::max(largest, b.distance.value_or(0.0));
    for (const auto& b : bands) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* l = new KvLabel(b.label, AnalyticsText::overline(10), KvColor::inkMuted, this);
        l->setReadableOn(KvColor::surface);
        l->setFixedWidth(70);
        row->addWidget(l);
        // A band that has only a time gets an empty bar but still shows its seconds. The test for
        // largest avoids dividing by 0 when no band has a distance.
        const double fill = b.distance && largest > 0 ? *b.distance / largest : 0.0;
        auto* bar = new ShareBar(fill, speedZoneColor(b.key), this);
        // The object names use the key rather than the label, because the label is derived from it
        // for display.
        bar->setObjectName(QStringLiteral("speedBar:") + b.key);
        row->addWidget(bar, 1);
        auto* v = new KvLabel(speedZoneValueText(b), AnalyticsText::barlow(12, 700), KvColor::ink, this);
        v->setObjectName(QStringLiteral("speedValue:") + b.key);
        v->setReadableOn(KvColor::surface);
        // A fixed width for the values, like the one for the labels, gives all bars the same
        // length of track.
        v->setFixedWidth(110);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(v);
        column->addLayout(row);
    }
}

void SpeedZoneHistogram::paintEvent(QPaintEvent*) {
    if (width() > 0) paintPanel(this, tokens());
}

} // namespace kv
