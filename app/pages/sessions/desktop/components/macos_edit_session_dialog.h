#pragma once

#include <QCoroTask>

class QWidget;

namespace kv {

class SessionModel;

// The dialog that edits a session's details; completes when it closes.
struct MacOSEditSessionDialog {
    static QCoro::Task<void> show(const QWidget* context, const SessionModel& session);
};

} // namespace kv
