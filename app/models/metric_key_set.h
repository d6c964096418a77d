#pragma once

// An ordered set of metric column keys.

#include <QString>
#include <QStringList>

namespace kv {

// An ordered set of metric column keys: insertion order, no duplicates.
class MetricKeySet {
public:
    MetricKeySet() = default;
    explicit MetricKeySet(const QStringList& keys);
    bool contains(const QString& key) const { return keys_.contains(key); }
    void add(const QString& key);
    void remove(const QString& key) { keys_.removeAll(key); }
    const QStringList& keys() const { return keys_; }
    bool empty() const { return keys_.isEmpty(); }
    int size() const { return int(keys_.size()); }
    bool operator==(const MetricKeySet&) const = default;

private:
    QStringList keys_;
};

} // namespace kv
