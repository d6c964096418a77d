#pragma once

// The user's own choices: coach alert preferences and notification settings (local store), and
// preferred sports (backend).

#include "app/models/coach_preferences.h"
#include "app/models/sport_option_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace kv {

class PreferencesStore;

class PreferencesService {
public:
    explicit PreferencesService(std::shared_ptr<PreferencesStore> store = nullptr);
    // Stored preferences, the defaults when absent or unreadable; cached per user.
    QCoro::Task<CoachPreferences> getPreferences(QString userId);
    static QString keyFor(const QString& userId) { return QStringLiteral("coach_preferences_") + userId; }

private:
    std::shared_ptr<PreferencesStore> store_;
    std::map<QString, CoachPreferences> cache_;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    bool operator==(const TimeOfDay&) const = default;
};

class NotificationPreferencesService {
public:
    explicit NotificationPreferencesService(std::shared_ptr<PreferencesStore> store = nullptr);
    QCoro::Task<bool> getQuietHoursEnabled();
    QCoro::Task<TimeOfDay> getQuietHoursStart();
    QCoro::Task<TimeOfDay> getQuietHoursEnd();
    QCoro::Task<bool> getSessionUpdatesEnabled();
    QCoro::Task<bool> getTeamAlertsEnabled();
    QCoro::Task<bool> getSystemMessagesEnabled();

private:
    QCoro::Task<bool> flag(QString key, bool fallback);
    QCoro::Task<TimeOfDay> time(QString key, int fallbackMinutes);
    std::shared_ptr<PreferencesStore> store_;
};

class PreferredSportsService {
public:
    explicit PreferredSportsService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<UserPreferredSportModel>> getPreferredSports(QString userId);
    // One request: the user's sports are deleted and the given ones inserted, or nothing changes.
    QCoro::Task<std::vector<UserPreferredSportModel>> replacePreferredSports(QStringList sportValues, QString userId);

private:
    ClientSource client_;
};

} // namespace kv
