/*
 * Shows a player's stored peak momentum for a session, with weight, top speed, a chart over time
 * and a rating scale, or a prompt to set the weight when a figure is lacking. The card listens to
 * the session rows, the player list and the speed unit, and a change in one of them runs rebuild,
 * which reads the current values and replaces the whole inner frame. The chart has its own
 * subscription to the GPS points and turns them into a thinned series. Setting a weight runs as a
 * coroutine that invalidates the session's rows once something was saved.
 */
#include "app/components/analytics/analytics_momentum_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/display_preferences.h"
#include "app/providers/players_provider.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_recalculation.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr char32_t rocket = 0xeba5, scale = 0xeb5f; // rocket_launch, scale

// Used for measuring the button as well as for painting it; a different style in one place would
// make the label outgrow its width.
TextStyle momentumButtonStyle() { return KvButtonContent::labelStyle(13, 1.2); }

// A filled amber button whose text takes the colour that reads on amber.
KvTileButton* momentumFilledButton(const QString& label, KvIcon icon, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(label);
    b->setFixedHeight(40);
    b->setMinimumWidth(int(KvButtonContent::width(b, momentumButtonStyle(), label, icon, 16, 8)) + 36);
    // The painter runs long after this function has returned, so label and icon are captured by
    // value. Colours come from the button at each paint: amber while it is active, a muted pair
    // when it is not.
    b->setPainter([label, icon](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        KvPaint::box(p, r, 8, b.isActive() ? t.amber : t.raised2);
        if (b.keyboardFocused()) KvPaint::focusRing(p, r, 8, t.accent);
        KvButtonContent::paint(p, r, momentumButtonStyle(), label, icon, 16, 8, b.isActive() ? t.onFill(t.amber) : t.inkSubtle, 1.0);
    });
    return b;
}

// The name becomes the object name of the value label, not of the chip, so each figure can be
// looked up on its own.
QWidget* factorChip(char32_t glyph, const QString& label, const QString& value, const char* name, QWidget* parent) {
    auto* chip = new TintedBox(analyticsColor(KvColor::accent), KvColor::surface, parent);
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(10, 6, 12, 6);
    line->setSpacing(8);
    line->addWidget(new AnalyticsIcon(KvIcon::material(glyph), 16, analyticsColor(KvColor::accent), KvColor::surface, 0.08, chip));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* l = new KvLabel(label, AnalyticsText::overline(9), KvColor::inkSubtle, chip);
    chip->readable(l, analyticsColor(KvColor::inkSubtle));
    texts->addWidget(l);
    auto* v = new KvLabel(value, AnalyticsText::barlow(15, 800), KvColor::ink, chip);
    v->setObjectName(QString::fromLatin1(name));
    chip->readable(v, analyticsColor(KvColor::ink));
    texts->addWidget(v);
    line->addLayout(texts);
    return chip;
}

// Fixed text that depends on no data; rebuild puts it last in the detail, whether or not there is
// a momentum to show.
QWidget* explanation(QWidget* parent) {
    auto* box = new TintedBox(analyticsColor(KvColor::accent), KvColor::surface, parent);
    box->setObjectName(QStringLiteral("momentumExplanation"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::lightbulb), 16, analyticsColor(KvColor::accent), KvColor::surface, 0.08, box));
    auto* title = new KvLabel(QStringLiteral("WHAT IS MOMENTUM?"), AnalyticsText::overline(11), KvColor::accent, box);
    box->readable(title, analyticsColor(KvColor::accent));
    head->addWidget(title, 1);
    column->addLayout(head);
    auto* text = new KvLabel(QStringLiteral("Momentum (mass \u00D7 velocity) indicates how hard a player is to stop when running at speed. Higher "
                                            "momentum players can break tackles more easily \u2014 useful for comparing player power in contact "
                                            "sports like rugby and American football."),
                             AnalyticsText::barlow(13), KvColor::inkMuted, box);
    text->setMaxLines(0);
    box->readable(text, analyticsColor(KvColor::inkMuted));
    column->addWidget(text);
    auto* formula = new KvLabel(QStringLiteral("FORMULA \u00B7 MOMENTUM = WEIGHT (KG) \u00D7 MAX SPEED (M/S)"), AnalyticsText::overline(10),
                                KvColor::inkSubtle, box);
    formula->setMaxLines(0);
    box->readable(formula, analyticsColor(KvColor::inkSubtle));
    column->addWidget(formula);
    return box;
}

