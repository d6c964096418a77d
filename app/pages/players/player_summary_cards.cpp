/*
 * Shows a player's metrics against the mean of a peer group. ComparisonRowView paints one metric
 * as text over a bar, and PlayerComparisonCard stacks such rows under a title and filter chips. A
 * chip's tap only writes to the benchmark UI provider; the card's subscriptions answer by queueing
 * a refresh, and refresh() reads the providers again and builds a new body. The cohort has a
 * subscription of its own because its key changes with category, position and year, so follow()
 * has to run before the cohort is read.
 */
#include "app/pages/players/player_summary_cards.h"
#include "app/config/metric_catalog.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_benchmark_ui_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kRowLabelHeight = 18;
constexpr int kRowBarGap = 6;
constexpr int kRowBarHeight = 6;
constexpr int kRowDetailHeight = 17;

TextStyle rowLabelStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}); }
TextStyle rowDiffStyle() { return KvTheme::monoStyle({.fontSize = 12, .fontWeight = 800}); }
TextStyle rowDetailStyle() { return KvTheme::sansStyle({.fontSize = 11.5}); }

} // namespace

// Ties a row to the metric catalogue by its exact, case-sensitive label. A label without a spec
// gives nullopt, which leaves the row's figures unconverted and the row without an overlay.
std::optional<QString> benchmarkMetricKeyFor(const QString& label) {
    for (const PeerMetricSpec& spec : peerMetricSpecs())
        if (spec.label == label) return spec.metricKey;
    return std::nullopt;
}

namespace {

// A row's figure: a distance or a speed in the display units, anything else as the row gives it.
QString comparisonFigure(const MetricComparison& row, double value, MetricUnits units) {
    if (const std::optional<QString> key = benchmarkMetricKeyFor(row.label)) {
        const MetricColumnDef& metric = metricDef(*key);
        if (metric.dimension != MetricDimension::plain) return metricText(metric, value, units, row.decimals);
    }
    // Trimming drops the blank left behind when the row has no unit.
    return (toStringAsFixed(value, row.decimals) + QLatin1Char(' ') + row.unit).trimmed();
}

} // namespace

// ---- ComparisonRowView --------------------------------------------------------------------

