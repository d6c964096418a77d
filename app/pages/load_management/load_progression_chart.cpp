/*
 * Charts one player's acute and chronic load over a chosen number of days, with the latest values
 * and their change below. Control runs downwards: showRoster() reads the roster, settles the
 * player and builds the card, watchPoints() subscribes to that player and range, showPoints()
 * reads the result into points_, and drawChart() draws it. A new metric or distance unit redraws
 * from points_ without a new query. States of the roster replace the whole card, while states of
 * the points refill only content_ under the selectors. shown_ records the current state, and body_
 * is null whenever no card is up.
 */
#include "app/pages/load_management/load_progression_chart.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_line_chart.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/adaptive_window.h"
#include "app/pages/load_management/chart_sizing.h"
#include "app/pages/load_management/squad_panel_parts.h"
#include "app/pages/load_management/layout_reset.h"
#include "app/pages/load_management/load_trends_chart.h"
#include "app/providers/display_preferences.h"
#include "app/providers/players_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kv {

// Players without a session are passed over. The comparison is strict, so of two players with the
// same newest date the earlier in the list wins. The result is empty when nobody has a session,
// and also when the newest player has no id, so the caller needs a fallback.
std::optional<QString> LoadProgressionChart::initialPlayerIdOf(const std::vector<CoachPlayerListItem>& roster) {
    const CoachPlayerListItem* newest = nullptr;
    for (const CoachPlayerListItem& item : roster)
        if (item.lastSessionDate && (!newest || *item.lastSessionDate > *newest->lastSessionDate)) newest = &item;
    return newest ? newest->player.id : std::nullopt;
}

// Spreads at most five date labels over n points by rounding the step up. For n = 28 the step is
// ceil(5.6) = 6, giving 0, 6, 12, 18 and 24; for n = 7 it is 2, giving 0, 2, 4 and 6. The first
// point always has a label, the last one not necessarily.
std::vector<int> LoadProgressionChart::labelledIndices(int n) {
    std::vector<int> out;
    const int every = std::max(1, int(std::ceil(n / 5.0)));
    for (int i = 0; i < n; i += every) out.push_back(i);
    return out;
}

LoadProgressionChart::LoadProgressionChart(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("loadProgressionChart"));
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    // Becomes null when the widget is destroyed, so a provider callback that still arrives then
    // does nothing.
    const QPointer<LoadProgressionChart> self(this);
    rosterWatch_ = container_.listen(coachPlayersProvider, [self](const auto&) {
        if (self) self->showRoster();
    });
    // The unit only matters to a drawn chart. In the other states nothing is done, since
    // drawChart() reads the unit afresh when it next runs.
    unitWatch_ = container_.listen(distanceUnitProvider, [self](const auto&) {
        if (self && self->shown_ == Shown::chart) self->drawChart();
    });
    // Puts up the first state at once instead of waiting for the roster to change.
    showRoster();
}

LoadProgressionChart::~LoadProgressionChart() = default;

