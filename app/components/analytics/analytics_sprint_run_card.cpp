/*
 * Turns one player's row into a card: four counter badges as the summary, and as the detail a set
 * of bars, a line on the distance carried after impacts and the definitions of the counts. Free
 * functions do the arithmetic and the text, and the constructor lays their results out in widgets.
 * The four bars share one scale, which also takes in two team values, so it must be known before
 * the first bar is made. The row and the display units are read during construction, and the
 * widgets made here keep only finished values.
 */
#include "app/components/analytics/analytics_sprint_run_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_info_sheet.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "app/utils/metric_display.h"
#include "platform/base/number_format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

// Absent counts weigh as 0, and only sprints and HSR efforts are taken from the team. With player
// counts 6, 10, 2 and 3 and team values 8 and 20 the scale is 20, so the player's HSR bar fills
// half of its track. Starting from 0 also means the result can't be negative.
double sprintRunScale(const SessionDataModel& r, const SessionDataModel& team) {
    double m = 0;
    for (const std::optional<int64_t>& v : {r.sprint_efforts, r.hsr_efforts, r.power_play_count, r.impact_count})
        m = std::max(m, double(v.value_or(0)));
    for (const std::optional<int64_t>& v : {team.sprint_efforts, team.hsr_efforts})
        if (v) m = std::max(m, double(*v));
    // SprintRunBar divides by this result. With all counts at 0, a scale of 1 gives 0 / 1, an
    // empty bar, where 0 / 0 would not be a number.
    return m == 0 ? 1 : m;
}

QString postContactText(const SessionDataModel& row, const char* entry, DistanceUnit distanceUnit) {
    // The tests run in this order because each one makes the next legal: the optional is checked
    // before it is dereferenced, and the JSON must be an object before it is searched by key. A
    // row without impacts gets the dash even when the entry holds a number, since an average over
    // no impacts says nothing.
    if (row.impact_count.value_or(0) < 1 || !row.detailed_metrics || !row.detailed_metrics->is_object())
        return QStringLiteral("\u2014");
    const auto it = row.detailed_metrics->find(entry);
    // An entry of another type, such as the string "12.5" or null, is treated like a missing one,
    // so the conversion to double below only meets numbers.
    if (it == row.detailed_metrics->end() || !it->is_number()) return QStringLiteral("\u2014");
    // The entry is formatted through the definition of total_distance_m, so it follows the same
    // distance unit as that metric.
    return metricText(metricDef(QStringLiteral("total_distance_m")), it->get<double>(), {distanceUnit, SpeedUnit::ms}, 1);
}

std::vector<std::pair<QString, QString>> sprintRunDefinitions(const MetricThresholds& t, SpeedUnit speedUnit) {
    // None of the texts below formats a distance, so metres merely fill the field. The speed unit
    // is the one that matters.
    const MetricUnits units{DistanceUnit::meters, speedUnit};
    // The thresholds are held in m/s. Formatting them as max_speed_ms puts them in the chosen
    // speed unit, like the top speed elsewhere.
    const auto speed = [&](double ms) { return metricText(metricDef(QStringLiteral("max_speed_ms")), ms, units); };
    const QString accel = metricText(metricDef(QStringLiteral("max_acceleration")), t.powerPlayAccelMs2, units);
    // The order here is the order on screen, and each term also ends up in the object name of its
    // definition label. The last two texts are fixed and depend on no threshold.
    return {{QStringLiteral("Sprints"), QStringLiteral("Efforts at >") + speed(t.sprintThresholdMs)},
            {QStringLiteral("HSR Efforts"), QStringLiteral("Efforts at >") + speed(t.hsrThresholdMs)},
            {QStringLiteral("Power Plays"), QStringLiteral("Speed >") + speed(t.powerPlayVelocityMs) + QStringLiteral(" + accel >") + accel},
            {QStringLiteral("Impacts"), QStringLiteral("G-force spike while moving + speed drop")},
            {QStringLiteral("Avg Distance After Impact"), QStringLiteral("Distance carried after each impact before stopping")}};
}

