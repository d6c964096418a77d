#pragma once

#include "app/components/kv_dialog.h"

#include <QCoroTask>
#include <QString>

namespace kv {

// Stands in for the add-players sheet until it exists: shown for a session, it says that adding
// players is not available yet and closes.
class AddPlayersSheetStandIn : public KvDialog {
    Q_OBJECT
public:
    explicit AddPlayersSheetStandIn(QString sessionId, QWidget* parent = nullptr);
    QString sessionId() const { return sessionId_; }
    // Opens it over context; completes when it closes.
    static QCoro::Task<void> show(const QWidget* context, QString sessionId);

private:
    QString sessionId_;
};

} // namespace kv