void LoadProgressionChart::showRoster() {
    const auto state = container_.read(coachPlayersProvider);
    // The loading box is for a roster that has no value yet. A reload over an existing value goes
    // on below, so the card does not vanish during each refresh.
    if (state.isLoading() && !state.hasValue()) {
        shown_ = Shown::loading;
        // The subscription to the points may still be alive here. With body_ null, showPoints()
        // returns at once and does not fill the content_ of a card that has been replaced.
        body_ = nullptr;
        squadReplace(host_, shownWidget_, squadLoadingBox(chart_sizing::chartPlaceholderHeight(this, 400), this));
        return;
    }
    if (state.hasError()) {
        shown_ = Shown::error;
        body_ = nullptr;
        squadReplace(host_, shownWidget_, squadStateBox(SquadIcons::error, QStringLiteral("Unable to load progression data"), {}, true, this));
        return;
    }
    const auto* roster = state.valueOrNull();
    if (!roster || roster->empty()) {
        shown_ = Shown::empty;
        body_ = nullptr;
        squadReplace(host_, shownWidget_,
                     squadStateBox(SquadIcons::chart, QStringLiteral("No Players Found"),
                                   QStringLiteral("Add players to your team to see load progression"), false, this));
        return;
    }
    // players_ and shown are filled side by side from the same filter. Without a filter everybody
    // is taken; with one, a player without an id can't match and is left out.
    players_.clear();
    std::vector<CoachPlayerListItem> shown;
    for (const CoachPlayerListItem& item : *roster)
        if (!shownIds_ || (item.player.id && shownIds_->contains(*item.player.id))) {
            players_.push_back(item.player);
            shown.push_back(item);
        }
    // The roster has players but the filter leaves none, hence a different text from the empty
    // team above. selectedId_ is not cleared, so a player who returns when the filter is widened
    // is still the selected one.
    if (players_.empty()) {
        shown_ = Shown::empty;
        body_ = nullptr;
        squadReplace(host_, shownWidget_,
                     squadStateBox(SquadIcons::chart, QStringLiteral("No Players Match"),
                                   QStringLiteral("No player matches the chosen team, range and risk level"), false, this));
        return;
    }
    // The initial player: the one with the newest session, else the first; kept while still there.
    bool keep = false;
    if (selectedId_)
        for (const PlayerModel& p : players_) keep = keep || p.id == selectedId_;
    if (!bodyMade_ || !keep) {
        const std::optional<QString> initial = initialPlayerIdOf(shown);
        // The first player is the fallback, replaced when the one with the newest session can be
        // found by id. The search uses the filtered list, so the default is never a player the
        // dropdown does not offer.
        selectedId_ = players_.front().id;
        if (initial)
            for (const PlayerModel& p : players_)
                if (p.id && p.id == initial) {
                    selectedId_ = p.id;
                    break;
                }
    }
    bodyMade_ = true;
    // The card has to exist before the points are watched, because showPoints() writes into
    // content_ and gives up without body_.
    buildBody();
    watchPoints();
}

