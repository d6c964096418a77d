/*
 * Turns one session's data and the set of visible metric keys into sport-specific analytics cards.
 * A static table gives each card its name, trigger keys, colour and factory, and the section walks
 * it in order, making a card for each entry with at least one visible trigger. Each card
 * constructor takes its colour from the same table, builds a summary and a detail widget from the
 * session and hands both to setContents(). The section keeps the finished cards and moves them
 * between one and two columns as its width crosses 720.
 */
#include "app/components/analytics/sport_specific_section.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/banded_zone_chart.h"
#include "app/components/banded_zone_parsers.h"
#include "app/components/empty_state.h"
#include "app/components/kv_label.h"
#include "app/config/metric_catalog.h"
#include "app/providers/display_preferences.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

namespace SportGlyph {
inline constexpr char32_t arrowUp = 0xe5d8, fitness = 0xeb43, bolt = 0xea0b, flash = 0xe3e7, run = 0xe566, cropFree = 0xe3c2,
                          shuffle = 0xe043, swap = 0xe8d4, rotate = 0xe41a, kabaddi = 0xea34, showChart = 0xe6e1,
                          timer = 0xe425, cricket = 0xea27, lightbulb = 0xe0f0, info = 0xe88f, shield = 0xe9e0,
                          repeat = 0xe040, healthAndSafety = 0xe1d5;
}

// Stands for a value that was not recorded, which keeps it distinct from a measured zero.
const QString kSportDash = QStringLiteral("\u2014");

// An absent value gives the dash, while a recorded 0 gives "0".
QString sportWhole(std::optional<int64_t> v) { return v ? QString::number(*v) : kSportDash; }
QString sportFixed(std::optional<double> v, int decimals) { return v ? toStringAsFixed(*v, decimals) : kSportDash; }
// Unlike sportWhole() and sportFixed(), this and sportCount() turn an absent value into zero, for
// sums, for guards and for rows that show 0. The choice of helper therefore decides whether the
// user can tell missing from zero.
double sportNum(std::optional<double> v) { return v.value_or(0.0); }
int64_t sportCount(std::optional<int64_t> v) { return v.value_or(0); }

// One card's table entry.
struct SportCardEntry {
    // Has to equal the string the card passes to sportIdentityOf(), since the colour is looked up
    // by it.
    const char* name;
    // One visible key out of these is enough for the card to appear.
    QStringList triggers;
    QColor color;
    // Makes the card without a parent; arrange() later puts it into a container.
    AnalyticsMetricCard* (*make)(ProviderContainer&, const SessionDataModel&);
};

// Wraps a card constructor in a plain function, because the table needs a function pointer and C++
// gives none for a constructor. The parent argument stays at its default.
template <typename Card>
AnalyticsMetricCard* makeSportCard(ProviderContainer& c, const SessionDataModel& r) {
    return new Card(c, r);
}

// The order of entries is the order of the cards on screen and of the names from
// sportSpecificCardNames(). The table is built on the first call and lives until the program ends,
// so references to its entries can be kept.
const std::vector<SportCardEntry>& sportCardTable() {
    static const std::vector<SportCardEntry> cards = {
        {"jumpCard", {QStringLiteral("jump_count"), QStringLiteral("jump_load")}, QColor(0x5E, 0x5C, 0xE6), &makeSportCard<AnalyticsJumpCard>},
        {"rhieCard", {QStringLiteral("rhie_bout_count")}, QColor(0xE9, 0x1E, 0x63), &makeSportCard<AnalyticsRhieCard>},
        {"movementAreaCard", {QStringLiteral("movement_area_m2")}, QColor(0x26, 0xA6, 0x9A), &makeSportCard<AnalyticsMovementAreaCard>},
        {"changeOfDirectionCard",
         {QStringLiteral("cod_count"), QStringLiteral("cod_severity_avg"), QStringLiteral("lateral_movement_distance_m")},
         QColor(0xFF, 0x6B, 0x35), &makeSportCard<AnalyticsChangeOfDirectionCard>},
        {"collisionLoadCard", {QStringLiteral("collision_load")}, QColor(0xD3, 0x2F, 0x2F), &makeSportCard<AnalyticsCollisionLoadCard>},
        {"peakPeriodCard",
         {QStringLiteral("peak_distance_1min_m"), QStringLiteral("peak_distance_3min_m"), QStringLiteral("peak_distance_5min_m")},
         QColor(0x42, 0xA5, 0xF5), &makeSportCard<AnalyticsPeakPeriodCard>},
        {"timeOnPitchCard", {QStringLiteral("time_on_pitch_seconds")}, QColor(0x7C, 0x4D, 0xFF), &makeSportCard<AnalyticsTimeOnPitchCard>},
        {"bowlingDeliveriesCard", {QStringLiteral("bowling_delivery_count")}, QColor(0xC4, 0x48, 0x00), &makeSportCard<AnalyticsBowlingDeliveriesCard>},
        {"metabolicPowerZonesCard", {QStringLiteral("metabolic_power_avg")}, QColor(0xAB, 0x47, 0xBC), &makeSportCard<AnalyticsMetabolicPowerZonesCard>},
    };
    return cards;
}

