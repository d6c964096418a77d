/*
 * Ranks the period's players by a chosen metric and shows them as a list of painted rows under a
 * row of metric chips. A chip tap or a change of display unit rebuilds the rows, which hold
 * finished texts and a bar fraction, and then passes matching accessible texts to the list. The
 * list knows its rows by number alone, so painting and activation look the player up in the rows
 * kept here. With no players a framed message replaces chips and list.
 */
#include "app/components/kv_filter_chip.h"
#include "app/pages/teams/widgets/analytics/team_player_table.h"

#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/providers/display_preferences.h"
#include "app/utils/metric_display.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

double playerSortValue(const TeamPlayerAggregate& p, TeamPlayerTable::SortMetric m) {
    switch (m) {
    // A missing figure sorts as 0, level with a real zero, though the row's text shows a dash for
    // it.
    case TeamPlayerTable::SortMetric::load: return p.avgLoad.value_or(0);
    case TeamPlayerTable::SortMetric::distance: return p.totalDistance.value_or(0);
    case TeamPlayerTable::SortMetric::speed: return p.topSpeed.value_or(0);
    case TeamPlayerTable::SortMetric::sessions: return p.sessionCount;
    }
    return 0;
}

} // namespace

TeamPlayerTable::TeamPlayerTable(ProviderContainer& container, std::vector<TeamPlayerAggregate> players,
                                 QWidget* parent)
    : KvWidget(parent), container_(container), players_(std::move(players)) {
    setObjectName(QStringLiteral("TeamPlayerTable"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    if (players_.empty()) {
        v->addWidget(analyticsFramedText(QStringLiteral("No player data in this period"), this));
        // Leaves before the unit subscriptions are made, so no unit change can call refresh(),
        // which needs the list.
        return;
    }
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (SortMetric m : {SortMetric::load, SortMetric::distance, SortMetric::speed, SortMetric::sessions}) {
        auto* chip = new KvFilterChip(label(m), std::nullopt, m == metric_, this);
        connect(chip, &KvFilterChip::tapped, this, [this, m] { setMetric(m); });
        // The metric's enum value is its slot, and setMetric() compares against the same number
        // when it marks the selected chip.
        chips_[int(m)] = chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    v->addLayout(chipRow);
    AnalyticsRowList::Paint paint = [this](QPainter& p, const QRectF& box, const KvTokens& t, double scale, int row, bool hovered,
                                          bool focused) {
        // The row number comes from the list's model, so rows_ must hold at least as many entries
        // as the model; at() throws otherwise.
        const Row& r = rows_.at(std::size_t(row));
        paintTeamPlayerRow(p, box, t, scale, {r.rank, r.name, r.value, r.fraction, r.secondary}, hovered, focused);
    };
    list_ = new AnalyticsRowList(62, std::move(paint), [this](int row) {
        // Sends the player's id instead of the row number, because the row changes with the
        // metric.
        if (row >= 0 && row < int(rows_.size())) emit playerTapped(rows_[std::size_t(row)].playerId);
    }, this);
    list_->setObjectName(QStringLiteral("teamPlayerList"));
    v->addWidget(list_);
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    refresh();
}

TeamPlayerTable::~TeamPlayerTable() {
    // The unit callbacks capture this and must not outlive the table.
    for (auto& w : watches_) w.close();
}

QString TeamPlayerTable::label(SortMetric m) {
    switch (m) {
    case SortMetric::load: return teamAvgLoadName();
    case SortMetric::distance: return QStringLiteral("DISTANCE");
    case SortMetric::speed: return QStringLiteral("TOP SPEED");
    case SortMetric::sessions: return QStringLiteral("SESSIONS");
    }
    return {};
}

void TeamPlayerTable::setMetric(SortMetric m) {
    metric_ = m;
    for (int i = 0; i < 4; ++i)
        if (chips_[i]) chips_[i]->setSelected(i == int(m));
    refresh();
}

std::vector<TeamPlayerTable::Row> TeamPlayerTable::rowsFor(const std::vector<TeamPlayerAggregate>& players, SortMetric m, DistanceUnit d,
                                                           SpeedUnit s) {
    // Sorts pointers to avoid copying the players; they stay valid because the vector isn't
    // changed during this call.
    std::vector<const TeamPlayerAggregate*> order;
    for (const TeamPlayerAggregate& p : players) order.push_back(&p);
    // Highest first; players with equal values keep their incoming order.
    std::stable_sort(order.begin(), order.end(), [m](const auto* a, const auto* b) { return playerSortValue(*a, m) > playerSortValue(*b, m); });
    // After the sort the first player has the highest value, which is the full length for the bar
    // fractions.
    const double leader = order.empty() ? 0 : playerSortValue(*order.front(), m);
    std::vector<Row> out;
    int rank = 0;
    for (const TeamPlayerAggregate* p : order) {
        QString value;
        switch (m) {
        case SortMetric::load: value = teamLoadText(p->avgLoad); break;
        case SortMetric::distance: value = teamDistanceText(d, p->totalDistance); break;
        case SortMetric::speed: value = teamSpeedText(s, p->topSpeed); break;
        case SortMetric::sessions: value = QString::number(p->sessionCount); break;
        }
        // This line is the same under every metric, so the other figures stay visible whichever
        // one ranks the list.
        const QString secondary = QString::number(p->sessionCount) + QStringLiteral(" sessions · ") + teamAvgLoadName().toLower() + QLatin1Char(' ') +
                                  teamLoadText(p->avgLoad) +
                                  QStringLiteral(" · dist ") + teamDistanceText(d, p->avgDistance) + QStringLiteral(" · top ") +
                                  teamSpeedText(s, p->topSpeed);
        // Ranks count positions, so two tied players get 1 and 2. The fraction is the share of the
        // leader's value: 400 against 500 gives 0.8. If the leader has 0, every fraction is 0,
        // which avoids dividing by zero.
        out.push_back({p->playerId, ++rank, p->name, value, leader > 0 ? playerSortValue(*p, m) / leader : 0, secondary});
    }
    return out;
}

void TeamPlayerTable::refresh() {
    // The rows are replaced before the model is reset, so a repaint finds the new data for each
    // row number.
    rows_ = rowsFor(players_, metric_, container_.read(distanceUnitProvider), container_.read(speedUnitProvider));
    QStringList texts;
    for (const Row& r : rows_) texts << QString::number(r.rank) + QLatin1Char(' ') + r.name + QLatin1Char(' ') + r.value;
    list_->rows()->setRows(texts);
    // Comes last because the height is taken from the model's new row count.
    list_->fit();
}

} // namespace kv
