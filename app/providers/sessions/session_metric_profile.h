#pragma once

#include "app/config/metric_profile.h"
#include "app/services/metric_preferences_repository.h"
#include "platform/state/provider.h"

#include <QString>

namespace kv {

// The metric profile a session's tables use: its sport, its first team's age group and any
// team or session override; the general profile while the session loads or when it fails.
extern const ProviderFamily<MetricProfile, QString> sessionMetricProfileProvider;

// The metric keys a session's table shows with that profile and the stored choices; the
// session's column choice starts from these.
extern const ProviderFamily<MetricKeySet, QString> sessionShownMetricKeysProvider;

} // namespace kv
