#pragma once

#include <QCoroTask>
#include <QString>

namespace kv {

// Starts a task nobody awaits. An exception it throws is logged with the name, never dropped.
void spawn(QCoro::Task<void> task, const char* name);

} // namespace kv