ComparisonRowView::ComparisonRowView(MetricComparison row, std::optional<AgeBenchmarkOverlay> overlay, QWidget* parent, MetricUnits units)
    : KvWidget(parent), row_(std::move(row)), overlay_(std::move(overlay)), units_(units) {
    setObjectName(QStringLiteral("comparisonRow_") + row_.label);
    // This text is set once, from row_ and units_ as initialised above. It stays true because the
    // card replaces its rows on a change of data or units instead of updating them.
    setAccessibleName(row_.label + QStringLiteral(" ") + differenceText() + QStringLiteral(", ") + detailText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Signed percent away from the mean: 6 against a mean of 5 gives 20, 4 gives -20. A mean of zero
// yields 0 instead of a division by zero.
double ComparisonRowView::difference() const { return row_.peerMean == 0 ? 0.0 : (row_.mine - row_.peerMean) / row_.peerMean * 100.0; }

QString ComparisonRowView::differenceText() const {
    const double d = difference();
    const QString number = toStringAsFixed(d, 0);
    // The plus follows ahead(), the minus follows the unrounded d. With d at -0.4 the rounded text
    // may have lost its sign, so a minus is put in front; the startsWith test keeps -12 from
    // getting a second one.
    return (ahead() ? QStringLiteral("+") : QString()) + (d < 0 && !number.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString()) +
           number + QStringLiteral("%");
}

KvColor ComparisonRowView::differenceColor() const { return ahead() ? KvColor::green : KvColor::amber; }

// The full bar stands for twice the peer mean, so a player at the mean fills half of it. 6 against
// 5 gives 0.6; 10 or more gives 1, and negative figures give 0.
double ComparisonRowView::fillFraction() const {
    if (row_.peerMean == 0) return 0.0;
    return std::clamp(row_.mine / (2.0 * row_.peerMean), 0.0, 1.0);
}

QString ComparisonRowView::detailText() const {
    QStringList parts{comparisonFigure(row_, row_.mine, units_), QStringLiteral("peers ") + comparisonFigure(row_, row_.peerMean, units_)};
    // The percentile is optional; without it the line ends after the peers' figure.
    if (row_.percentile) parts << QStringLiteral("beats ") + QString::number(*row_.percentile) + QStringLiteral("% of peers");
    return parts.join(QStringLiteral("  ·  "));
}

QString ComparisonRowView::benchText() const {
    if (!overlay_) return {};
    // The overlay writes its own figure: it gets the p50 already in the display units.
    const std::optional<QString> key = benchmarkMetricKeyFor(row_.label);
    const MetricColumnDef* metric = key ? &metricDef(*key) : nullptr;
    // Without a catalogue metric, with a plain one, or without a p50 there is nothing to convert,
    // so the overlay writes its line with the row's own decimals and unit.
    if (!metric || metric->dimension == MetricDimension::plain || !overlay_->p50) return overlay_->subtitle(row_.decimals, row_.unit);
    // Converted on a copy: this runs for each size hint and each paint, and overlay_ must keep its
    // p50 in the catalogue's unit.
    AgeBenchmarkOverlay shown = *overlay_;
    shown.p50 = metricDisplayValue(*metric, *overlay_->p50, units_);
    const bool converted = metricUnit(*metric, units_) != metric->unit;
    // The row's decimals suit the catalogue's unit only. Once the display unit differs, a distance
    // takes 2 decimals and other converted figures take 1.
    const int decimals = !converted ? row_.decimals : metric->dimension == MetricDimension::distance ? 2 : 1;
    return shown.subtitle(decimals, metricUnit(*metric, units_));
}

QSize ComparisonRowView::sizeHint() const {
    // At text scale 1 this is 18 + 6 + 6 + 6 + 17 = 53, or 70 with the benchmark line. paintBody()
    // steps through the same constants, so a line added there needs its height here too.
    int h = kRowLabelHeight + kRowBarGap + kRowBarHeight + kRowBarGap + kRowDetailHeight;
    if (!benchText().isEmpty()) h += kRowDetailHeight;
    return {240, int(std::ceil(h * textScale()))};
}

// Only the width may shrink; text is elided for that, while the height has no slack to give.
QSize ComparisonRowView::minimumSizeHint() const { return {160, sizeHint().height()}; }

void ComparisonRowView::paintBody(QPainter& p, const KvTokens& t) {
    const double s = textScale();
    const double w = width();
    const QColor tone = t.readable(t.color(differenceColor()), t.surface);

    // First line: the label, the difference on the right.
    const QFont diffFont = fontFor(rowDiffStyle());
    const QString diff = differenceText();
    // Measured before the label is drawn, because the label gets only what remains after the
    // difference and a gap of 8.
    const double diffWidth = QFontMetricsF(diffFont).horizontalAdvance(diff) + 2;
    const double lineH = kRowLabelHeight * s;
    p.setFont(fontFor(rowLabelStyle()));
    p.setPen(t.ink);
    const QFontMetricsF labelMetrics(p.font());
    p.drawText(QRectF(0, 0, w - diffWidth - 8, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               labelMetrics.elidedText(row_.label, Qt::ElideRight, w - diffWidth - 8));
    p.setFont(diffFont);
    p.setPen(tone);
    p.drawText(QRectF(w - diffWidth, 0, diffWidth, lineH), Qt::AlignRight | Qt::AlignVCenter, diff);

    // The bar: the track, the fill, the mean's mark at the middle.
    const double barY = lineH + kRowBarGap * s;
    // The bar keeps its thickness at any text scale; only the gaps and text lines around it grow.
    const double barH = kRowBarHeight;
    const QRectF track(0, barY, w, barH);
    p.setPen(Qt::NoPen);
    p.setBrush(t.raised);
    p.drawRoundedRect(track, barH / 2, barH / 2);
    if (fillFraction() > 0) {
        p.setBrush(t.color(differenceColor()));
        // A tiny fill is widened to the bar's height so its rounded ends keep their shape: at
        // width 240 a fraction of 0.01 would be 2.4 wide and is drawn 6 wide.
        p.drawRoundedRect(QRectF(0, barY, std::max(barH, w * fillFraction()), barH), barH / 2, barH / 2);
    }
    p.setBrush(t.ink);
    // The middle is the mean because fillFraction() scales to twice the mean; changing one means
    // changing the other. Drawn after the fill so that it stays visible on top.
    p.drawRect(QRectF(w / 2 - 1, barY - 3, 2, barH + 6));

    // The figures, and the benchmark's line.
    double y = barY + barH + kRowBarGap * s;
    const double detailH = kRowDetailHeight * s;
    p.setFont(fontFor(rowDetailStyle()));
    const QFontMetricsF detailMetrics(p.font());
    p.setPen(t.readable(t.inkSubtle, t.surface));
    p.drawText(QRectF(0, y, w, detailH), Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detailText(), Qt::ElideRight, w));
    const QString bench = benchText();
    // The same test as in sizeHint(), which reserved the height for this line.
    if (!bench.isEmpty()) {
        y += detailH;
        p.setPen(t.readable(t.inkMuted, t.surface));
        p.drawText(QRectF(0, y, w, detailH), Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(bench, Qt::ElideRight, w));
    }
}

// ---- PlayerComparisonCard -----------------------------------------------------------------

PlayerComparisonCard::PlayerComparisonCard(ProviderContainer& container, QString playerId, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)) {
    setObjectName(QStringLiteral("playerComparisonCard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(18, 14, 18, 16);
    layout_->setSpacing(6);
    title_ = new KvLabel(QString(), KvTheme::monoStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.3}), KvColor::ink, this);
    title_->setReadableOn(KvColor::surface);
    title_->setObjectName(QStringLiteral("comparisonTitle"));
    subtitle_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, this);
    subtitle_->setReadableOn(KvColor::surface);
    subtitle_->setObjectName(QStringLiteral("comparisonSubtitle"));
    layout_->addWidget(title_);
    layout_->addWidget(subtitle_);
    setVisible(false);

    // The listeners only queue, so several changes in one turn cost a single rebuild.
    watches_.push_back(container_.listen(playerCurrentPeerGroupProvider(playerId_), [this](const auto&) { queueRefresh(); }));
    watches_.push_back(container_.listen(playerBenchmarkUiProvider(playerId_), [this](const auto&) { queueRefresh(); }));
    watches_.push_back(container_.listen(speedUnitProvider, [this](const auto&) { queueRefresh(); }));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const auto&) { queueRefresh(); }));
    // Runs last, as it needs the labels and the layout made above.
    refresh();
}

