#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kv {

class SessionModel;

// The dialog that copies a session under a new name and date; completes when it closes.
struct MacOSDuplicateSessionDialog {
    static QCoro::Task<void> show(const QWidget* context, const SessionModel& session, const QString& sessionId);
};

} // namespace kv