// Compares the text of the names, not their pointers. An unknown name yields the first entry, so a
// card missing from the table would take the colour of jumpCard without any error.
const SportCardEntry& sportCardEntry(const char* name) {
    for (const SportCardEntry& c : sportCardTable())
        if (qstrcmp(c.name, name) == 0) return c;
    return sportCardTable().front();
}

// An empty key list counts as not visible.
bool sportAnyVisible(const QStringList& keys, const QSet<QString>& visible) {
    return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return visible.contains(k); });
}

// Fills in fixedColor on every call, which is what lets the card constructors dereference
// identity().fixedColor without a check.
AnalyticsMetricCard::Identity sportIdentityOf(const char* name, const QString& title, char32_t glyph, std::optional<QString> badge = std::nullopt) {
    AnalyticsMetricCard::Identity id{title, KvIcon::material(glyph)};
    id.fixedColor = sportCardEntry(name).color;
    id.badge = std::move(badge);
    return id;
}

// A column of widgets without margins.
struct SportColumn {
    // Created without a parent, and the struct has no destructor to free it. Each column that is
    // built therefore has to be handed on through take(), normally to setContents(). The widget is
    // declared before the layout because members are initialised in that order and the layout
    // needs it.
    QWidget* widget = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(widget);
    explicit SportColumn(int spacing = 12) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
    }
    void add(QWidget* w) { layout->addWidget(w); }
    // Returns the pointer without clearing it, so it should be passed on to one owner only.
    QWidget* take() { return widget; }
};

// Each optional switches off one feature: without a colour the chip falls back to the accent,
// without a glyph it has no leading icon, and without a key it cannot be tapped for information.
MetricValueChip* sportChip(const QString& label, const QString& value, std::optional<QColor> color, std::optional<char32_t> glyph,
                      std::optional<QString> key) {
    MetricValueChip::Options o;
    o.fixedColor = color;
    if (glyph) o.icon = KvIcon::material(*glyph);
    o.metricKey = std::move(key);
    return new MetricValueChip(label, value, std::move(o));
}

MetricRow* sportRow(const QString& label, const QString& value, std::optional<QString> key = std::nullopt) {
    return new MetricRow(label, value, std::move(key));
}

