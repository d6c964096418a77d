#pragma once

#include "app/config/keyed_list.h"
#include "app/config/metric_profile.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace kv {

// Senior threshold presets of the sport profiles.
const MetricThresholds& rugbySeniorThresholds();
const MetricThresholds& netballSeniorThresholds();
const MetricThresholds& soccerSeniorThresholds();
const MetricThresholds& hockeySeniorThresholds();
const MetricThresholds& cricketSeniorThresholds();

// Default visible columns of the sport profiles (catalogue columns, display order).
const MetricColumns& rugbyColumns();
const MetricColumns& netballColumns();
const MetricColumns& soccerColumns();
const MetricColumns& hockeyColumns();
const MetricColumns& cricketColumns();

// The catalogue columns of the keys, in order; every key must be in the catalogue.
MetricColumns _columns(const QStringList& keys);

// The profile of any sport without its own.
const MetricProfile& generalMetricProfile();
// rugby, netball, soccer, hockey, cricket.
const KeyedList<MetricProfile>& sportMetricProfiles();

// The columns to show: the profile's defaults unless the session or the user saved a
// selection, then the selected ones in the profile's catalogue order.
MetricColumns effectiveMetricColumns(const MetricProfile& profile, const QSet<QString>& selectedKeys,
                                     bool hasSessionSelection, bool hasUserPreferences);

// The sport keys whose profile shows the metric, in profile order.
QStringList sportsForMetricKey(const QString& key);

// The eight groups of the metric visibility list; "SPORT-SPECIFIC" keeps the keys that no
// sport shows or that a preferred sport shows (all of them without preferred sports).
KeyedList<QStringList> catalogGroupsForPreferredSports(const QSet<QString>& preferredSports);

} // namespace kv
