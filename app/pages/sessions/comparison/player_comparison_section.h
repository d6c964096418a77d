#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_comparison.h"
#include "app/models/session_metrics_aggregate.h"
#include "platform/state/async_value.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class ComparisonGridTable;
class KvButton;
class KvFilterChip;

// What the player comparison is built from.
struct PlayerComparisonInputs {
    AsyncValue<SessionComparisonSummary> summary = AsyncValue<SessionComparisonSummary>::loading();
    std::vector<SessionMetricsAggregate> aggregates; // compared, oldest first
    ComparePlayerScope scope = ComparePlayerScope::players;
    std::vector<QString> pickedPlayers;
    std::vector<QString> pickedPositions;
    SpeedUnit speed = SpeedUnit::kmh;
    DistanceUnit distance = DistanceUnit::kilometers;
    bool savedSelection = false;
    QSet<QString> visibleKeys;
};

// The metric keys of the player comparison and the one selected (the chosen key while it is offered).
QStringList playerComparisonKeysFor(const PlayerComparisonInputs& in);
QString selectedPlayerComparisonKey(const QStringList& keys, const std::optional<QString>& chosen);

// "Player comparison": one metric at a time for every shown player, a column per session, "DNP"
// where the player did not play and the change of the newest session.
class PlayerComparisonSection : public KvWidget {
    Q_OBJECT
public:
    PlayerComparisonSection(const PlayerComparisonInputs& in, std::optional<QString> chosenKey, std::function<void(QString)> onChooseKey,
                            std::function<void()> onChoosePlayers, QWidget* parent = nullptr);
    QString selectedKey() const { return selectedKey_; }
    QStringList metricKeys() const { return keys_; }
    // The body's message ("No player data", …), or empty when the table shows.
    QString message() const { return message_; }
    // "Showing 2 of 8 players. Team metrics stay full-session.", or empty.
    QString notice() const { return notice_; }
    ComparisonGridTable* table() const { return table_; }
    KvFilterChip* metricChip(const QString& key) const;
    // "Choose players…" or "Players (n)"; nullptr in the positions scope.
    KvButton* playersButton() const { return playersButton_; }
    QWidget* trailing() const { return trailing_; }

private:
    QStringList keys_;
    QString selectedKey_, message_, notice_;
    ComparisonGridTable* table_ = nullptr;
    KvButton* playersButton_ = nullptr;
    QWidget* trailing_ = nullptr;
};

} // namespace kv
