#pragma once
// Stand-ins for the player performance views that the record page embeds, with the inputs the
// later views take. Each shows a few plain figures of what it is given; the performance page's
// own views replace them (and the peer-group holder) when they land.

#include "app/design_system/kv_widget.h"
#include "app/models/player_performance.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Stand-in of the player's current playing category: the player's own age group matched
// against the playing categories' codes and labels (ignoring case), or none. The later holder
// also looks at the age group of the player's team.
extern const FutureProviderFamily<std::optional<QString>, QString> playerCurrentPeerGroupProvider;

// A titled card of label and value rows, the shape every stand-in below takes.
class StandInFiguresCard : public KvWidget {
    Q_OBJECT
public:
    StandInFiguresCard(const QString& title, QWidget* parent = nullptr);
    void setRows(const std::vector<std::pair<QString, QString>>& rows);
    QString title() const { return title_; }
    QStringList rowTexts() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QWidget* rows_;
    std::vector<std::pair<QString, QString>> shown_;
};

// Stand-in of the peer benchmark card: the player's peer group.
class PlayerComparisonCard : public StandInFiguresCard {
    Q_OBJECT
public:
    PlayerComparisonCard(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    ~PlayerComparisonCard() override;

private:
    std::vector<ProviderSubscription> watches_;
};

// Stand-in of the trend chart: the changes of the later sessions against the earlier ones.
class PlayerPerformanceTrends : public StandInFiguresCard {
    Q_OBJECT
public:
    explicit PlayerPerformanceTrends(const PlayerPerformance& performance, QWidget* parent = nullptr);
};

// Stand-in of the personal-best cards, over the personal-best holder.
class PlayerPersonalBests : public StandInFiguresCard {
    Q_OBJECT
public:
    PlayerPersonalBests(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    ~PlayerPersonalBests() override;

private:
    std::vector<ProviderSubscription> watches_;
};

// Stand-in of the session list (named apart from the holder's history record of the same
// name): the distance of each session behind the summary.
class PlayerSessionHistoryList : public StandInFiguresCard {
    Q_OBJECT
public:
    PlayerSessionHistoryList(QString playerId, const PlayerPerformance& performance, QWidget* parent = nullptr);
};

} // namespace kv