// A panel lightly tinted with the card colour: the icon in that colour, the text in inkMuted.
QWidget* sportInsightBanner(const QString& text, QColor color, char32_t glyph) {
    auto* box = new TintedBox(analyticsColor(color), KvColor::surface);
    box->setObjectName(QStringLiteral("insightBanner"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(8);
    line->addWidget(new AnalyticsIcon(KvIcon::material(glyph), 16, analyticsColor(color), KvColor::surface, 0.08, box), 0, Qt::AlignTop);
    auto* label = new KvLabel(text, AnalyticsText::barlow(13), KvColor::inkMuted, box);
    label->setObjectName(QStringLiteral("insightText"));
    label->setMaxLines(0);
    box->readable(label, analyticsColor(KvColor::inkMuted));
    line->addWidget(label, 1);
    return box;
}

// Zone values are taken as seconds, and the formatter turns them into text such as "45s" or
// "1.5m". The zones are taken by value, so a caller can build several charts from one vector.
BandedZoneChart* sportDurationChart(std::vector<BandedZoneDatum> zones, std::optional<QString> total) {
    BandedZoneChart::Options o;
    o.showPercentages = true;
    o.totalLabel = std::move(total);
    o.valueFormatter = [](double s) { return sportSpecificDuration(s); };
    return new BandedZoneChart(std::move(zones), std::move(o));
}

// Gives nothing when the metrics are absent or not an object, when the key is missing, or when its
// value is not a number, such as null or a string. Callers can then leave out the row instead of
// showing a false zero.
std::optional<double> sportDetailedNumber(const SessionDataModel& r, const char* key) {
    if (!r.detailed_metrics || !r.detailed_metrics->is_object()) return std::nullopt;
    const auto it = r.detailed_metrics->find(key);
    if (it == r.detailed_metrics->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The area in large type in the card colour (kept readable on the surface) over its caption,
// beside the hexagon.
class MovementAreaSummary : public KvWidget {
public:
    // The area is used twice: movementHullScale() turns it into the size of the hexagon, and the
    // label prints it as whole square metres.
    MovementAreaSummary(double area, QColor color, QWidget* parent = nullptr) : KvWidget(parent), color_(color) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(16);
        line->addWidget(new MovementHullPreview(color, movementHullScale(area), this));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        area_ = new KvLabel(toStringAsFixed(area, 0) + QStringLiteral(" m\u00B2"), AnalyticsText::barlow(28, 800), KvColor::ink, this);
        area_->setObjectName(QStringLiteral("movementArea"));
        text->addWidget(area_);
        auto* caption = new KvLabel(QStringLiteral("Convex hull of GPS trace"), AnalyticsText::barlow(12), KvColor::inkSubtle, this);
        caption->setReadableOn(KvColor::surface);
        text->addWidget(caption);
        line->addLayout(text, 1);
        // Replaces the ink colour given above with the readable card colour. It has to come after
        // area_ is created, because themeChanged() dereferences it.
        themeChanged();
    }

protected:
    // The readable variant depends on the surface colour, so it is worked out again from the
    // original color_ on each theme change and not from the last adjusted colour.
    void themeChanged() override { area_->setFixedColor(tokens().readable(color_, tokens().surface)); }

private:
    QColor color_;
    KvLabel* area_;
};

// A heading with an information button but no VisibleMetricKey of its own, unlike a keyed
// MetricRow.
QWidget* sportImaHeading() {
    auto* w = new QWidget;
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(6);
    auto* text = new KvLabel(QStringLiteral("IMA distribution (Inertial Movement Analysis)"), AnalyticsText::barlow(13, 700), KvColor::ink, w);
    line->addWidget(text);
    line->addWidget(metricInfoButton(QStringLiteral("ima_events"), 14, w));
    line->addStretch(1);
    return w;
}

// True only for an explicit numeric total of 0. A missing total, a non-numeric one or a value that
// is not an object gives false, and the caller then goes on to build the charts.
bool sportImaTotalIsZero(const Json& ima) {
    if (!ima.is_object()) return false;
    const auto it = ima.find("total");
    return it != ima.end() && it->is_number() && it->get<double>() == 0;
}

} // namespace

// Below a minute the result is whole seconds, from there on minutes with one decimal: 45.2 gives
// "45s", 60 gives "1.0m" and 90 gives "1.5m". The limit is tested before rounding, so 59.7 gives
// "60s".
QString sportSpecificDuration(double seconds) {
    if (seconds < 60) return QString::number(static_cast<long long>(std::round(seconds))) + QStringLiteral("s");
    return toStringAsFixed(seconds / 60.0, 1) + QStringLiteral("m");
}

// Matches part of the text in any letter case, so "Fast Bowler" and "bowling all-rounder" both
// count. An absent position does not.
bool isBowlingRole(const std::optional<QString>& position) {
    if (!position) return false;
    const QString p = position->toLower();
    return p.contains(QLatin1String("bowler")) || p.contains(QLatin1String("bowling"));
}

// Needs both a known quality below 60 and a visible metric from the list below. A quality of
// exactly 60, or none at all, gives no notice. A true result guarantees that
// gps_quality_percentage has a value, and the section constructor relies on that when it
// dereferences it.
bool sportSpecificShowsGpsNotice(const SessionDataModel& r, const QSet<QString>& visible) {
    if (!r.gps_quality_percentage || *r.gps_quality_percentage >= 60) return false;
    return sportAnyVisible({QStringLiteral("total_distance_m"), QStringLiteral("hsr_distance_m"), QStringLiteral("sprint_distance_m"),
                       QStringLiteral("movement_area_m2")},
                      visible);
}

// Applies the same test in the same table order as the section constructor, so the names match the
// cards it builds for the same set. The order does not depend on the QSet.
QStringList sportSpecificCardNames(const QSet<QString>& visible) {
    QStringList out;
    for (const SportCardEntry& c : sportCardTable())
        if (sportAnyVisible(c.triggers, visible)) out << QString::fromLatin1(c.name);
    return out;
}

// The square root turns the area into a length, the side of a square of that size, which is
// limited to 20 to 60 and divided by 60. An area of 900 gives 30 / 60 = 0.5; 400 or less gives one
// third, so the hexagon never vanishes, and 3600 or more gives 1. A negative area is raised to 0
// first, which keeps the root defined.
double movementHullScale(double area) { return std::clamp(std::sqrt(std::max(area, 0.0)), 20.0, 60.0) / 60.0; }

// Places six corners 60 degrees apart on a circle around the box centre. The shorter side limits
// the radius, so the shape fits the box for scales up to 1. In an 80 by 60 box at scale 0.5 the
// centre is (40, 30) and the radius 15.
QPainterPath movementHullPath(const QRectF& box, double scale) {
    const QPointF c = box.center();
    const double radius = std::min(box.width(), box.height()) / 2.0 * scale;
    QPainterPath path;
    for (int i = 0; i < 6; ++i) {
        // Starting at -90 degrees puts the first corner at the top, since y grows downwards; in
        // the example above it is (40, 15).
        const double a = (i * 60.0 - 90.0) * M_PI / 180.0;
        const QPointF p(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        if (i == 0) path.moveTo(p);
        else path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

MovementHullPreview::MovementHullPreview(QColor color, double scale, QWidget* parent) : KvWidget(parent), color_(color), scale_(scale) {
    setObjectName(QStringLiteral("movementHull"));
    setFixedSize(sizeHint());
}

// Only stores the value and asks for a repaint; the path itself is rebuilt in the next
// paintEvent(). An unchanged scale causes no repaint.
void MovementHullPreview::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

void MovementHullPreview::paintEvent(QPaintEvent*) {
    // The path is cached for the scale it was built with, so repaints for other reasons reuse it.
    // path_ and builtFor_ have to change together, or an outdated shape would be drawn. builds_
    // counts the rebuilds.
    if (builtFor_ != scale_) {
        path_ = movementHullPath(QRectF(0, 0, 80, 60), scale_);
        builtFor_ = scale_;
        ++builds_;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlphaF(0.15);
    p.setBrush(fill);
    p.setPen(QPen(color_, 1.5));
    p.drawPath(path_);
}

// The base class first gets null contents, because the widgets need the colour from identity(),
// which exists only once the base is constructed. The body builds them and passes them to
// setContents() at the end, a pattern the other cards share. The badge depends on jump_count being
// present, so a recorded count of 0 shows it too.
AnalyticsJumpCard::AnalyticsJumpCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container,
                          sportIdentityOf("jumpCard", QStringLiteral("Jump Activity"), SportGlyph::arrowUp,
                                     r.jump_count ? std::optional<QString>(QStringLiteral("NEW")) : std::nullopt),
                          nullptr, nullptr, parent) {
    setObjectName(QStringLiteral("jumpCard"));
    const QColor c = *identity().fixedColor;
    QWidget* summary = nullptr;
    // The empty state appears only when both values are missing. With just one of them, both chips
    // are shown and the missing value reads as a dash.
    if (!r.jump_count && !r.jump_load) summary = EmptyState::noData(QStringLiteral("jump"));
    else
        summary = new MetricChipRow({sportChip(QStringLiteral("Jumps"), sportWhole(r.jump_count), c, SportGlyph::arrowUp, QStringLiteral("jump_count")),
                                     sportChip(QStringLiteral("Jump Load"), sportFixed(r.jump_load, 1), c, SportGlyph::fitness, QStringLiteral("jump_load"))});
    SportColumn detail;
    // The count check prevents a division by zero and also ensures that jump_count can be
    // dereferenced. A load of 12.5 over 5 jumps gives "2.50".
    if (sportCount(r.jump_count) >= 1 && r.jump_load)
        detail.add(sportRow(QStringLiteral("Average landing severity"), toStringAsFixed(*r.jump_load / double(*r.jump_count), 2)));
    // An absent count and a count of 0 get different texts, so the absent case has to be tested
    // before the dereference.
    const QString insight =
        !r.jump_count ? QStringLiteral("No jumps detected \u2014 typically expected for non-jumping sports.")
        : *r.jump_count == 0
            ? QStringLiteral("No jumps detected in this session.")
            : QStringLiteral("High jump counts add lower-limb load that GPS distance does not show. Pair with `player_load` for the full "
                             "mechanical picture.");
    detail.add(sportInsightBanner(insight, c, SportGlyph::lightbulb));
    setContents(summary, detail.take());
}

AnalyticsRhieCard::AnalyticsRhieCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("rhieCard", QStringLiteral("Repeated High-Intensity Efforts"), SportGlyph::bolt), nullptr,
                          nullptr, parent) {
    setObjectName(QStringLiteral("rhieCard"));
    const QColor c = *identity().fixedColor;
    QWidget* summary = nullptr;
    // Only an absent count leads to the empty state; a recorded 0 is shown as a chip with "0". The
    // sprint chip has no key, so it stays out of the visibility check and opens no sheet.
    if (!r.rhie_bout_count) summary = EmptyState::noData(QStringLiteral("RHIE"));
    else
        summary = new MetricChipRow({sportChip(QStringLiteral("RHIE bouts"), sportWhole(r.rhie_bout_count), c, SportGlyph::flash, QStringLiteral("rhie_bout_count")),
                                     sportChip(QStringLiteral("Sprint efforts"), QString::number(sportCount(r.sprint_efforts)), std::nullopt, SportGlyph::run,
                                          std::nullopt)});
    // Without column spacing the rows sit close together, and the gap before the banner is added
    // by hand below. Other cards with SportColumn detail(0) do the same.
    SportColumn detail(0);
    // Adds four counts, with missing ones as 0: 4 HSR, 3 sprints, 10 accelerations and 8
    // decelerations give 25. Sprint efforts are part of the sum although the rows below do not
    // list them.
    const int64_t total = sportCount(r.hsr_efforts) + sportCount(r.sprint_efforts) + sportCount(r.accelerations_3ms) + sportCount(r.decelerations_3ms);
    detail.add(sportRow(QStringLiteral("Total efforts in window"), QString::number(total)));
    detail.add(sportRow(QStringLiteral("HSR efforts"), QString::number(sportCount(r.hsr_efforts)), QStringLiteral("hsr_efforts")));
    detail.add(sportRow(QStringLiteral("Accelerations (>3 m/s\u00B2)"), QString::number(sportCount(r.accelerations_3ms)), QStringLiteral("accelerations_3ms")));
    detail.add(sportRow(QStringLiteral("Decelerations (>3 m/s\u00B2)"), QString::number(sportCount(r.decelerations_3ms)), QStringLiteral("decelerations_3ms")));
    detail.layout->addSpacing(12);
    // An absent bout count is read as 0 here and gets the second text.
    const QString insight =
        sportCount(r.rhie_bout_count) != 0
            ? QStringLiteral("Each bout represents \u22653 high-intensity efforts within 21 s of each other. Bouts trend up across a season as "
                             "conditioning improves; sudden spikes warrant a recovery review.")
            : QStringLiteral("No clusters of \u22653 high-intensity efforts within 21 s. Either the session was steady-state or the efforts "
                             "were too spread out.");
    detail.add(sportInsightBanner(insight, c, SportGlyph::info));
    setContents(summary, detail.take());
}

AnalyticsMovementAreaCard::AnalyticsMovementAreaCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("movementAreaCard", QStringLiteral("Movement Area"), SportGlyph::cropFree), nullptr, nullptr,
                          parent) {
    setObjectName(QStringLiteral("movementAreaCard"));
    const QColor c = *identity().fixedColor;
    // The cast makes QWidget* the type of the conditional, whichever widget is chosen.
    QWidget* summary = r.movement_area_m2 ? static_cast<QWidget*>(new MovementAreaSummary(*r.movement_area_m2, c))
                                          : EmptyState::noData(QStringLiteral("movement area"));
    SportColumn detail(0);
    const MetricColumnDef& distance = metricDef(QStringLiteral("total_distance_m"));
    // The distance unit is read once, while the card is built, and the row keeps the finished
    // text. A changed unit therefore shows up only in a card built afterwards.
    const MetricUnits units{.distance = container.read(distanceUnitProvider)};
    detail.add(sportRow(QStringLiteral("Total distance"), metricText(distance, sportNum(r.total_distance_m), units, wholeMetres(distance)),
                   QStringLiteral("total_distance_m")));
    // An area above 0 both prevents a division by zero and proves that movement_area_m2 has a
    // value. The ratio uses the stored metres, whatever unit is displayed: 5000 m over 2500 m²
    // gives "2.00".
    if (sportNum(r.movement_area_m2) > 0)
        detail.add(sportRow(QStringLiteral("Distance / area (density)"), toStringAsFixed(sportNum(r.total_distance_m) / *r.movement_area_m2, 2)));
    detail.layout->addSpacing(12);
    detail.add(sportInsightBanner(QStringLiteral("Movement area is the convex hull of the GPS trace. Combine with total distance: large area + "
                                            "low distance = roaming; small area + high distance = pacing in a narrow zone."),
                             c, SportGlyph::lightbulb));
    setContents(summary, detail.take());
}

AnalyticsChangeOfDirectionCard::AnalyticsChangeOfDirectionCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("changeOfDirectionCard", QStringLiteral("Change of Direction & IMA"), SportGlyph::shuffle),
                          nullptr, nullptr, parent) {
    setObjectName(QStringLiteral("changeOfDirectionCard"));
    const QColor c = *identity().fixedColor;
    // Average severity is not part of this test, so on its own it does not bring up the chips.
    const bool none = !r.cod_count && !r.ima_events && !r.lateral_movement_distance_m;
    if (none) {
        // Summary and detail each get a widget of their own, since a widget can have only one
        // parent. Returning before the SportColumn is created matters too, because its widget
        // would otherwise never be handed over.
        setContents(EmptyState::gyroNotRecorded(true), EmptyState::gyroNotRecorded(false));
        return;
    }
    // At least one of the three values exists from here on. A missing count is shown as 0, but a
    // missing severity as a dash, so that it does not read as a measured 0°.
    QWidget* summary = new MetricChipRow(
        {sportChip(QStringLiteral("Direction changes"), QString::number(sportCount(r.cod_count)), c, SportGlyph::swap, QStringLiteral("cod_count")),
         sportChip(QStringLiteral("Avg severity"), r.cod_severity_avg ? toStringAsFixed(*r.cod_severity_avg, 0) + QStringLiteral("\u00B0") : kSportDash, c,
              SportGlyph::rotate, QStringLiteral("cod_severity_avg"))});
    SportColumn detail;
    detail.add(sportRow(QStringLiteral("Lateral movement"), toStringAsFixed(sportNum(r.lateral_movement_distance_m), 0) + QStringLiteral(" m"),
                   QStringLiteral("lateral_movement_distance_m")));
    detail.add(sportImaHeading());
    // Presence is tested first because the second test dereferences ima_events. Either a missing
    // distribution or an explicit total of 0 replaces all the charts with one empty state.
    if (!r.ima_events || sportImaTotalIsZero(*r.ima_events)) detail.add(EmptyState::noData(QStringLiteral("IMA event")));
    else {
        // The first string selects the kind in the JSON and completes the object name, as in
        // "ima:jump"; the second is the chart title. Changing a first string changes both the
        // lookup and the name.
        static const std::pair<const char*, const char*> kinds[] = {
            {"change_of_direction", "Change of direction"}, {"acceleration", "Acceleration"}, {"deceleration", "Deceleration"}, {"jump", "Jump"}};
        for (const auto& [kind, title] : kinds) {
            BandedZoneChart::Options o;
            o.title = QString::fromLatin1(title);
            auto* chart = new BandedZoneChart(imaEventBandsFromJson(*r.ima_events, QString::fromLatin1(kind)), std::move(o));
            chart->setObjectName(QStringLiteral("ima:") + QString::fromLatin1(kind));
            detail.add(chart);
        }
    }
    setContents(summary, detail.take());
}

AnalyticsCollisionLoadCard::AnalyticsCollisionLoadCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("collisionLoadCard", QStringLiteral("Collision Load"), SportGlyph::kabaddi), nullptr, nullptr,
                          parent) {
    setObjectName(QStringLiteral("collisionLoadCard"));
    const QColor c = *identity().fixedColor;
    QWidget* summary = nullptr;
    // The collision load alone decides between the empty state and the chips. A missing impact
    // count is shown as 0 next to a recorded load.
    if (!r.collision_load) summary = EmptyState::noData(QStringLiteral("collision load"));
    else
        summary = new MetricChipRow({sportChip(QStringLiteral("Collision load"), sportFixed(r.collision_load, 1), c, SportGlyph::flash, QStringLiteral("collision_load")),
                                     sportChip(QStringLiteral("Impacts"), QString::number(sportCount(r.impact_count)), c, std::nullopt,
                                          QStringLiteral("impact_count"))});
    SportColumn detail(0);
    // The division needs at least one impact, which also proves that impact_count has a value. A
    // load of 36 over 8 impacts gives "4.50".
    if (sportCount(r.impact_count) >= 1)
        detail.add(sportRow(QStringLiteral("Mean load per impact"), toStringAsFixed(sportNum(r.collision_load) / double(*r.impact_count), 2)));
    detail.layout->addSpacing(12);
    detail.add(sportInsightBanner(QStringLiteral("Collision load weights each impact by entry velocity, peak g-force and duration. A high "
                                            "collision load with a normal impact count flags fewer, heavier hits \u2014 typical of "
                                            "forwards in dominant contact."),
                             c, SportGlyph::shield));
    setContents(summary, detail.take());
}

AnalyticsPeakPeriodCard::AnalyticsPeakPeriodCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("peakPeriodCard", QStringLiteral("Peak Periods (Worst-Case)"), SportGlyph::showChart), nullptr,
                          nullptr, parent) {
    setObjectName(QStringLiteral("peakPeriodCard"));
    const QColor c = *identity().fixedColor;
    QWidget* summary = nullptr;
    // One recorded window is enough for the chart; the missing ones then appear as bands with the
    // value 0.
    if (!r.peak_distance_1min_m && !r.peak_distance_3min_m && !r.peak_distance_5min_m) summary = EmptyState::noData(QStringLiteral("peak-period"));
    else {
        // All three bands share the card colour and differ only in opacity, from 0.6 for one
        // minute to 1.0 for five. The colour is copied first so that c keeps its full opacity for
        // the banner.
        const auto band = [&](const QString& label, std::optional<double> v, double opacity) {
            QColor col = c;
            col.setAlphaF(opacity);
            return BandedZoneDatum{label, sportNum(v), col};
        };
        BandedZoneChart::Options o;
        o.unit = QStringLiteral("m");
        summary = new BandedZoneChart({band(QStringLiteral("1 min"), r.peak_distance_1min_m, 0.6), band(QStringLiteral("3 min"), r.peak_distance_3min_m, 0.8),
                                       band(QStringLiteral("5 min"), r.peak_distance_5min_m, 1.0)},
                                      std::move(o));
        summary->setObjectName(QStringLiteral("peakChart"));
    }
    // The rows are added even when the summary is an empty state, and a missing distance then
    // reads "0 m".
    SportColumn detail(0);
    detail.add(sportRow(QStringLiteral("Peak distance (1 min)"), toStringAsFixed(sportNum(r.peak_distance_1min_m), 0) + QStringLiteral(" m"),
                   QStringLiteral("peak_distance_1min_m")));
    detail.add(sportRow(QStringLiteral("Peak distance (3 min)"), toStringAsFixed(sportNum(r.peak_distance_3min_m), 0) + QStringLiteral(" m"),
                   QStringLiteral("peak_distance_3min_m")));
    detail.add(sportRow(QStringLiteral("Peak distance (5 min)"), toStringAsFixed(sportNum(r.peak_distance_5min_m), 0) + QStringLiteral(" m"),
                   QStringLiteral("peak_distance_5min_m")));
    detail.layout->addSpacing(12);
    detail.add(sportInsightBanner(QStringLiteral("Peak-period analysis answers \"how hard was the hardest segment?\". Conditioning should target "
                                            "the peak, not the session average \u2014 most athletes can sustain their average comfortably."),
                             c, SportGlyph::lightbulb));
    setContents(summary, detail.take());
}