// The rating bar: a blue-green-amber gradient with a marker at the scale position.
class MomentumScaleBar : public KvWidget {
public:
    MomentumScaleBar(double momentum, QWidget* parent) : KvWidget(parent), momentum_(momentum) {
        setObjectName(QStringLiteral("momentumScaleBar"));
        setFixedHeight(22);
        setAccessibleDescription(QStringLiteral("Momentum scale: ") + momentumBand(momentum).label);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The 8 px at each end make room for the marker's 7 px radius at positions 0 and 1. In a
        // widget 216 px wide the bar is 200 px, so a momentum of 560 puts the centre at 8 + 112 =
        // 120.
        const QRectF bar(8, 7, width() - 16.0, 8);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0, t.blue);
        g.setColorAt(0.5, t.green);
        g.setColorAt(1, t.amber);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, 4, 4);
        const QPointF c(bar.left() + bar.width() * momentumScalePosition(momentum_), bar.center().y());
        p.setBrush(t.surface);
        // The ring takes the band's colour, which changes in steps at 400 and 800, while the
        // gradient below runs smoothly with green at 500. At 420 the ring is therefore fully green
        // over a bar that is still partly blue.
        p.setPen(QPen(t.color(momentumBand(momentum_).color), 3));
        p.drawEllipse(c, 7, 7);
    }

private:
    double momentum_;
};

// The tag and the bar's marker both derive from the same momentum through momentumBand, so wording
// and ring colour agree.
QWidget* momentumScale(double momentum, QWidget* parent) {
    const MomentumBand band = momentumBand(momentum);
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(analyticsSectionLabel(QStringLiteral("Momentum Scale"), w, true));
    head->addStretch();
    auto* tag = new TintedBox(analyticsColor(band.color), KvColor::surface, w);
    auto* tagLine = new QHBoxLayout(tag);
    tagLine->setContentsMargins(8, 3, 8, 3);
    auto* label = new KvLabel(band.label, AnalyticsText::overline(10), band.color, tag);
    label->setObjectName(QStringLiteral("momentumBand"));
    tag->readable(label, analyticsColor(band.color));
    tagLine->addWidget(label);
    head->addWidget(tag);
    column->addLayout(head);
    column->addWidget(new MomentumScaleBar(momentum, w));
    auto* ends = new QHBoxLayout;
    auto* zero = new KvLabel(QStringLiteral("0"), AnalyticsText::overline(9), KvColor::inkSubtle, w);
    zero->setReadableOn(KvColor::surface);
    ends->addWidget(zero);
    ends->addStretch();
    // This end label has to match the divisor in momentumScalePosition; changing one alone would
    // put the marker at a wrong place on the printed scale.
    auto* top = new KvLabel(QStringLiteral("1000 KG\u00B7M/S"), AnalyticsText::overline(9), KvColor::inkSubtle, w);
    top->setReadableOn(KvColor::surface);
    ends->addWidget(top);
    column->addLayout(ends);
    return w;
}

} // namespace

// From 1000 upwards the value is given in thousands with two decimals, below that as a whole
// number: 1250 becomes "1.25k" and 850 stays "850".
QString momentumText(double m) {
    if (m >= 1000) return toStringAsFixed(m / 1000.0, 2) + QStringLiteral("k");
    return toStringAsFixed(m, 0);
}

// Each limit belongs to the band above it: exactly 400 is BALANCED and exactly 800 is POWERFUL.
MomentumBand momentumBand(double m) {
    if (m < 400) return {QStringLiteral("LIGHT & QUICK"), KvColor::blue};
    if (m < 800) return {QStringLiteral("BALANCED"), KvColor::green};
    return {QStringLiteral("POWERFUL"), KvColor::amber};
}