// The listeners hold a bare this, so each subscription is closed before the card goes.
PlayerComparisonCard::~PlayerComparisonCard() {
    cohortWatch_.close();
    for (auto& w : watches_) w.close();
}

// Puts the current category first, even if it is not among those played, then the others in their
// given order. Current B with played A, B, C gives B, A, C.
QStringList PlayerComparisonCard::_orderedCategories(const QString& current, const std::vector<QString>& played) {
    QStringList out{current};
    for (const QString& c : played)
        if (c != current) out << c;
    return out;
}

// The labels keep their last text while the card is hidden, so shown_ decides whether it counts.
QString PlayerComparisonCard::title() const { return shown_ ? title_->text() : QString(); }
QString PlayerComparisonCard::subtitle() const { return shown_ ? subtitle_->text() : QString(); }

// Looks up by the upper-cased accessible name, category chips first. The pointer is good only
// until the next refresh replaces the chips.
KvFilterChip* PlayerComparisonCard::chip(const QString& label) const {
    for (KvFilterChip* c : categoryChips_ + positionChips_)
        if (c->accessibleName() == label) return c;
    return nullptr;
}

void PlayerComparisonCard::queueRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so a change arriving during the rebuild can queue another one.
        // With this as the timer's context, a destroyed card is not called.
        refreshQueued_ = false;
        refresh();
    });
}

void PlayerComparisonCard::follow(const std::optional<PlayerCohortKey>& key) {
    // An unchanged key keeps its subscription, so ordinary refreshes do not close and reopen it. A
    // nullopt key just closes the old one.
    if (key == key_) return;
    key_ = key;
    cohortWatch_.close();
    if (key) cohortWatch_ = container_.listen(playerCohortComparisonProvider(*key), [this](const auto&) { queueRefresh(); });
}

