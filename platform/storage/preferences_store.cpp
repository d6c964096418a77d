/*
 * Two string stores with the same coroutine methods, one on QSettings and one in memory whose
 * reads can be held back. The QSettings methods never suspend, so their work is done when the call
 * returns.
 */
#include "platform/storage/preferences_store.h"

#include <QCoroTimer>
#include <QSettings>
#include <chrono>

namespace kv {

QSettingsPreferencesStore::QSettingsPreferencesStore() : settings_(std::make_unique<QSettings>()) {}
QSettingsPreferencesStore::QSettingsPreferencesStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}
QSettingsPreferencesStore::~QSettingsPreferencesStore() = default;

QCoro::Task<std::optional<QString>> QSettingsPreferencesStore::getString(QString key) {
    QVariant v = settings_->value(key);
    // A missing key yields an invalid QVariant, which is reported as no value rather than as an
    // empty string.
    if (!v.isValid() || v.isNull()) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<void> QSettingsPreferencesStore::setString(QString key, QString value) {
    settings_->setValue(key, value);
    // Writes the change out now instead of leaving it to QSettings' own delayed write.
    settings_->sync();
    co_return;
}

QCoro::Task<void> QSettingsPreferencesStore::remove(QString key) {
    settings_->remove(key);
    settings_->sync();
    co_return;
}

QCoro::Task<std::optional<QString>> InMemoryPreferencesStore::getString(QString key) {
    // Counts reads that have started but not finished, including those being held.
    ++pendingReads;
    auto* self = this;
    while (self->holdReads_) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    --self->pendingReads;
    // Looked up only after the hold ends, so a value set meanwhile is returned. The store must
    // outlive the wait.
    auto it = self->values.find(key);
    if (it == self->values.end()) co_return std::nullopt;
    // A copy: QCoro moves from an lvalue given to co_return, which would empty the stored value.
    std::optional<QString> value = it->second;
    co_return value;
}

QCoro::Task<void> InMemoryPreferencesStore::setString(QString key, QString value) {
    values[key] = value;
    co_return;
}

QCoro::Task<void> InMemoryPreferencesStore::remove(QString key) {
    values.erase(key);
    co_return;
}

} // namespace kv
