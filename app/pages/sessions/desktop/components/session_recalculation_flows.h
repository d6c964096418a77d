#pragma once
// The session toolbar's flows that recompute stored rows or prepare the segmentation of all
// players: power plays and impacts from the chart cache, every synced player's full-session row
// from its raw recording with new thresholds, and the segment editor opened for a reference
// player. Each takes the screen it reports on; after every wait it stops quietly once that
// screen is gone or hidden.

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kv {

class OverlayRoute;

namespace SessionRecalculationFlows {

// Player id to display name over the session's players (a usable name only).
std::map<QString, QString> playerNames(const SessionModel& session);
// The player's segments (segmentsOfPlayer: his own, else the session-wide ones); none without a
// segment list.
std::optional<std::vector<SegmentModel>> segmentsForPlayer(const SessionModel& session, const QString& playerId);
// The weight of the first session player with this id.
std::optional<double> playerWeight(const SessionModel& session, const QString& playerId);
// "Recalculated metrics for 3 players" ("1 player" without the s).
QString recalculatedText(int count);
// The rows left as they were for want of their raw recording, named (three at most, then how
// many more), after the count of those recalculated when there are any.
QString keptUnchangedText(int recalculated, const QStringList& unchanged);

// The modal progress dialog (no click outside closes it): a spinner and a text, or a spinner
// alone when the text is empty. Close it with route->closeWith().
OverlayRoute* showProgress(const QWidget* screen, const QString& text, bool smallSpinner = false);

// Power plays and impacts of the session's rows recounted from their cached points.
QCoro::Task<void> recalculateMetrics(QPointer<QWidget> screen, ProviderContainer* container, QString sessionId);
// Every kept row recomputed from its raw recording with the saved thresholds, one player after
// another; a row without one keeps what it has, and the coach is told which (or that there is none).
QCoro::Task<void> recalculateSessionData(QPointer<QWidget> screen, ProviderContainer* container, SessionModel session,
                                         QString sessionId, MetricThresholds thresholds);
// Picks the reference player (asks when several are synced), loads the points and opens the
// segment editor for all players.
QCoro::Task<void> segmentAllPlayers(QPointer<QWidget> screen, ProviderContainer* container, SessionModel session,
                                    QString sessionId, KvNavigator& navigation);

} // namespace SessionRecalculationFlows

} // namespace kv
