#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kv {

// A small map from text keys to values that iterates in insertion order.
template <typename V>
class KeyedList {
public:
    using Entry = std::pair<QString, V>;

    KeyedList() = default;
    KeyedList(std::initializer_list<Entry> entries) : entries_(entries) {}

    // Adds the entry, or replaces the value of an existing key in place.
    void insert(const QString& key, V value) {
        for (auto& e : entries_) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(key, std::move(value));
    }
    const V* find(const QString& key) const {
        for (const auto& e : entries_) {
            if (e.first == key) return &e.second;
        }
        return nullptr;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    QStringList keys() const {
        QStringList out;
        for (const auto& e : entries_) out << e.first;
        return out;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

} // namespace kv