AnalyticsTimeOnPitchCard::AnalyticsTimeOnPitchCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("timeOnPitchCard", QStringLiteral("Time on Pitch"), SportGlyph::timer), nullptr, nullptr, parent) {
    setObjectName(QStringLiteral("timeOnPitchCard"));
    const QColor c = *identity().fixedColor;
    // Worked out before the presence check because the detail row needs it in either case. 4530
    // seconds give "75.5 min", and an absent time gives "0.0 min".
    const QString minutes = toStringAsFixed(double(sportCount(r.time_on_pitch_seconds)) / 60.0, 1) + QStringLiteral(" min");
    QWidget* summary = nullptr;
    if (!r.time_on_pitch_seconds) summary = EmptyState::noData(QStringLiteral("time-on-pitch"));
    else {
        QList<QWidget*> chips{sportChip(QStringLiteral("Time on pitch"), minutes, c, std::nullopt, QStringLiteral("time_on_pitch_seconds"))};
        // The rate is left out when it is absent, both here and in the detail. The chip rounds it
        // to a whole number and the row keeps one decimal, so 104.6 appears as "105" and as
        // "104.6".
        if (r.distance_per_min)
            chips << sportChip(QStringLiteral("m / min"), toStringAsFixed(*r.distance_per_min, 0), std::nullopt, SportGlyph::run, QStringLiteral("distance_per_min"));
        summary = new MetricChipRow(chips);
    }
    SportColumn detail(0);
    detail.add(sportRow(QStringLiteral("Time on pitch"), minutes, QStringLiteral("time_on_pitch_seconds")));
    detail.add(sportRow(QStringLiteral("Total session distance"), toStringAsFixed(sportNum(r.total_distance_m), 0) + QStringLiteral(" m"),
                   QStringLiteral("total_distance_m")));
    if (r.distance_per_min) detail.add(sportRow(QStringLiteral("Distance per minute"), toStringAsFixed(*r.distance_per_min, 1), QStringLiteral("distance_per_min")));
    detail.layout->addSpacing(12);
    detail.add(sportInsightBanner(QStringLiteral("Time-on-pitch deducts long idle gaps so per-minute metrics are not deflated by bench time. "
                                            "Hockey rolling subs and basketball rotations need this denominator to compare players fairly."),
                             c, SportGlyph::repeat));
    setContents(summary, detail.take());
}

