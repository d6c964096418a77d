#pragma once

#include "app/components/kv_dialog.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

// Stands in for the sheet that links a team to a session until that sheet exists: it takes the
// sheet's inputs (session, sport, teams already linked, what to run after an assignment), says
// that assigning is not available yet, and closes.
class AssignTeamSheetStandIn : public KvDialog {
    Q_OBJECT
public:
    AssignTeamSheetStandIn(QString sessionId, std::optional<QString> sport, QStringList linkedTeamIds, std::function<void()> onAssigned,
                           QWidget* parent = nullptr);
    QString sessionId() const { return sessionId_; }
    std::optional<QString> sport() const { return sport_; }
    QStringList linkedTeamIds() const { return linkedTeamIds_; }

private:
    QString sessionId_;
    std::optional<QString> sport_;
    QStringList linkedTeamIds_;
    std::function<void()> onAssigned_;
};

} // namespace kv
