/*
 * Reads a user's settings from the local store, using defaults where a value is missing or does
 * not parse, and reads and replaces preferred sports over GraphQL. Coach preferences are one JSON
 * text per user, kept in cache_ after the first load. Notification settings are separate texts,
 * read from the store at each call and interpreted by flag and time. The sports calls report a
 * failed request by throwing instead of falling back.
 */
#include "app/services/preferences_service.h"

#include "app/services/service_support.h"
#include "platform/storage/preferences_store.h"

namespace kv {

namespace {

// One selection for both operations, because UserPreferredSportModel::fromMap reads the rows of
// either. The compiler joins it with the neighbouring string literals.
#define KV_PREFERRED_FIELDS "id user_id sport_value created_at sports_enum { value title }"
const char* const kPrefSportsGet =
    "query GetUserPreferredSports($user_id: uuid!) { user_preferred_sports(where: {user_id: {_eq: $user_id}},"
    " order_by: {created_at: asc}) { " KV_PREFERRED_FIELDS " } }";
// The delete has to stand before the insert: mutation fields run in order, so the other way round
// the new rows would be deleted too.
const char* const kPrefSportsReplace =
    "mutation ReplaceUserPreferredSports($user_id: uuid!, $objects: [user_preferred_sports_insert_input!]!) {"
    " delete_user_preferred_sports(where: {user_id: {_eq: $user_id}}) { affected_rows }"
    " insert_user_preferred_sports(objects: $objects) { affected_rows returning { " KV_PREFERRED_FIELDS " } } }";
#undef KV_PREFERRED_FIELDS

// A null store means the shared one from svc::preferences(), so store_ can be used without a check
// when that one exists.
std::shared_ptr<PreferencesStore> prefsStoreOr(std::shared_ptr<PreferencesStore> s) { return s ? s : svc::preferences(); }

} // namespace

PreferencesService::PreferencesService(std::shared_ptr<PreferencesStore> store) : store_(prefsStoreOr(std::move(store))) {}

// cache_ is used again after the await, so the service must outlive the returned task.
QCoro::Task<CoachPreferences> PreferencesService::getPreferences(QString userId) {
    if (auto it = cache_.find(userId); it != cache_.end()) co_return it->second;
    std::optional<QString> text = co_await store_->getString(keyFor(userId));
    std::optional<CoachPreferences> prefs;
    if (text) {
        try {
            // If this throws, prefs stays empty and the defaults below apply. The store read is
            // outside the try, so its own failure reaches the caller.
            prefs = CoachPreferences::fromJsonString(*text);
        } catch (const std::exception& e) {
            svc::log(QString::fromUtf8("Stored coach preferences are unreadable; using the defaults: ") + svc::errorText(e));
        }
    }
    if (!prefs) prefs = CoachPreferences::defaults(userId);
    // Defaults are cached as well, so a text stored later is not picked up by this instance.
    // emplace keeps an existing entry if two loads for the same user overlap.
    cache_.emplace(userId, *prefs);
    co_return *prefs;
}

NotificationPreferencesService::NotificationPreferencesService(std::shared_ptr<PreferencesStore> store)
    : store_(prefsStoreOr(std::move(store))) {}

QCoro::Task<bool> NotificationPreferencesService::flag(QString key, bool fallback) {
    std::optional<QString> v = co_await store_->getString(key);
    // An absent value equals none of these texts and ends at the fallback, as does any other
    // spelling, such as "TRUE".
    if (v == QLatin1String("true") || v == QLatin1String("1")) co_return true;
    if (v == QLatin1String("false") || v == QLatin1String("0")) co_return false;
    co_return fallback;
}

QCoro::Task<TimeOfDay> NotificationPreferencesService::time(QString key, int fallbackMinutes) {
    std::optional<QString> v = co_await store_->getString(key);
    bool ok = false;
    int minutes = v ? v->toInt(&ok) : 0;
    // Valid values are minutes since midnight, 0 to 1439. Absent text, text that is no number such
    // as "22:00", and 1440 all give the fallback.
    if (!ok || minutes < 0 || minutes >= 24 * 60) minutes = fallbackMinutes;
    // For example, 1320 gives 22:00 and 435 gives 7:15.
    co_return TimeOfDay{minutes / 60, minutes % 60};
}

// These keys hold no user id, unlike PreferencesService::keyFor, so the settings belong to the
// store and not to one user.
QCoro::Task<bool> NotificationPreferencesService::getQuietHoursEnabled() { co_return co_await flag(QStringLiteral("notif_quiet_hours_enabled"), false); }
// The defaults are 1320 (22:00) and, for the end, 420 (7:00), so the start can be later than the
// end: the quiet time then runs past midnight.
QCoro::Task<TimeOfDay> NotificationPreferencesService::getQuietHoursStart() { co_return co_await time(QStringLiteral("notif_quiet_hours_start"), 1320); }
QCoro::Task<TimeOfDay> NotificationPreferencesService::getQuietHoursEnd() { co_return co_await time(QStringLiteral("notif_quiet_hours_end"), 420); }
QCoro::Task<bool> NotificationPreferencesService::getSessionUpdatesEnabled() { co_return co_await flag(QStringLiteral("notif_channel_session_updates"), true); }
QCoro::Task<bool> NotificationPreferencesService::getTeamAlertsEnabled() { co_return co_await flag(QStringLiteral("notif_channel_team_alerts"), true); }
QCoro::Task<bool> NotificationPreferencesService::getSystemMessagesEnabled() { co_return co_await flag(QStringLiteral("notif_channel_system_messages"), true); }

QCoro::Task<std::vector<UserPreferredSportModel>> PreferredSportsService::getPreferredSports(QString userId) {
    Json vars = {{"user_id", userId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kPrefSportsGet), std::move(vars));
    svc::throwOnError(r, QString::fromUtf8("Error fetching preferred sports: "));
    // No data at all is a failure and must not be shown as a user without preferred sports.
    if (r.data.is_null()) throw ServiceException(QString::fromUtf8("GetUserPreferredSports returned no data"));
    co_return svc::convertRows<UserPreferredSportModel>(r.data, "user_preferred_sports", "[PreferredSportsService]", &UserPreferredSportModel::fromMap);
}

QCoro::Task<std::vector<UserPreferredSportModel>> PreferredSportsService::replacePreferredSports(QStringList sportValues,
                                                                                                QString userId) {
    // Starts as an array, not as a null Json: with no sports selected the variable must still be
    // sent as [], since its type does not allow null. That call only deletes, which clears the
    // user's choice.
    Json objects = Json::array();
    for (const QString& v : sportValues) objects.push_back({{"user_id", userId.toStdString()}, {"sport_value", v.toStdString()}});
    Json vars = {{"user_id", userId.toStdString()}, {"objects", std::move(objects)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kPrefSportsReplace), std::move(vars), std::nullopt);
    svc::throwOnError(r, QString::fromUtf8("Error replacing preferred sports: "));
    std::vector<UserPreferredSportModel> out;
    // The request has succeeded by now, so an answer without the returning list gives an empty
    // result instead of an error.
    if (const Json* ins = svc::field(r.data, "insert_user_preferred_sports"); ins && ins->is_object())
        if (auto it = ins->find("returning"); it != ins->end() && it->is_array())
            for (const Json& row : *it) out.push_back(UserPreferredSportModel::fromMap(row));
    co_return out;
}

} // namespace kv
