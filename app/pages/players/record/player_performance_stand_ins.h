#pragma once
// The stand-in of the load panel that the record and performance pages embed, with the inputs
// the later view takes: a few plain figures of what it is given, until the load overview lands.

#include "app/design_system/kv_widget.h"
#include "app/models/player_performance.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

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

// Stand-in of the load panel: ACWR, acute and chronic load.
class PlayerLoadOverview : public StandInFiguresCard {
    Q_OBJECT
public:
    PlayerLoadOverview(QString playerId, const QString& playerName, const PlayerPerformance& performance, QWidget* parent = nullptr);
};

} // namespace kv