// The scale must not be 0; sprintRunScale guarantees that for the card. The fill is clamped to
// 0..1 so that it can't leave the track, while value_ keeps the true count for the text: 5 on a
// scale of 20 gives a fill of 0.25 and the text "5".
SprintRunBar::SprintRunBar(const QString& label, double value, double scale, KvColor color, QWidget* parent)
    : KvWidget(parent), label_(label), value_(value), fill_(std::clamp(value / scale, 0.0, 1.0)), color_(color) {
    setObjectName(QStringLiteral("bar:") + label);
    setAccessibleName(label + QStringLiteral(": ") + valueText());
    // The height covers the 18 pixel text line, a gap of 4, the track from 22 to 26 and 4 pixels
    // below it. It has to change together with the rectangles in paintBody.
    setFixedHeight(30);
}

QString SprintRunBar::valueText() const { return toStringAsFixed(value_, 0); }

void SprintRunBar::paintBody(QPainter& p, const KvTokens& t) {
    // The text needs a colour that can be read on the raised box around the bars. The fill below
    // uses the plain colour, as it carries no text.
    const QColor c = t.readable(t.color(color_), t.raised);
    TextStyle st = AnalyticsText::overline(10);
    st.color = c;
    KvText::draw(p, QRectF(0, 0, width(), 18), st, label_.toUpper(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    TextStyle vs = AnalyticsText::barlow(12, 700);
    vs.color = c;
    KvText::draw(p, QRectF(0, 0, width(), 18), vs, valueText(), {.alignment = Qt::AlignRight | Qt::AlignVCenter});
    const QRectF track(0, 22, width(), 4);
    KvPaint::box(p, track, 2, t.lineStrong);
    // An empty bar skips this box and leaves just the track. Otherwise a track 200 wide with a
    // fill of 0.25 gets a box 50 wide.
    if (fill_ > 0) KvPaint::box(p, QRectF(track.left(), track.top(), track.width() * fill_, track.height()), 2, t.color(color_));
}

namespace {

// A counter badge: icon, optional "NEW" tag and information icon, the count large, the label.
// A keyed badge opens its sheet from anywhere on it; it never hides for the visible keys.
KvTileButton* counterBadge(const QString& label, const QString& count, char32_t glyph, KvColor color, bool isNew,
                           std::optional<QString> key, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("counter:") + label);
    b->setAccessibleName(label + QStringLiteral(": ") + count);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(96);
    b->setMinimumWidth(120);
    if (key) {
        const QString k = *key;
        // The badge is both sender and context, so the connection ends with it and the captured
        // pointer can't outlive it. The key is captured as a copy because the parameter is gone by
        // the time of a tap.
        QObject::connect(b, &KvButtonBase::tapped, b, [b, k] { MetricInfoSheet::show(b, k); });
    } else {
        // Without a key there is nothing to open, so the badge takes neither focus nor clicks.
        b->setFocusPolicy(Qt::NoFocus);
        b->setClickable(false);
    }
    const bool keyed = key.has_value();
    // The painter runs long after this function has returned, hence the captures by value. Its own
    // parameter b hides the outer pointer of that name.
    b->setPainter([label, count, glyph, color, isNew, keyed](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor c = t.color(color);
        // This tint is only the background against which the readable colours are chosen. The box
        // itself is drawn translucent, with an opacity of 0.08 that grows to 0.13 at a hover value
        // of 1.
        const QColor fill = analyticsTint(c, t.surface);
        KvPaint::box(p, QRectF(b.rect()), 6, withOpacity(c, 0.08 + 0.05 * b.hoverValue()), withOpacity(c, 0.3));
        const QColor ink = t.readable(c, fill);
        paintKvIcon(p, QRectF(10, 8, 18, 18), KvIcon::material(glyph), 16, t.readable(c, fill, 3.0));
        if (isNew) {
            // The tag starts 4 pixels after the icon, which ends at x 28, and ends at 62. At the
            // minimum width of 120 the information icon starts at 94, so the two stay apart.
            const QRectF tag(32, 9, 30, 16);
            KvPaint::box(p, tag, 3, c);
            TextStyle ts = AnalyticsText::barlow(9, 800, 0.6);
            ts.color = t.onFill(c);
            KvText::draw(p, tag, ts, QStringLiteral("NEW"), {.alignment = Qt::AlignCenter});
        }
        if (keyed) paintKvIcon(p, QRectF(b.width() - 26, 8, 16, 18), KvIcon::material(AnalyticsGlyphs::info), 14, t.readable(t.inkSubtle, fill));
        TextStyle cs = AnalyticsText::barlow(28, 800);
        cs.color = ink;
        KvText::draw(p, QRectF(0, 28, b.width(), 36), cs, count, {.alignment = Qt::AlignCenter});
        TextStyle ls = AnalyticsText::overline(10);
        ls.color = t.readable(t.inkMuted, fill);
        KvText::draw(p, QRectF(0, 68, b.width(), 18), ls, label, {.alignment = Qt::AlignCenter});
        // The ring is drawn last, over the contents, and inset by a pixel to stay inside the
        // widget.
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(1, 1, -1, -1), 6, t.accent);
    });
    return b;
}

} // namespace