AnalyticsBowlingDeliveriesCard::AnalyticsBowlingDeliveriesCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("bowlingDeliveriesCard", QStringLiteral("Bowling Deliveries"), SportGlyph::cricket), nullptr,
                          nullptr, parent) {
    setObjectName(QStringLiteral("bowlingDeliveriesCard"));
    const QColor c = *identity().fixedColor;
    QWidget* summary = nullptr;
    // The notice needs both conditions: no bowling role and no recorded count. A count recorded
    // for another role is still shown, and a bowler without a count gets the chip with a dash.
    if (!isBowlingRole(r.position) && !r.bowling_delivery_count) {
        summary = new EmptyState(QStringLiteral("Set the player's session position to a bowling role to enable delivery detection."),
                                 {.icon = KvIcon::material(SportGlyph::cricket), .title = QStringLiteral("Bowling deliveries \u2014 non-bowler"),
                                  .tone = EmptyStateTone::info, .compact = true});
        summary->setObjectName(QStringLiteral("nonBowlerNotice"));
    } else {
        QList<QWidget*> chips{sportChip(QStringLiteral("Deliveries"), sportWhole(r.bowling_delivery_count), c, std::nullopt, QStringLiteral("bowling_delivery_count"))};
        // Unlike the row in the detail, which shows 0, this chip is left out when sprint efforts
        // are absent.
        if (r.sprint_efforts)
            chips << sportChip(QStringLiteral("Sprint efforts"), QString::number(*r.sprint_efforts), std::nullopt, SportGlyph::run, QStringLiteral("sprint_efforts"));
        summary = new MetricChipRow(chips);
    }
    SportColumn detail(0);
    // The position is not a metric, so the row has no key and does not depend on the visible
    // metrics.
    if (r.position) detail.add(sportRow(QStringLiteral("Position"), *r.position));
    detail.add(sportRow(QStringLiteral("Deliveries"), QString::number(sportCount(r.bowling_delivery_count)), QStringLiteral("bowling_delivery_count")));
    detail.add(sportRow(QStringLiteral("Sprint efforts"), QString::number(sportCount(r.sprint_efforts)), QStringLiteral("sprint_efforts")));
    detail.layout->addSpacing(12);
    detail.add(sportInsightBanner(QStringLiteral("Bowling delivery count is the primary cricket workload metric for fast bowlers. CA "
                                            "injury-management rules cap senior fast-bowler counts (~140 balls / day) to avoid stress fractures."),
                             c, SportGlyph::healthAndSafety));
    setContents(summary, detail.take());
}

