/*
 * Shows one session as a card with a header, key figures, peak distances and a speed-zone bar. The
 * LastSessionText functions turn the session row into strings and weights without touching a
 * widget, and rebuild() lays these out in a fresh body. It runs once from the constructor and
 * again whenever the speed or distance unit changes. The box and the divider lines are painted by
 * the card itself, beneath its children. If the session can be opened, a click emits its route.
 */
#include "app/pages/players/player_last_session_card.h"

#include "app/config/metric_catalog.h"
#include "app/utils/date_text.h"

#include "app/components/banded_zone_parsers.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString lastDash() { return QStringLiteral("—"); }

KvLabel* lastCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::monoStyle({.fontSize = 10.5, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Only holds a place in the layout and paints nothing. paintBody() finds it by its object name and
// draws the line at its height, so the name must be the same in both places.
QWidget* lastDivider(QWidget* parent) {
    auto* d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setObjectName(QStringLiteral("lastSessionDivider"));
    d->setAutoFillBackground(false);
    return d;
}

// The speed-zone bar: one segment per zone, wide as its weight.
class LastSessionZoneBar : public KvWidget {
public:
    LastSessionZoneBar(std::vector<BandedZoneDatum> zones, QWidget* parent) : KvWidget(parent), zones_(std::move(zones)) {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 10}; }
    QSize minimumSizeHint() const override { return {40, 10}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const std::vector<int> weights = LastSessionText::zoneWeights(zones_);
        // The weights need not add up to 1000, because each is rounded and raised to at least 1.
        // Dividing by their real sum makes the segments fill the bar exactly. That least weight
        // also keeps the sum above zero whenever there is a zone.
        double total = 0;
        for (int w : weights) total += w;
        double x = 0;
        for (size_t i = 0; i < zones_.size(); ++i) {
            // With a bar 200 wide and weights 750 and 250, the segments are 150 and 50 wide.
            const double w = width() * weights[i] / total;
            // The extra half pixel runs under the next segment, so no pale seam shows between two
            // antialiased edges. `x` moves on by the true width, so the overlap does not add up.
            p.fillRect(QRectF(x, 0, w + 0.5, height()), zones_[i].color);
            x += w;
        }
    }

private:
    std::vector<BandedZoneDatum> zones_;
};

} // namespace

// ---- texts --------------------------------------------------------------------------------

QString LastSessionText::gpsChip(std::optional<double> percentage) {
    // The chip is a hint of weak coverage only: an unknown share, or one of 80 and more, gives an
    // empty text, while 64 gives "GPS 64%".
    if (!percentage || *percentage >= 80) return {};
    return QStringLiteral("GPS ") + toStringAsFixed(*percentage, 0) + QStringLiteral("%");
}

QString LastSessionText::onPitch(int64_t seconds) { return QString::number(roundedMinutes(Duration::fromSeconds(seconds))) + QStringLiteral(" min"); }

// Lists only what the session recorded. The test is for presence, not size, so a recorded count of
// 0 still appears.
std::vector<std::pair<QString, QString>> LastSessionText::sportSpecific(const SessionDataModel& row) {
    std::vector<std::pair<QString, QString>> out;
    if (row.collision_load) out.emplace_back(QStringLiteral("Collision load"), toStringAsFixed(*row.collision_load, 0));
    if (row.impact_count) out.emplace_back(QStringLiteral("Impacts"), QString::number(*row.impact_count));
    if (row.jump_count) out.emplace_back(QStringLiteral("Jumps"), QString::number(*row.jump_count));
    if (row.jump_load) out.emplace_back(QStringLiteral("Jump load"), toStringAsFixed(*row.jump_load, 0));
    if (row.bowling_delivery_count) out.emplace_back(QStringLiteral("Deliveries"), QString::number(*row.bowling_delivery_count));
    return out;
}

// Gives either no entries or exactly three, in the order 1, 3 and 5 minutes. rebuild() indexes the
// list by that order, so a single missing peak becomes a dash and keeps its place.
QStringList LastSessionText::peaks(const SessionDataModel& row, DistanceUnit unit) {
    if (!row.peak_distance_1min_m && !row.peak_distance_3min_m && !row.peak_distance_5min_m) return {};
    QStringList out;
    const std::pair<const char*, std::optional<double>> peaks[] = {{"peak_distance_1min_m", row.peak_distance_1min_m},
                                                                   {"peak_distance_3min_m", row.peak_distance_3min_m},
                                                                   {"peak_distance_5min_m", row.peak_distance_5min_m}};
    for (const auto& [key, v] : peaks) {
        const MetricColumnDef& m = metricDef(QLatin1String(key));
        out << (v ? metricText(m, *v, {unit, SpeedUnit::ms}, wholeMetres(m)) : lastDash());
    }
    return out;
}

