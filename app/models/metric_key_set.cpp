/*
 * Adds keys in first-seen order; a repeat is skipped and keeps its original place.
 */
#include "app/models/metric_key_set.h"


namespace kv {

MetricKeySet::MetricKeySet(const QStringList& keys) {
    for (const QString& k : keys) add(k);
}

void MetricKeySet::add(const QString& key) {
    if (!keys_.contains(key)) keys_.push_back(key);
}

} // namespace kv
