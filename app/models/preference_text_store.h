#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace kv {

// The local preferences as text values under keys. The desktop store (QSettings) comes from the
// storage layer; records that keep a setting take one of these.
class PreferenceTextStore {
public:
    virtual ~PreferenceTextStore() = default;
    virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    virtual QCoro::Task<void> setString(QString key, QString value) = 0;
};

// Keeps values in memory; for tests and as a stand-in.
class InMemoryPreferenceTextStore final : public PreferenceTextStore {
public:
    QCoro::Task<std::optional<QString>> getString(QString key) override {
        auto it = values_.constFind(key);
        if (it == values_.constEnd()) co_return std::nullopt;
        co_return *it;
    }
    QCoro::Task<void> setString(QString key, QString value) override {
        values_.insert(key, value);
        co_return;
    }
    QHash<QString, QString>& values() { return values_; }

private:
    QHash<QString, QString> values_;
};

} // namespace kv