std::vector<BandedZoneDatum> LastSessionText::zones(const SessionDataModel& row, const std::vector<QColor>& palette) {
    std::vector<BandedZoneDatum> zones = speedZonesFromJson(row.speed_zone_distribution, palette);
    double total = 0;
    for (const BandedZoneDatum& z : zones) total += z.value;
    // Zones that are all zero count as no zones, which makes rebuild() leave out the whole section
    // instead of drawing a bar without meaning.
    if (total <= 0) return {};
    return zones;
}

// Shares in thousandths, never below 1, so that a tiny zone keeps a sliver of the bar. Values 300
// and 100 give 750 and 250; values 1 and 4999 give 1 and 1000, as 0.2 rounds to 0 and is then
// raised.
std::vector<int> LastSessionText::zoneWeights(const std::vector<BandedZoneDatum>& zones) {
    double total = 0;
    for (const BandedZoneDatum& z : zones) total += z.value;
    std::vector<int> out;
    for (const BandedZoneDatum& z : zones) out.push_back(std::clamp(int(std::round(total > 0 ? z.value / total * 1000.0 : 0.0)), 1, 1000));
    return out;
}

// Each share is rounded on its own, so the figures may miss 100 by a little: three equal zones
// read 33% each.
QString LastSessionText::zoneLegend(const std::vector<BandedZoneDatum>& zones) {
    double total = 0;
    for (const BandedZoneDatum& z : zones) total += z.value;
    QStringList parts;
    for (const BandedZoneDatum& z : zones) parts << z.label + QLatin1Char(' ') + toStringAsFixed(total > 0 ? z.value / total * 100.0 : 0, 0) + QStringLiteral("%");
    return parts.join(QStringLiteral("  ·  "));
}

// ---- mini stat ----------------------------------------------------------------------------

PlayerMiniStat::PlayerMiniStat(const QString& label, const QString& value, QWidget* parent) : KvWidget(parent), label_(label), value_(value) {
    // The texts are painted and not held in child labels, so the accessible name is what a screen
    // reader gets.
    setAccessibleName(label + QLatin1Char(' ') + value);
}

// Measures with the same fonts as paintEvent(), and with the label in capitals as it is drawn.
// Change a font or the spacing in one and the other has to follow, or the text gets cut off.
QSize PlayerMiniStat::sizeHint() const {
    const QFontMetricsF l(fontFor(KvTheme::monoStyle({.fontSize = 9.5, .fontWeight = 700, .letterSpacing = 1.0})));
    const QFontMetricsF v(fontFor(KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700})));
    const double w = std::max(l.horizontalAdvance(label_.toUpper()) + 12, v.horizontalAdvance(value_)) + 4;
    return {int(std::ceil(w)), int(std::ceil(l.height() + v.height() + 4))};
}

void PlayerMiniStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QFont lf = fontFor(KvTheme::monoStyle({.fontSize = 9.5, .fontWeight = 700, .letterSpacing = 1.0}));
    const QFont vf = fontFor(KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}));
    const double lh = QFontMetricsF(lf).height();
    p.setFont(lf);
    p.setPen(t.readable(t.inkSubtle, t.surface));
    p.drawText(QRectF(0, 0, width(), lh), Qt::AlignLeft | Qt::AlignVCenter, label_.toUpper());
    p.setFont(vf);
    p.setPen(t.ink);
    // The value starts 2 pixels below the label and takes the rest of the height; sizeHint()
    // allows 4 pixels beyond the two lines.
    p.drawText(QRectF(0, lh + 2, width(), height() - lh - 2), Qt::AlignLeft | Qt::AlignVCenter, value_);
}

// ---- card ---------------------------------------------------------------------------------

PlayerLastSessionCard::PlayerLastSessionCard(ProviderContainer& container, SessionDataModel row, QWidget* parent)
    : KvTapWidget(parent), container_(container), row_(std::move(row)) {
    setObjectName(QStringLiteral("PlayerLastSessionCard"));
    if (opens()) {
        setFocusPolicy(Qt::StrongFocus);
        // The id is read at the moment of the click without another check, so opens() may be true
        // only for a row that has a session id.
        connect(this, &KvButtonBase::clicked, this, [this] { emit sessionOpened(paths::sessionDetails(*row_.session_id)); });
    } else {
        setClickable(false);
    }
    // Must exist before the first rebuild(), which adds the body through layout(). The margins sit
    // here and not on the body, so they outlast every rebuild.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 14);
    // Both callbacks hold `this`; the destructor closes them so that a later change of unit cannot
    // reach a card that is gone.
    watches_.push_back(container_.listen(speedUnitProvider, [this](const auto&) { rebuild(); }));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const auto&) { rebuild(); }));
    rebuild();
}

PlayerLastSessionCard::~PlayerLastSessionCard() {
    for (auto& w : watches_) w.close();
}

// Gives the main figures as drawn, for example "IMPACTS=12". The peak periods are not included,
// since rebuild() never adds them to `stats_`.
QStringList PlayerLastSessionCard::figures() const {
    QStringList out;
    for (PlayerMiniStat* s : stats_) out << s->label().toUpper() + QLatin1Char('=') + s->value();
    return out;
}