AnalyticsMetabolicPowerZonesCard::AnalyticsMetabolicPowerZonesCard(ProviderContainer& container, const SessionDataModel& r, QWidget* parent)
    : AnalyticsMetricCard(container, sportIdentityOf("metabolicPowerZonesCard", QStringLiteral("Metabolic Power Zones"), SportGlyph::bolt), nullptr,
                          nullptr, parent) {
    setObjectName(QStringLiteral("metabolicPowerZonesCard"));
    const QColor c = *identity().fixedColor;
    // Parsed once for both halves of the card. Each chart receives its own copy of the zones, and
    // an empty result leads to an empty state in both places.
    const std::vector<BandedZoneDatum> zones = metabolicPowerZonesFromJson(r.metabolic_power_zone_distribution);
    QWidget* summary = zones.empty() ? static_cast<QWidget*>(EmptyState::noData(QStringLiteral("metabolic-power zone")))
                                     : sportDurationChart(zones, std::nullopt);
    SportColumn detail;
    // This average comes from the detailed metrics JSON and not from a field of the session, so it
    // can be missing while zones exist, and the reverse. The row is then left out.
    if (const auto avg = sportDetailedNumber(r, "metabolic_power_avg"))
        detail.add(sportRow(QStringLiteral("Average metabolic power"), toStringAsFixed(*avg, 1) + QStringLiteral(" W/kg"), QStringLiteral("metabolic_power_avg")));
    // A second empty state or chart is created because the first one already belongs to the
    // summary. Only the chart in the detail has a total label.
    if (zones.empty()) detail.add(EmptyState::noData(QStringLiteral("metabolic-power zone")));
    else detail.add(sportDurationChart(zones, QStringLiteral("Total time")));
    detail.add(sportInsightBanner(QStringLiteral("Metabolic-power zones (Osgnach / di Prampero) blend running speed and acceleration cost. The "
                                            "distribution makes \"lots of short maximal bursts\" visible against \"steady moderate output\"."),
                             c, SportGlyph::lightbulb));
    setContents(summary, detail.take());
}

