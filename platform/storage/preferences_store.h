#pragma once

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace kv {

// The local key-value preferences store (text values).
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    virtual QCoro::Task<void> setString(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// QSettings in the user's configuration folder (or a given file).
class QSettingsPreferencesStore final : public PreferencesStore {
public:
    QSettingsPreferencesStore();                       // organisation/application settings
    explicit QSettingsPreferencesStore(const QString& iniFile);
    ~QSettingsPreferencesStore() override;
    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    std::unique_ptr<QSettings> settings_;
};

// In memory, for tests. With `holdReads` set, reads wait until release() is called, so a test
// can act while a read is still outstanding.
class InMemoryPreferencesStore final : public PreferencesStore {
public:
    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    void holdReads(bool hold) { holdReads_ = hold; }
    void release() { holdReads_ = false; }
    std::map<QString, QString> values;
    int pendingReads = 0;

private:
    bool holdReads_ = false;
};

} // namespace kv