// Worked out again from the row, not read from the label on screen. It is empty when there are no
// zones.
QString PlayerLastSessionCard::zoneLegend() const {
    const KvTokens& t = tokens();
    return LastSessionText::zoneLegend(LastSessionText::zones(row_, {t.inkSubtle, t.blue, t.green, t.amber, t.red}));
}

void PlayerLastSessionCard::rebuild() {
    // The old body is deleted only once control is back in the event loop. Hiding it first takes
    // it out of the layout at once, so the old and new bodies never share the card.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // These pointers belong to figures in the old body and would dangle after its deletion.
    stats_.clear();
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const SpeedUnit speed = container_.read(speedUnitProvider);
    const DistanceUnit distance = container_.read(distanceUnitProvider);
    distance_ = distance;

    auto* header = new QHBoxLayout;
    header->addWidget(lastCaption(QStringLiteral("LAST SESSION"), body_));
    header->addStretch();
    if (const QString gps = gpsText(); !gps.isEmpty()) {
        auto* chip = new KvLabel(gps, KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700}), KvColor::amber, body_);
        chip->setObjectName(QStringLiteral("gpsChip"));
        chip->setReadableOn(KvColor::surface);
        header->addWidget(chip);
    }
    // The day of the session comes first, and the row's creation time stands in for it. With
    // neither, the header has no date and `date_` is empty.
    const std::optional<DateTime> date = row_.session_date ? row_.session_date : row_.created_at;
    date_ = date ? formatDate(*date, DateForm::shortForm) : QString();
    if (date) {
        auto* d = new KvLabel(date_, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, body_);
        d->setReadableOn(KvColor::surface);
        header->addWidget(d);
    }
    v->addLayout(header);

    QList<QWidget*> figures;
    auto stat = [&](const QString& label, const QString& value) {
        // Made without a parent and passed on to the chip row below. `stats_` keeps a second set
        // of plain pointers for figures().
        auto* s = new PlayerMiniStat(label, value);
        stats_ << s;
        figures << s;
    };
    const MetricUnits units{distance, speed};
    // A missing value becomes a dash, so distance, distance per minute and top speed always hold
    // their places. Time on pitch and the sport's own figures are added only when recorded.
    const auto text = [&](const char* key, const std::optional<double>& v) {
        const MetricColumnDef& m = metricDef(QLatin1String(key));
        return v ? metricText(m, *v, units, wholeMetres(m)) : lastDash();
    };
    stat(QStringLiteral("Distance"), text("total_distance_m", row_.total_distance_m));
    stat(metricDef(QStringLiteral("distance_per_min")).label, text("distance_per_min", row_.distance_per_min));
    stat(QStringLiteral("Max speed"), text("max_speed_ms", row_.max_speed_ms));
    if (row_.time_on_pitch_seconds) stat(QStringLiteral("On pitch"), LastSessionText::onPitch(*row_.time_on_pitch_seconds));
    for (const auto& [label, value] : LastSessionText::sportSpecific(row_)) stat(label, value);
    v->addWidget(new KvChipRow(figures, {}, body_));

    const QStringList peaks = LastSessionText::peaks(row_, distance);
    if (!peaks.isEmpty()) {
        v->addWidget(lastDivider(body_));
        v->addWidget(lastCaption(QStringLiteral("PEAK PERIODS"), body_));
        auto* row = new QHBoxLayout;
        const char* labels[] = {"1'", "3'", "5'"};
        // The equal stretch gives the three columns the same width whatever their texts.
        for (int i = 0; i < 3; ++i) row->addWidget(new PlayerMiniStat(QString::fromLatin1(labels[i]), peaks[i], body_), 1);
        v->addLayout(row);
    }
    const KvTokens& t = tokens();
    const std::vector<BandedZoneDatum> zones = LastSessionText::zones(row_, {t.inkSubtle, t.blue, t.green, t.amber, t.red});
    if (!zones.empty()) {
        v->addWidget(lastDivider(body_));
        v->addWidget(lastCaption(QStringLiteral("SPEED ZONES"), body_));
        // The bar and its legend are fed the same list, so their zones agree in number and order.
        v->addWidget(new LastSessionZoneBar(zones, body_));
        auto* legend = KvLabel::wrapping(LastSessionText::zoneLegend(zones), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, body_);
        legend->setReadableOn(KvColor::surface);
        v->addWidget(legend);
    }
}

void PlayerLastSessionCard::paintBody(QPainter& p, const KvTokens& t) {
    // The half-pixel inset puts the one-pixel border on whole pixels, which keeps it sharp.
    // Keyboard focus shows only through the border's colour.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, hasFocus() ? t.accent : t.line);
    // The dividers sit inside the body, so their height is first mapped to the card; the ends
    // match the side margins of 16. The visibility test also skips dividers of a hidden old body
    // that still awaits deletion.
    for (QWidget* d : findChildren<QWidget*>(QStringLiteral("lastSessionDivider")))
        if (d->isVisible()) KvPaint::hline(p, 16, width() - 16, d->mapTo(this, QPoint(0, 0)).y(), t.line);
}

} // namespace kv
