#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <vector>

namespace kv {

class ProviderContainer;

// One launch step and the call name its guard logs.
struct LaunchStep {
    QString callName;
    std::function<QCoro::Task<void>()> run;
};

// The steps in their order: cloud SDK core, connectivity, local notifications, background sync
// (the container's background sync service).
std::vector<LaunchStep> defaultLaunchSteps(ProviderContainer& container);

// Runs the steps one after the other, each in its own guard: a failure is logged as the call
// name, " failed: " and the error, and the next step runs. Never fails.
QCoro::Task<void> initializeLaunchServices(std::vector<LaunchStep> steps);
QCoro::Task<void> initializeLaunchServices(ProviderContainer& container);

} // namespace kv