// Gives the share of the bar's length, 560 being 0.56. The clamp holds values over 1000 at the
// right end, so 1250 gives 1 and the marker stays on the bar.
double momentumScalePosition(double m) { return std::clamp(m / 1000.0, 0.0, 1.0); }

// Thins the samples to at most 100 points of minutes against momentum, and derives the axis ranges
// from the points it keeps. No samples give a default series; the early return also protects the
// clamp, whose upper bound would fall below its lower one, and the later back().
MomentumSeries momentumSeries(const std::vector<GpsHeatmapPoint>& pts, double weight) {
    MomentumSeries s;
    const size_t n = pts.size();
    if (n == 0) return s;
    // Every step-th sample is kept, with the step rounded up: 60 samples give step 1 and keep them
    // all, 250 give step 3 and 84 points.
    s.step = int(std::clamp<size_t>((n + 99) / 100, 1, n));
    s.points.reserve(n / size_t(s.step) + 1);
    double largest = 0;
    for (size_t i = 0; i < n; i += size_t(s.step)) {
        // Seconds become minutes here, so lastX and timeInterval are in minutes too. The highest
        // value is taken from the kept samples, so a spike between two of them does not raise the
        // axis.
        const QPointF p(pts[i].elapsedSeconds / 60.0, pts[i].velocity * weight);
        largest = std::max(largest, p.y());
        s.points.push_back(p);
    }
    // A player who never moved still gets a range to draw the flat line in.
    s.top = std::max(1.0, std::ceil(1.1 * largest - 1e-9)); // 1.1 x 400 is 440, not 441
    s.valueInterval = s.top / 4;
    s.lastX = s.points.back().x();
    // Aims at about five time labels, in whole minutes and at least one apart: 42 minutes give
    // ceil(8.4) = 9.
    s.timeInterval = std::max(1.0, std::ceil(s.lastX / 5));
    return s;
}