void PlayerComparisonCard::refresh() {
    const std::optional<QString> peerGroup = container_.read(playerCurrentPeerGroupProvider(playerId_));
    const PlayerBenchmarkUi ui = container_.read(playerBenchmarkUiProvider(playerId_));
    if (!ui.category && peerGroup && !hydrateQueued_) {
        // The view state takes the peer group once this frame is drawn.
        hydrateQueued_ = true;
        const QString code = *peerGroup;
        QTimer::singleShot(0, this, [this, code] {
            hydrateQueued_ = false;
            container_.notifier(playerBenchmarkUiProvider(playerId_)).hydrateCategory(code);
        });
    }
    // The category in the view state wins. Until hydrateCategory() has run, the peer group stands
    // in, so the card need not wait for it.
    shown_ = ui.category ? ui.category : peerGroup;
    if (!shown_ || shown_->isEmpty()) {
        shown_.reset();
        follow(std::nullopt);
        setVisible(false);
        return;
    }
    const QString category = *shown_;
    // Has to come before the read below, which dereferences key_.
    follow(PlayerCohortKey{category, playerId_, ui.positionFilter, ui.year});
    const AsyncValue<PlayerPeerBenchmark> state = container_.read(playerCohortComparisonProvider(*key_));
    // Only a state of kind data supplies figures; under any other kind the card has no rows and no
    // position chips.
    const PlayerPeerBenchmark* benchmark = state.kind() == AsyncValue<PlayerPeerBenchmark>::Kind::data ? state.valueOrNull() : nullptr;

    title_->setText(QStringLiteral("VS ") + category + (benchmark ? benchmark->scope.titleSuffix() : QString()));
    if (benchmark && benchmark->comparison)
        subtitle_->setText(QString::number(benchmark->comparison->playerCount) + QStringLiteral(" players at this level · ") +
                           QString::number(ui.year));
    else if (state.isLoading())
        subtitle_->setText(QString::number(ui.year));
    else
        subtitle_->setText(QStringLiteral("No ") + category + QStringLiteral(" sessions this year yet"));

    // The chips and rows are built anew; the old ones go once this turn is over (a chip's own
    // tap may have started it).
    if (body_) {
        // Hidden at once, since the deletion comes later and the old body would otherwise take up
        // room beside the new one.
        body_->hide();
        body_->deleteLater();
    }
    // These lists point into the old body, so they are emptied before chip() could hand out a
    // widget that is due for deletion.
    categoryChips_.clear();
    positionChips_.clear();
    rows_.clear();
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("comparisonBody"));
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(10);
    ProviderContainer* c = &container_;
    const QString id = playerId_;

    const QStringList categories = _orderedCategories(category, benchmark ? benchmark->categoriesPlayed : std::vector<QString>{});
    // The current category is always in the list, so a single entry offers no choice and gets no
    // chips. That is also the case while no benchmark is there.
    if (categories.size() >= 2) {
        QList<QWidget*> chips;
        for (const QString& code : categories) {
            auto* chip = new KvFilterChip(code.toUpper(), std::nullopt, code == category);
            chip->setAccessibleName(code.toUpper());
            connect(chip, &KvFilterChip::tapped, this, [c, id, code] { c->notifier(playerBenchmarkUiProvider(id)).setCategory(code); });
            categoryChips_ << chip;
            chips << chip;
        }
        v->addWidget(new KvChipRow(chips, {}, body_));
    }
    if (benchmark && !benchmark->positionsPlayed.empty()) {
        QList<QWidget*> chips;
        // ALL stands for no position filter: it is selected when the filter is nullopt, and its
        // tap sets nullopt again.
        auto* all = new KvFilterChip(QStringLiteral("ALL"), std::nullopt, !ui.positionFilter);
        all->setAccessibleName(QStringLiteral("ALL"));
        connect(all, &KvFilterChip::tapped, this, [c, id] { c->notifier(playerBenchmarkUiProvider(id)).setPositionFilter(std::nullopt); });
        positionChips_ << all;
        chips << all;
        for (const QString& position : benchmark->positionsPlayed) {
            auto* chip = new KvFilterChip(position.toUpper(), std::nullopt, ui.positionFilter == position);
            chip->setAccessibleName(position.toUpper());
            connect(chip, &KvFilterChip::tapped, this,
                    [c, id, position] { c->notifier(playerBenchmarkUiProvider(id)).setPositionFilter(position); });
            positionChips_ << chip;
            chips << chip;
        }
        v->addWidget(new KvChipRow(chips, {}, body_));
    }
    if (benchmark && benchmark->comparison) {
        // The units are fixed into each row here; the listeners on both unit providers bring a
        // rebuild when they change.
        const MetricUnits units{container_.read(distanceUnitProvider), container_.read(speedUnitProvider)};
        for (const MetricComparison& row : benchmark->comparison->rows) {
            std::optional<AgeBenchmarkOverlay> overlay;
            // The overlay is found by metric key, and the first match wins. A row without one
            // simply has no benchmark line.
            if (const std::optional<QString> key = benchmarkMetricKeyFor(row.label))
                for (const AgeBenchmarkOverlay& o : benchmark->overlays)
                    if (o.metricKey == *key) {
                        overlay = o;
                        break;
                    }
            auto* view = new ComparisonRowView(row, overlay, body_, units);
            rows_ << view;
            v->addWidget(view);
        }
    }
    layout_->addWidget(body_);
    body_->setVisible(!categoryChips_.isEmpty() || !positionChips_.isEmpty() || !rows_.isEmpty());
    // Showing a widget without a parent would open it as a window of its own, so event() does it
    // once the card is placed.
    if (parentWidget()) setVisible(true);
    updateGeometry();
}

// A card built before it was placed (warm holders: nothing refreshes it later) shows once placed.
bool PlayerComparisonCard::event(QEvent* e) {
    // Qt hides a widget when its parent changes, so a card with something to show has to be made
    // visible again here.
    if (e->type() == QEvent::ParentChange && shown_ && parentWidget()) setVisible(true);
    return KvWidget::event(e);
}

void PlayerComparisonCard::paintBody(QPainter& p, const KvTokens& t) {
    // The half-pixel inset keeps the outline inside the widget and its edges on pixel centres.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
}

} // namespace kv