// The unnamed bool, the compact argument of the declaration, has no effect here. The summary and
// the detail are built first without a parent and are handed to the base class together by
// setContents at the end.
AnalyticsSprintRunCard::AnalyticsSprintRunCard(ProviderContainer& container, SessionDataModel row, SessionDataModel team, bool,
                                               QWidget* parent)
    : AnalyticsMetricCard(container, {QStringLiteral("Sprint & Run Activity"), KvIcon::material(AnalyticsGlyphs::run), KvColor::amber},
                          nullptr, nullptr, parent) {
    setObjectName(QStringLiteral("sprintRunCard"));
    auto* summary = new QWidget;
    auto* grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // Power plays and impacts show 0 when the row has no count, whereas sprints and HSR efforts
    // leave an absent value to formatMetricInt.
    const auto zero = [](std::optional<int64_t> v) { return QString::number(v.value_or(0)); };
    grid->addWidget(counterBadge(QStringLiteral("SPRINTS"), formatMetricInt(row.sprint_efforts), AnalyticsGlyphs::flash, KvColor::red,
                                     false, QStringLiteral("sprint_efforts"), summary), 0, 0);
    grid->addWidget(counterBadge(QStringLiteral("HSR EFFORTS"), formatMetricInt(row.hsr_efforts), AnalyticsGlyphs::speedometer,
                                     KvColor::amber, false, QStringLiteral("hsr_efforts"), summary), 0, 1);
    // This badge and the next have no key, so they can't be tapped and show no information icon;
    // they carry the "NEW" tag instead.
    grid->addWidget(counterBadge(QStringLiteral("POWER PLAYS"), zero(row.power_play_count), AnalyticsGlyphs::bolt, KvColor::violet,
                                     true, std::nullopt, summary), 1, 0);
    grid->addWidget(counterBadge(QStringLiteral("IMPACTS"), zero(row.impact_count), AnalyticsGlyphs::fist, KvColor::violet, true,
                                     std::nullopt, summary), 1, 1);

    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* comparison = new RaisedBox(6, 0, detail);
    comparison->setObjectName(QStringLiteral("activityComparison"));
    auto* bars = new QVBoxLayout(comparison);
    bars->setContentsMargins(12, 12, 12, 12);
    bars->setSpacing(6);
    auto* caption = analyticsSectionLabel(QStringLiteral("Activity Comparison"), comparison, true);
    caption->setReadableOn(KvColor::raised);
    bars->addWidget(caption);
    const double scale = sprintRunScale(row, team);
    const struct {
        QString label;
        std::optional<int64_t> value;
        KvColor color;
    } lines[] = {{QStringLiteral("Sprints"), row.sprint_efforts, KvColor::red},
                 {metricDef(QStringLiteral("hsr_efforts")).label, row.hsr_efforts, KvColor::amber},
                 {QStringLiteral("Power"), row.power_play_count, KvColor::violet},
                 {QStringLiteral("Impacts"), row.impact_count, KvColor::violet}};
    // An absent count becomes 0 here, so its line stays in place with an empty bar.
    for (const auto& l : lines) bars->addWidget(new SprintRunBar(l.label, double(l.value.value_or(0)), scale, l.color, comparison));
    column->addWidget(comparison);

    const DistanceUnit distanceUnit = container.read(distanceUnitProvider);
    auto* contact = new TintedBox(KvColor::violet, detail);
    contact->setObjectName(QStringLiteral("postContact"));
    auto* contactRow = new QHBoxLayout(contact);
    contactRow->setContentsMargins(12, 10, 12, 10);
    contactRow->setSpacing(8);
    contactRow->addWidget(new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::fist), 16, analyticsColor(KvColor::violet), KvColor::surface, 0.08, contact));
    auto* contactCaption = analyticsSectionLabel(QStringLiteral("Avg Distance After Impact"), contact, true);
    contact->readable(contactCaption, analyticsColor(KvColor::inkSubtle));
    contactRow->addWidget(contactCaption);
    auto* avg = new KvLabel(postContactText(row, "avg_post_contact_meters", distanceUnit), AnalyticsText::barlow(14, 700), KvColor::ink, contact);
    avg->setObjectName(QStringLiteral("postContactAverage"));
    contact->readable(avg, analyticsColor(KvColor::ink));
    contactRow->addWidget(avg);
    // The stretch keeps the average beside its caption and pushes the total to the right edge.
    contactRow->addStretch(1);
    // The total passes the same tests as the average, so without impacts the line remains and
    // reads "TOTAL —".
    auto* total = new KvLabel(QStringLiteral("TOTAL ") + postContactText(row, "total_post_contact_meters", distanceUnit), AnalyticsText::overline(10),
                              KvColor::inkMuted, contact);
    total->setObjectName(QStringLiteral("postContactTotal"));
    contact->readable(total, analyticsColor(KvColor::inkMuted));
    contactRow->addWidget(total);
    column->addWidget(contact);

    auto* definitions = new TintedBox(KvColor::blue, detail);
    definitions->setObjectName(QStringLiteral("definitions"));
    auto* defs = new QVBoxLayout(definitions);
    defs->setContentsMargins(12, 10, 12, 12);
    defs->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::info), 16, analyticsColor(KvColor::blue), KvColor::surface, 0.08, definitions));
    auto* defsCaption = analyticsSectionLabel(QStringLiteral("Metric Definitions"), definitions, true);
    definitions->readable(defsCaption, analyticsColor(KvColor::inkSubtle));
    head->addWidget(defsCaption, 1);
    defs->addLayout(head);
    // The thresholds come from the row's own detailed metrics, so the definitions describe how
    // these counts were made.
    for (const auto& [term, text] : sprintRunDefinitions(MetricThresholds::usedBy(row.detailed_metrics), container.read(speedUnitProvider))) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* t = new KvLabel(term, AnalyticsText::barlow(12, 700), KvColor::ink, definitions);
        // A fixed width lines up all definitions in one column, and the top alignment below keeps
        // a term level with the first line of a definition that wraps.
        t->setFixedWidth(120);
        definitions->readable(t, analyticsColor(KvColor::ink));
        line->addWidget(t, 0, Qt::AlignTop);
        auto* d = KvLabel::wrapping(text, AnalyticsText::barlow(12), KvColor::inkMuted, definitions);
        d->setObjectName(QStringLiteral("definition:") + term);
        definitions->readable(d, analyticsColor(KvColor::inkMuted));
        line->addWidget(d, 1);
        defs->addLayout(line);
    }
    column->addWidget(definitions);
    setContents(summary, detail);
}

} // namespace kv