// Weight and peak are fixed for the life of the chart. A changed weight reaches the screen because
// the card's rebuild makes a new chart, while new GPS points arrive through the subscription.
MomentumTimeSeriesChart::MomentumTimeSeriesChart(ProviderContainer& container, QString id, double weight, double peak, QWidget* parent)
    : KvWidget(parent), weight_(weight), peak_(peak) {
    setObjectName(QStringLiteral("momentumChart"));
    setMinimumHeight(260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto provider = gpsHeatmapPointsProvider(id);
    points_ = container.listen(provider, [this](const AsyncValue<std::vector<GpsHeatmapPoint>>& v) { apply(v); });
    // Sets the first state from what the provider holds now, so the chart does not depend on a
    // later change to leave its initial state.
    apply(container.read(provider));
}

void MomentumTimeSeriesChart::apply(const AsyncValue<std::vector<GpsHeatmapPoint>>& v) {
    // A value that is still being reloaded does not count, so a refresh shows the loading arc
    // instead of the earlier curve. A settled value is tested before the error and wins over it.
    // On error or loading, series_ keeps its former content, which paintBody does not read in
    // those states.
    if (const auto* pts = v.valueOrNull(); pts && !v.isLoading()) {
        state_ = pts->empty() ? QStringLiteral("empty") : QStringLiteral("chart");
        series_ = momentumSeries(*pts, weight_);
    } else if (v.hasError()) {
        state_ = QStringLiteral("error");
    } else {
        state_ = QStringLiteral("loading");
    }
    QStringList d{QStringLiteral("Momentum over time")};
    if (state_ == QLatin1String("chart")) d << QStringLiteral("%1 points, peak %2 kg\u00B7m/s").arg(series_.points.size()).arg(toStringAsFixed(peak_, 0));
    setAccessibleDescription(d.join(QStringLiteral(": ")));
    update();
}

// Draws the two heading lines in each state, then either a placeholder or the chart. The part
// after the early return relies on state_ being "chart", which apply sets just for a non-empty
// list; that is why it may call front() and back() on the points.
void MomentumTimeSeriesChart::paintBody(QPainter& p, const KvTokens& t) {
    p.setFont(AnalyticsText::overline(10).font());
    p.setPen(t.readable(t.inkSubtle, t.surface));
    p.drawText(QRectF(0, 0, width(), 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MOMENTUM OVER TIME"));
    p.setFont(AnalyticsText::barlow(12).font());
    p.setPen(t.readable(t.inkMuted, t.surface));
    p.drawText(QRectF(0, 18, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Instantaneous momentum (weight \u00D7 speed) over the session."));
    const QRectF area(0, 44, width(), height() - 44.0);
    if (state_ != QLatin1String("chart")) {
        p.setFont(AnalyticsText::overline(11).font());
        if (state_ == QLatin1String("loading")) {
            p.setPen(QPen(t.accent, 3, Qt::SolidLine, Qt::RoundCap));
            // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs
            // clockwise over three quarters of the circle.
            p.drawArc(QRectF(area.center() - QPointF(12, 12), QSizeF(24, 24)), 90 * 16, -270 * 16);
        } else {
            const bool error = state_ == QLatin1String("error");
            p.setPen(t.readable(error ? t.red : t.inkSubtle, t.surface));
            p.drawText(area, Qt::AlignCenter, error ? QStringLiteral("COULD NOT LOAD GPS DATA") : QStringLiteral("NO GPS DATA FOR CHART"));
        }
        return;
    }
    const MomentumSeries& s = series_;
    // Leaves 44 px on the left for the value labels, 8 px on the right and above, and 24 px below
    // for the minutes. At a height of 260 the plot runs from y 52 to 236.
    const QRectF plot(area.left() + 44, area.top() + 8, area.width() - 52, area.height() - 32);
    // If the last kept sample lies at time 0, as a single one may, a range of one minute stands
    // in, because both the mapping and the tick positions divide by xMax.
    const double xMax = s.lastX > 0 ? s.lastX : 1.0;
    // Maps minutes and momentum to pixels, with y turned over since widget coordinates grow
    // downwards. With a top of 440, a value of 220 lands halfway up. The top is at least 1, so the
    // division holds even for a player who never moved.
    const auto at = [&](QPointF v) { return QPointF(plot.left() + plot.width() * v.x() / xMax, plot.bottom() - plot.height() * v.y() / s.top); };
    QColor grid = t.lineStrong;
    grid.setAlphaF(0.5f);
    const QColor label = t.readable(t.inkSubtle, t.surface);
    p.setFont(AnalyticsText::barlow(10, 600).font());
    for (int k = 0; k <= 4; ++k) {
        const double y = plot.bottom() - plot.height() * k / 4.0;
        KvPaint::hline(p, plot.left(), plot.right(), y, grid);
        // The lowest and highest lines carry no figure. The other labels drop their fraction: a
        // top of 441 gives steps of 110.25, printed as 110, 220 and 330.
        if (k == 0 || k == 4) continue;
        p.setPen(label);
        p.drawText(QRectF(area.left(), y - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(static_cast<long long>(s.valueInterval * k)));
    }
    p.setPen(label);
    // The small margin leaves out a label that would fall on the right edge. For 45 minutes the
    // interval is 9, giving 0, 9, 18, 27 and 36 but not 45.
    for (double m = 0; m < xMax - 1e-9; m += s.timeInterval) {
        const double x = plot.left() + plot.width() * m / xMax;
        p.drawText(QRectF(x - 20, plot.bottom() + 4, 40, 16), Qt::AlignCenter, QString::number(static_cast<long long>(m)) + QStringLiteral("'"));
    }
    // The curve: a smoothed line through the points, with a fading fill below.
    QPainterPath line;
    std::vector<QPointF> pts;
    pts.reserve(s.points.size());
    for (const QPointF& v : s.points) pts.push_back(at(v));
    line.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) {
        // Each control point is moved from its end by a fifth of the distance between that end's
        // two neighbours, which gives adjoining segments a common direction where they meet. At
        // the ends the outermost point serves as its own neighbour. For x values 0, 10, 20 and 30,
        // the segment from 10 to 20 gets controls at 14 and 16.
        const QPointF p0 = pts[i > 1 ? i - 2 : 0], p1 = pts[i - 1], p2 = pts[i], p3 = pts[std::min(i + 1, pts.size() - 1)];
        line.cubicTo(p1 + (p2 - p0) * 0.2, p2 - (p3 - p1) * 0.2, p2);
    }
    // The copy is what gets closed along the baseline; closing the line itself would stroke the
    // sides and bottom as well.
    QPainterPath fill = line;
    fill.lineTo(pts.back().x(), plot.bottom());
    fill.lineTo(pts.front().x(), plot.bottom());
    fill.closeSubpath();
    QLinearGradient g(0, plot.top(), 0, plot.bottom());
    QColor top = t.accent;
    top.setAlphaF(0.2f);
    QColor bottom = t.accent;
    bottom.setAlphaF(0);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(fill, g);
    p.setPen(QPen(t.accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    // The stored peak, wherever it lies against the curve.
    if (peak_ >= 0 && peak_ <= s.top) {
        // Reached when the stored peak fits the axis. That peak does not come from the plotted
        // points: with a highest kept value of 400 the axis ends at 440, so a peak of 430 is drawn
        // above the curve and one of 500 is left out, without stretching the axis.
        QColor amber = t.amber;
        amber.setAlphaF(0.6f);
        QPen dash(amber, 1);
        dash.setDashPattern({4, 4});
        p.setPen(dash);
        const double y = plot.bottom() - plot.height() * peak_ / s.top;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setFont(AnalyticsText::overline(9).font());
        p.setPen(t.readable(t.amber, t.surface, 3.0));
        p.drawText(QRectF(plot.left(), y - 16, plot.width(), 14), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("PEAK \u00B7 ") + toStringAsFixed(peak_, 0));
    }
}

// The given row and weight stay as fallbacks for the time when the providers have nothing better.
// Without a session id there are no session rows to follow, so that subscription is skipped. The
// closing rebuild makes the first frame.
AnalyticsMomentumCard::AnalyticsMomentumCard(ProviderContainer& container, SessionDataModel row, std::optional<double> weight,
                                             QString playerId, QString playerName, SetWeightOpener opener, QWidget* parent)
    : KvWidget(parent), container_(container), row_(std::move(row)), weight_(weight), playerId_(std::move(playerId)),
      playerName_(std::move(playerName)), opener_(std::move(opener)) {
    setObjectName(QStringLiteral("momentumCard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    if (row_.session_id)
        rows_ = container.listen(sessionDataProvider(*row_.session_id), [this](const AsyncValue<std::vector<SessionDataModel>>&) { rebuild(); });
    players_ = container.listen(coachPlayersProvider, [this](const AsyncValue<std::vector<CoachPlayerListItem>>&) { rebuild(); });
    unit_ = container.listen(speedUnitProvider, [this](const SpeedUnit&) { rebuild(); });
    rebuild();
}

// Prefers the player's entry in the session's current rows, so a recalculated peak is picked up.
// While those rows are loading, after an error, or when the player is not among them, the row
// given to the constructor is returned.
SessionDataModel AnalyticsMomentumCard::currentRow() const {
    if (!row_.session_id) return row_;
    const auto value = container_.read(sessionDataProvider(*row_.session_id));
    if (const auto* rows = value.valueOrNull(); rows && !value.isLoading() && !value.hasError())
        for (const auto& r : *rows)
            if (r.player_id == playerId_) return r;
    return row_;
}

// The momentum is read from the row and not computed here. Zero or less counts as not set.
std::optional<double> AnalyticsMomentumCard::currentMomentum() const {
    const auto m = currentRow().momentum_peak;
    if (m && *m > 0) return m;
    return std::nullopt;
}

// The weight in the player list goes before the one given to the constructor, which fills in when
// the list has no value or an error, or when the player is absent or has no weight there. Unlike
// currentRow, it does not look at isLoading, so a value kept during a reload still counts.
std::optional<double> AnalyticsMomentumCard::resolvedWeight() const {
    const auto value = container_.read(coachPlayersProvider);
    if (const auto* players = value.valueOrNull(); players && !value.hasError())
        for (const auto& p : *players)
            if (p.player.id == playerId_) {
                if (p.player.weight_kg) return p.player.weight_kg;
                break;
            }
    return weight_;
}

// Builds summary and detail anew from the current values, wraps them in a new frame and then
// retires the old one. Nothing in the old frame is updated, so pointers to its inner widgets must
// not be kept across a call.
void AnalyticsMomentumCard::rebuild() {
    const auto momentum = currentMomentum();
    const auto weight = resolvedWeight();
    // Both figures are needed to show values, and resolvedWeight can pass on a weight of zero,
    // which is refused here. The NEW badge depends on the momentum alone, so a stored momentum
    // without a weight shows the prompt but no badge.
    valueState_ = momentum && weight && *weight > 0;
    AnalyticsMetricCard::Identity id{QStringLiteral("Momentum"), KvIcon::material(AnalyticsGlyphs::fitness), KvColor::accent,
                                     momentum ? std::nullopt : std::optional<QString>(QStringLiteral("NEW"))};
    // Both start without a parent; the metric card adopts them when it puts them into its column.
    QWidget* summary = new QWidget;
    QWidget* detail = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* rows = new QVBoxLayout(detail);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (valueState_) {
        auto* panel = new TintedBox(analyticsColor(KvColor::accent), KvColor::surface, summary);
        auto* p = new QVBoxLayout(panel);
        p->setContentsMargins(16, 14, 16, 14);
        p->setSpacing(2);
        p->addWidget(new AnalyticsIcon(KvIcon::material(rocket), 22, analyticsColor(KvColor::accent), KvColor::surface, 0.08, panel), 0, Qt::AlignHCenter);
        auto* value = new KvLabel(momentumText(*momentum), AnalyticsText::barlow(36, 800), KvColor::accent, panel);
        value->setObjectName(QStringLiteral("momentumValue"));
        panel->readable(value, analyticsColor(KvColor::accent));
        p->addWidget(value, 0, Qt::AlignHCenter);
        auto* unit = new KvLabel(QStringLiteral("KG \u00B7 M/S"), AnalyticsText::overline(10), KvColor::inkSubtle, panel);
        panel->readable(unit, analyticsColor(KvColor::inkSubtle));
        p->addWidget(unit, 0, Qt::AlignHCenter);
        column->addWidget(panel);
        auto* factors = new QHBoxLayout;
        factors->setSpacing(10);
        factors->addStretch();
        factors->addWidget(factorChip(scale, QStringLiteral("WEIGHT"), toStringAsFixed(*weight, 1) + QStringLiteral(" kg"), "weightValue", summary));
        auto* times = new KvLabel(QStringLiteral("\u00D7"), AnalyticsText::barlow(18, 700), KvColor::inkSubtle, summary);
        times->setReadableOn(KvColor::surface);
        factors->addWidget(times);
        factors->addWidget(factorChip(AnalyticsGlyphs::speedometer, QStringLiteral("MAX SPEED"),
                                      formatSpeedWithUnit(container_.read(speedUnitProvider), row_.max_speed_ms.value_or(0.0)), "maxSpeedValue",
                                      summary));
        factors->addStretch();
        column->addLayout(factors);
        // The detail is built in each density and merely hidden by the frame, so the chart
        // subscribes to the GPS points even while it cannot be seen.
        rows->addWidget(new MomentumTimeSeriesChart(container_, row_.id.value_or(QString()), *weight, *momentum, detail));
        rows->addWidget(momentumScale(*momentum, detail));
    } else {
        auto* panel = new TintedBox(analyticsColor(KvColor::amber), KvColor::surface, summary);
        panel->setObjectName(QStringLiteral("momentumNotSet"));
        auto* p = new QVBoxLayout(panel);
        p->setContentsMargins(16, 16, 16, 16);
        p->setSpacing(8);
        p->addWidget(new AnalyticsIcon(KvIcon::material(scale), 26, analyticsColor(KvColor::amber), KvColor::surface, 0.08, panel), 0, Qt::AlignHCenter);
        auto* head = new KvLabel(QStringLiteral("MOMENTUM NOT SET"), AnalyticsText::overline(13), KvColor::amber, panel);
        head->setObjectName(QStringLiteral("momentumNotSetTitle"));
        panel->readable(head, analyticsColor(KvColor::amber));
        p->addWidget(head, 0, Qt::AlignHCenter);
        auto* line = new KvLabel(QStringLiteral("Set player weight to calculate momentum for this session."), AnalyticsText::barlow(13),
                                 KvColor::inkMuted, panel);
        line->setMaxLines(0);
        line->setAlignment(Qt::AlignCenter);
        panel->readable(line, analyticsColor(KvColor::inkMuted));
        p->addWidget(line);
        auto* button = momentumFilledButton(QStringLiteral("SET WEIGHT"), KvIcon::material(AnalyticsGlyphs::fitness), panel);
        button->setObjectName(QStringLiteral("setWeightButton"));
        // Without an opener the button stays visible but inactive, and the tooltip tells where the
        // weight can be set.
        if (!opener_) {
            button->setActive(false);
            button->setToolTip(QStringLiteral("The weight can be set from the session's analytics page"));
        }
        connect(button, &KvButtonBase::tapped, this, &AnalyticsMomentumCard::showSetWeightSheet);
        p->addWidget(button, 0, Qt::AlignHCenter);
        column->addWidget(panel);
    }
    rows->addWidget(explanation(detail));
    auto* old = frame_;
    frame_ = new AnalyticsMetricCard(container_, std::move(id), summary, detail, this);
    layout_->addWidget(frame_);
    // deleteLater keeps the old frame alive until control returns to the event loop, which matters
    // if the rebuild was started from inside it. Hiding it at once keeps the layout from giving
    // room to both frames in the meantime.
    if (old) old->deleteLater(), old->hide();
    // Sent after frame_ points to the new frame, so a receiver can look up the new widgets. The
    // first one goes out during construction, before a caller can connect.
    emit rebuilt();
}

namespace {
// Parameters are taken by value because the coroutine outlives the call that starts it. The card
// is held by a QPointer and may vanish while the sheet is open; the container is a plain pointer
// and must last until the end.
QCoro::Task<void> runSetWeight(QPointer<AnalyticsMomentumCard> self, ProviderContainer* container, SetWeightOpener opener,
                               SetWeightRequest request) {
    // Copied out first, since the request is moved into the opener on the next line and the id is
    // needed after the wait.
    const std::optional<QString> sessionId = request.sessionId;
    const std::optional<double> saved = co_await opener(self, std::move(request));
    // No result means nothing was saved, and without a session id there are no rows to refresh.
    // The saved number itself is not used here; the card reads its figures from the providers.
    if (!saved || !sessionId) co_return;
    // The card may be gone; the holders are the container's.
    invalidateSessionRows(container, *sessionId);
}
} // namespace

// A row without an id is reported to the user, as the request cannot name what to update. A
// missing opener ends quietly, because the button already shows itself as inactive then.
void AnalyticsMomentumCard::showSetWeightSheet() {
    if (!row_.id) {
        StandardSnackbarVariants::warning(this, QStringLiteral("Cannot set weight \u2014 session data not available"));
        return;
    }
    if (!opener_) return;
    // The weight now in effect goes along in the request. opener_ is copied into the task and not
    // moved, so the button works again on the next tap.
    SetWeightRequest request{playerId_, playerName_, *row_.id, row_.max_speed_ms.value_or(0.0), row_.session_id, resolvedWeight()};
    spawn(runSetWeight(QPointer<AnalyticsMomentumCard>(this), &container_, opener_, std::move(request)), "momentum set weight");
}

} // namespace kv