// Builds a new card each time the roster or the filter changes. The controls take their start
// values from selectedId_, days_ and metric_, so the choices outlast the old card.
void LoadProgressionChart::buildBody() {
    auto* card = new SquadCard(this);
    card->setObjectName(QStringLiteral("progressionCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(12);
    QStringList names;
    // Stays unset if the selected player has no id, since such a player can't be told from another
    // one without an id.
    std::optional<int> index;
    for (int i = 0; i < int(players_.size()); ++i) {
        names << players_[size_t(i)].displayName();
        if (selectedId_ && players_[size_t(i)].id == selectedId_) index = i;
    }
    dropdown_ = new KvDropdownField(QString(), names, index, QStringLiteral("Select Player"), std::nullopt, card);
    dropdown_->setObjectName(QStringLiteral("progressionPlayer"));
    // The position in the dropdown is also the position in players_, as both come from the loop
    // above. Sorting or filtering one without the other would select the wrong player.
    connect(dropdown_, &KvDropdownField::changed, this, [this](int i) { selectPlayer(i); });
    v->addWidget(dropdown_);
    selectors_ = new QBoxLayout(QBoxLayout::LeftToRight);
    selectors_->setSpacing(12);
    // The keys are the day counts as text: days_ is turned into one to mark the segment, and the
    // handler below turns the key back with toInt().
    range_ = new BrutalistSegmented({{"7", "7d"}, {"14", "14d"}, {"28", "28d"}, {"90", "90d"}}, QString::number(days_), card);
    range_->setObjectName(QStringLiteral("progressionRange"));
    connect(range_, &BrutalistSegmented::changed, this, [this](const QString& v) { setRangeDays(v.toInt()); });
    metricSel_ = new BrutalistSegmented({{"HMLD", "HMLD"}, {"HIE", "HIE"}}, metric_, card);
    metricSel_->setObjectName(QStringLiteral("progressionMetric"));
    connect(metricSel_, &BrutalistSegmented::changed, this, [this](const QString& v) { setMetric(v); });
    selectors_->addWidget(range_, 1);
    selectors_->addWidget(metricSel_, 1);
    v->addLayout(selectors_);
    v->addWidget(new KvDivider(card));
    contentWidget_ = new QWidget(card);
    content_ = new QVBoxLayout(contentWidget_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(12);
    v->addWidget(contentWidget_);
    body_ = card;
    squadReplace(host_, shownWidget_, card);
    // A new row always starts side by side, and no resize has to follow, so the direction for the
    // current width is set here.
    layoutSelectors();
}

void LoadProgressionChart::selectPlayer(int index) {
    if (index < 0 || index >= int(players_.size())) return;
    selectedId_ = players_[size_t(index)].id;
    // Keeps the dropdown in step when the call comes from elsewhere than the dropdown itself.
    if (dropdown_) dropdown_->setValue(index);
    if (!selectedId_) selectedId_ = QString(); // a player without an id: no query
    watchPoints();
}

void LoadProgressionChart::setRangeDays(int days) {
    // The same range needs no new subscription. days_ is set before the segment below, so if that
    // reports the change back, the second call ends here.
    if (days == days_) return;
    days_ = days;
    if (range_) range_->setSelected(QString::number(days));
    watchPoints();
}

// Each point carries both HMLD and HIE values, so a switch needs no query. Outside the chart state
// only the choice is stored, and the next drawChart() uses it.
void LoadProgressionChart::setMetric(const QString& metric) {
    metric_ = metric;
    if (metricSel_) metricSel_->setSelected(metric);
    if (shown_ == Shown::chart) drawChart();
}

// No set means no filter, whereas an empty set matches nobody and leads to "No Players Match". An
// equal filter returns early, so the card is not rebuilt for nothing.
void LoadProgressionChart::setShownPlayers(std::optional<QSet<QString>> ids) {
    if (ids == shownIds_) return;
    shownIds_ = std::move(ids);
    showRoster();
}

void LoadProgressionChart::watchPoints() {
    // A new key's subscription replaces the old one: an earlier load's result reaches nobody.
    const QPointer<LoadProgressionChart> self(this);
    const LoadProgressionKey key{selectedId_.value_or(QString()), days_};
    pointsWatch_ = container_.listen(loadProgressionProvider(key), [self](const auto&) {
        if (self) self->showPoints();
    });
    // Shows the state the new key has now, which may already be loaded, without waiting for a
    // change.
    showPoints();
}

void LoadProgressionChart::showPoints() {
    if (!body_) return;
    // Made again from the current choice, so what is read always belongs to the player and range
    // the controls show.
    const LoadProgressionKey key{selectedId_.value_or(QString()), days_};
    const auto state = container_.read(loadProgressionProvider(key));
    dropLayoutItems(content_);
    // The old chart was one of the items just dropped, so the pointer must not be kept.
    chart_ = nullptr;
    stats_.clear();
    // Unlike the roster, the points show the loading box on every load, even if an earlier value
    // exists.
    if (state.isLoading()) {
        shown_ = Shown::bodyLoading;
        content_->addWidget(squadLoadingBox(chart_sizing::chartPlaceholderHeight(this, 500), contentWidget_));
        return;
    }
    const auto* points = state.valueOrNull();
    points_ = points ? *points : std::vector<LoadDataPoint>{};
    if (points_.empty()) {
        shown_ = Shown::noPoints;
        content_->addWidget(squadStateBox(SquadIcons::chart, QStringLiteral("No Load Data Available"),
                                          QStringLiteral("This player has no sessions yet. Choose another player, or sync a pod to a session."),
                                          false, contentWidget_));
        return;
    }
    shown_ = Shown::chart;
    drawChart();
}

// Needs at least one point, because the cards below use front() and back(). showPoints() checks
// this before it calls, and the other callers ask for Shown::chart, which is set only after that
// check.
void LoadProgressionChart::drawChart() {
    dropLayoutItems(content_);
    const bool hmld = metric_ == QLatin1String("HMLD");
    auto acute = [hmld](const LoadDataPoint& p) { return hmld ? p.acuteHmld : p.acuteHie; };
    auto chronic = [hmld](const LoadDataPoint& p) { return hmld ? p.chronicHmld : p.chronicHie; };
    const int n = int(points_.size());
    KvLineChartSpec spec;
    KvLineChartSeries a, c;
    a.color = KvColor::amber;
    c.color = KvColor::accent;
    a.width = c.width = 3;
    // The largest value of both series, so the two lines share one scale and neither is cut off.
    double top = 0;
    for (int i = 0; i < n; ++i) {
        a.points.emplace_back(i, acute(points_[size_t(i)]));
        c.points.emplace_back(i, chronic(points_[size_t(i)]));
        top = std::max({top, acute(points_[size_t(i)]), chronic(points_[size_t(i)])});
    }
    spec.series = {a, c};
    spec.minX = 0;
    spec.maxX = std::max(0, n - 1);
    // A single point gives a range from 0 to 0. The tiny width keeps the chart from dividing by
    // zero when it maps x to pixels.
    if (spec.maxX <= spec.minX) spec.maxX = spec.minX + 1e-9;
    spec.minY = 0;
    // A fifth of headroom above the highest value: a top of 500 gives 600 and steps of 120. If all
    // loads are 0 the axis runs to 100 in steps of 20.
    spec.maxY = top > 0 ? 1.2 * top : 100;
    spec.yInterval = spec.maxY / 5;
    // HMLD loads are distances, in the display unit; HIE loads are counts.
    const MetricColumnDef* hmldDef = &metricDef(QStringLiteral("hmld_distance_m"));
    const MetricUnits units{.distance = container_.read(distanceUnitProvider)};
    // The spec keeps this function after drawChart() has returned, so it captures by value. Only
    // the metric definition is held by pointer, and it has to outlive the chart.
    const auto loadText = [hmld, hmldDef, units](double v, bool withUnit) {
        // Axis figures for HIE are cut to whole numbers, while the tooltip rounds: with a maximum
        // of 20.4 the steps of 4.08 read 4, 8, 12, 16 and 20.
        if (!hmld) return withUnit ? toStringAsFixed(v, 0) : QString::number(int64_t(v));
        return withUnit ? metricText(*hmldDef, v, units, wholeMetres(*hmldDef)) : metricFigure(*hmldDef, v, units, wholeMetres(*hmldDef));
    };
    spec.yLabel = [loadText](double v) { return loadText(v, false); };
    spec.yTitle = hmld ? hmldDef->label + QStringLiteral(" (") + metricUnit(*hmldDef, units) + QLatin1Char(')') : QStringLiteral("HIE");
    spec.xTitle = QStringLiteral("Date");
    for (int i : labelledIndices(n)) spec.xLabels.emplace_back(i, formatDate(points_[size_t(i)].date, DateForm::shortWithoutYear));
    // The tooltip gets its own copy, because it is called later, when points_ may already hold
    // another player's data.
    const std::vector<LoadDataPoint> pts = points_;
    spec.tooltip = [pts, acute, chronic, loadText](int series, int i) {
        if (i < 0 || i >= int(pts.size())) return QString();
        // Series 0 is the acute one because of the order in which spec.series was filled; change
        // both together.
        const double v = series == 0 ? acute(pts[size_t(i)]) : chronic(pts[size_t(i)]);
        return (series == 0 ? QStringLiteral("Acute") : QStringLiteral("Chronic")) + QStringLiteral(": ") + loadText(v, true) +
               QLatin1Char('\n') + formatDate(pts[size_t(i)].date, DateForm::shortForm);
    };
    chart_ = new KvLineChart(contentWidget_);
    chart_->setObjectName(QStringLiteral("progressionLineChart"));
    chart_->setSpec(std::move(spec));
    // The card's side margins, 16 on each side, are taken off, with 200 as the least width. On a
    // tablet the height is half of that within limits: a width of 900 gives 434, 1000 would give
    // 484 and is held at 440, and 500 is raised to 300.
    const double w = std::max(200, width() - 32);
    chart_->setFixedHeight(int(isTabletWindow(this) ? std::clamp(0.5 * w, 300.0, 440.0) : chart_sizing::phoneChartHeight(this, w)));
    content_->addWidget(chart_);
    content_->addWidget(new KvDivider(contentWidget_));

    // The latest values and their change since the first point, named by the range it spans.
    auto change = [n](double first, double last) { return n >= 2 ? load_trends::changePercent(first, last) : 0.0; };
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // A switch of metric or unit comes here without passing showPoints(), so the old texts have to
    // be cleared here as well or they would pile up.
    stats_.clear();
    // Adds one card to the row and three entries to stats_: the label, the value and the change,
    // such as "up 20.0% over 28 days".
    auto card = [&](const QString& label, double latest, double pct, KvColor tone) {
        auto* box = new RtpTintBox(tone, KvColor::surface, contentWidget_);
        box->setObjectName(QStringLiteral("progressionStat"));
        box->setTintOpacity(0.10);
        box->setBorder(true);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(14, 10, 14, 10);
        v->setSpacing(4);
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}), KvColor::inkMuted, box);
        box->keepReadable(l, KvColor::inkMuted);
        v->addWidget(l);
        auto* line = new QHBoxLayout;
        const QString value = hmld ? loadText(latest, true) : QString::number(std::llround(latest));
        auto* val = new KvLabel(value, KvTheme::sansStyle({.fontSize = 20, .fontWeight = 700}), tone, box);
        box->keepReadable(val, tone);
        line->addWidget(val);
        line->addStretch(1);
        // No change counts as upwards, so 0.0% is green with the rising icon.
        const KvColor trend = pct >= 0 ? KvColor::green : KvColor::red;
        line->addWidget(new RtpIcon(pct >= 0 ? SquadIcons::trendUp : SquadIcons::trendDown, 16, trend, box));
        // The sign is dropped because the icon and colour carry the direction: -29.5 reads "29.5%
        // over 28 days". The days are the chosen range, not the number of points.
        const QString pctText = toStringAsFixed(std::abs(pct), 1) + QStringLiteral("% over ") + QString::number(days_) + QStringLiteral(" days");
        auto* p = new KvLabel(pctText, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), trend, box);
        box->keepReadable(p, trend);
        line->addWidget(p);
        v->addLayout(line);
        row->addWidget(box, 1);
        stats_ << label << value << (pct >= 0 ? QStringLiteral("up ") : QStringLiteral("down ")) + pctText;
    };
    // Relies on the points running from oldest to newest, as the chart also draws them from left
    // to right.
    const LoadDataPoint& first = points_.front();
    const LoadDataPoint& last = points_.back();
    card(QStringLiteral("Acute Load"), acute(last), change(acute(first), acute(last)), KvColor::amber);
    card(QStringLiteral("Chronic Load"), chronic(last), change(chronic(first), chronic(last)), KvColor::accent);
    content_->addLayout(row);
}

QStringList LoadProgressionChart::statTexts() const { return stats_; }

QStringList LoadProgressionChart::playerNames() const {
    QStringList out;
    // players_ keeps its last content when the roster turns out empty, so the state has to be
    // asked first or old names would be returned.
    if (shown_ == Shown::empty) return out;
    for (const PlayerModel& p : players_) out << p.displayName();
    return out;
}

void LoadProgressionChart::layoutSelectors() {
    // Until the first card is built there is no row to arrange, yet resize events can already
    // arrive.
    if (!selectors_) return;
    // At 479 the range and the metric stand one above the other, from 480 on side by side.
    stacked_ = width() < 480;
    selectors_->setDirection(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void LoadProgressionChart::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutSelectors();
}

} // namespace kv
