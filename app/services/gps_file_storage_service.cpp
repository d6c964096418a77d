/*
 * Keeps, per session, the path of the imported GPS file and a player list under two prefixed keys,
 * plus one list of recent session ids with the newest first. That list is the only index of the
 * stored sessions: clearAll finds the keys to delete through it, and an id pushed off its end
 * loses both its keys. Each change to the list reads it, edits it and writes it back with awaits
 * between, so changes to one store need to be awaited one after the other.
 */
#include "app/services/gps_file_storage_service.h"

#include "platform/base/json.h"
#include "platform/base/uuid.h"
#include "platform/storage/preferences_store.h"

#include <stdexcept>

namespace kv {

namespace {

// The recent list is stored as the JSON text of an array of ids; damaged text reads as empty.
QStringList gpsFileRecentFromText(const std::optional<QString>& text) {
    // Entries that are not strings are skipped while the rest are kept: ["a/b", 5] gives one id,
    // "a/b". Whether an id has UUID form is checked later, when keys are built.
    QStringList ids;
    if (!text || text->isEmpty()) return ids;
    // The last argument turns parse exceptions off; bad text gives a discarded value, which the
    // next line tests.
    const Json j = Json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_array()) return ids;
    for (const auto& v : j)
        if (v.is_string()) ids.append(toQString(v.get<std::string>()));
    return ids;
}

QString gpsFileRecentText(const QStringList& ids) {
    Json j = Json::array();
    for (const auto& id : ids) j.push_back(id.toStdString());
    return jsonText(j);
}

// Both keys of every id from position `from` on; ids that are not UUIDs never become keys.
std::vector<QString> gpsFileSessionKeys(const QStringList& ids, qsizetype from) {
    std::vector<QString> keys;
    // A start at or past the end gives no keys. With 21 ids and from = 20, only ids[20] is taken,
    // giving two keys.
    for (qsizetype i = from; i < ids.size(); ++i) {
        if (!isUuid(ids[i])) continue;
        keys.push_back(GPSFileStorageService::kFilePathPrefix + ids[i]);
        keys.push_back(GPSFileStorageService::kPlayersPrefix + ids[i]);
    }
    return keys;
}

// One write at a time, in order.
QCoro::Task<void> gpsFileRemoveAll(std::shared_ptr<PreferencesStore> store, std::vector<QString> keys) {
    // The keys come in by value so that they live in the coroutine's own frame and outlast each
    // suspension.
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        co_await store->remove(key);
    }
}

} // namespace

QCoro::Task<void> GPSFileStorageService::storeFilePath(std::shared_ptr<PreferencesStore> store, QString sessionId, QString filePath) {
    // Because this is a coroutine, the exception is kept in the task and raised where the caller
    // awaits it.
    if (!isUuid(sessionId)) throw std::invalid_argument("Invalid session id: " + sessionId.toStdString());
    // The path goes first: if this write throws, the recent list is left as it was.
    co_await store->setString(kFilePathPrefix + sessionId, filePath);
    co_await _addToRecentSessions(store, sessionId);
}

QCoro::Task<std::optional<QString>> GPSFileStorageService::getFilePath(std::shared_ptr<PreferencesStore> store, QString sessionId) {
    if (!isUuid(sessionId)) co_return std::nullopt;
    std::optional<QString> path = co_await store->getString(kFilePathPrefix + sessionId);
    co_return path;
}

QCoro::Task<std::vector<PlayerGPSFile>> GPSFileStorageService::getPlayersWithGPSFiles(std::shared_ptr<PreferencesStore> store,
                                                                                      QString sessionId) {
    if (!isUuid(sessionId)) co_return std::vector<PlayerGPSFile>{};
    const std::optional<QString> text = co_await store->getString(kPlayersPrefix + sessionId);
    std::vector<PlayerGPSFile> out;
    if (!text || text->isEmpty()) co_return out;
    const Json j = Json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_array()) co_return std::vector<PlayerGPSFile>{};
    try {
        for (const auto& e : j) {
            // The list is read as a whole or not at all: one bad entry discards the players
            // already gathered, just as the handlers below do.
            if (!e.is_object()) co_return std::vector<PlayerGPSFile>{};
            out.push_back(PlayerGPSFile::fromJson(e));
        }
    } catch (const RowFormatException&) {
        out.clear();
    } catch (const FormatException&) {
        out.clear();
    }
    co_return out;
}

QCoro::Task<QStringList> GPSFileStorageService::getRecentSessionIds(std::shared_ptr<PreferencesStore> store) {
    const std::optional<QString> text = co_await store->getString(kRecentKey);
    co_return gpsFileRecentFromText(text);
}

QCoro::Task<void> GPSFileStorageService::removeFilePath(std::shared_ptr<PreferencesStore> store, QString sessionId) {
    if (!isUuid(sessionId)) co_return;
    // Both keys are removed even when the id is not in the recent list, and the list is written
    // back in either case.
    co_await store->remove(kFilePathPrefix + sessionId);
    co_await store->remove(kPlayersPrefix + sessionId);
    co_await _removeFromRecentSessions(store, sessionId);
}

QCoro::Task<void> GPSFileStorageService::clearAll(std::shared_ptr<PreferencesStore> store) {
    const std::optional<QString> text = co_await store->getString(kRecentKey);
    std::vector<QString> keys = gpsFileSessionKeys(gpsFileRecentFromText(text), 0);
    // The list goes last, so a clear that fails part way still has its index and can be run again.
    keys.push_back(kRecentKey);
    co_await gpsFileRemoveAll(store, std::move(keys));
}

QCoro::Task<void> GPSFileStorageService::_addToRecentSessions(std::shared_ptr<PreferencesStore> store, QString sessionId) {
    const std::optional<QString> text = co_await store->getString(kRecentKey);
    QStringList ids = gpsFileRecentFromText(text);
    // Removing the id before inserting it makes a repeated store a move: [b, a] becomes [a, b]
    // when a is stored again.
    ids.removeAll(sessionId);
    ids.insert(0, sessionId);
    // The keys to drop must be worked out before the list is cut, since the ids past kMaxRecent
    // are gone afterwards.
    std::vector<QString> dropped = gpsFileSessionKeys(ids, kMaxRecent);
    if (ids.size() > kMaxRecent) ids = ids.mid(0, kMaxRecent);
    // The old keys are deleted before the shorter list is saved; if a removal throws, the stored
    // list still names those sessions.
    co_await gpsFileRemoveAll(store, std::move(dropped));
    const QString list = gpsFileRecentText(ids);
    co_await store->setString(kRecentKey, list);
}

QCoro::Task<void> GPSFileStorageService::_removeFromRecentSessions(std::shared_ptr<PreferencesStore> store, QString sessionId) {
    const std::optional<QString> text = co_await store->getString(kRecentKey);
    QStringList ids = gpsFileRecentFromText(text);
    ids.removeAll(sessionId);
    const QString list = gpsFileRecentText(ids);
    co_await store->setString(kRecentKey, list);
}

} // namespace kv