SportSpecificAnalyticsSection::SportSpecificAnalyticsSection(ProviderContainer& container, SessionDataModel r, QSet<QString> visible,
                                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sportSpecificSection"));
    // A QSet has no fixed order, so the keys are sorted to make log lines for the same set
    // comparable.
    QStringList sorted(visible.begin(), visible.end());
    sorted.sort();
    qCDebug(kvApp).noquote() << QStringLiteral("[SportSpecific] build visibleColumnKeys={") + sorted.join(QStringLiteral(", ")) +
                                    QStringLiteral("} gpsQuality=") +
                                    (r.gps_quality_percentage ? numToString(*r.gps_quality_percentage) : QStringLiteral("null"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (sportSpecificShowsGpsNotice(r, visible)) {
        // The dereference relies on the check just made, which fails for an absent quality. The
        // notice is added first, so it stays above the cards: arrange() appends its container to
        // the end of the column.
        notice_ = EmptyState::indoorGpsQuality(*r.gps_quality_percentage, this);
        column->addWidget(notice_);
    }
    // Cards are created once, in table order, and arrange() only moves them afterwards. They have
    // no parent until the call at the end of the constructor.
    for (const SportCardEntry& entry : sportCardTable())
        if (sportAnyVisible(entry.triggers, visible)) cards_ << entry.make(container, r);
    // With nothing to show, the section takes up no space and body_ is never created.
    if (isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    // The width at this point may not be the final one; resizeEvent() switches the arrangement
    // once the real width is known.
    arrange(width());
}

// Calls arrange() only when the width test disagrees with the current arrangement, so most resize
// steps cost nothing. A single card in a wide section disagrees each time, but arrange() then
// returns early because it also requires two cards.
void SportSpecificAnalyticsSection::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!cards_.isEmpty() && (e->size().width() >= 720) != twoColumns_) arrange(e->size().width());
}

// Puts the existing cards into a new container and drops the previous one, so the cards keep their
// state across a switch. For example, three cards at width 800 form two columns, while at 719 they
// are stacked, as a single card is at any width.
void SportSpecificAnalyticsSection::arrange(int width) {
    const bool two = width >= 720 && cards_.size() >= 2;
    // The test for body_ lets the first call through even if the wanted arrangement equals the
    // initial value of twoColumns_.
    if (body_ && two == twoColumns_) return;
    twoColumns_ = two;
    // Qt deletes children together with their parent, so the old container has to stay alive until
    // each card has been moved to the new one. Deleting it earlier would destroy the cards and
    // leave dangling pointers in cards_.
    QWidget* old = body_;
    QWidget* next = nullptr;
    if (two) {
        next = new AnalyticsTwoColumnGrid(QList<QWidget*>(cards_.begin(), cards_.end()), this);
    } else {
        next = new QWidget(this);
        auto* stack = new QVBoxLayout(next);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(16);
        for (AnalyticsMetricCard* c : cards_) stack->addWidget(c);
    }
    next->setObjectName(QStringLiteral("sportSpecificCards"));
    // The cast is unchecked and relies on the constructor having installed a QVBoxLayout.
    // Replacing that layout with another type means changing this line too.
    static_cast<QVBoxLayout*>(layout())->addWidget(next);
    // A child created after its parent is on screen starts hidden, which is the case when the call
    // comes from resizeEvent().
    next->show();
    body_ = next;
    delete old; // the cards moved out of it
}

} // namespace kv
