/*
 * Searches the loaded sessions, teams and players for a text, and keeps the list of recent search
 * texts in state and in the preferences store. A search waits, copies what the three watched
 * providers hold at that moment and hands it to searchAmong. The recent list starts empty on build
 * and loadStored fills it later; until loaded_ is set, changes show in the state at once but also
 * queue in early_. Both the live path and the replay go through applied, so they follow the same
 * rules.
 */
#include "app/providers/search/search_provider.h"

#include "app/providers/players_provider.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/search_service.h"
#include "platform/base/json.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"

namespace kv {

namespace {

template <typename T>
const T* dataOf(const AsyncValue<T>& v) { // v must outlive the pointer
    // The kind is tested first, so a loading or failed holder gives null whatever valueOrNull
    // would return.
    return v.kind() == AsyncValue<T>::Kind::data ? v.valueOrNull() : nullptr;
}

QCoro::Task<SearchResults> searchLoaded(Ref ref, QString query) {
    // The pause comes before any work, so a text whose provider is dropped within 300 ms ends at
    // the mounted check without a search.
    co_await TimerSource::instance().sleep(Duration::fromMilliseconds(300));
    if (!ref.mounted()) throw StateError("search dropped during its pause");
    // A blank text returns before the watches, so later changes in sessions, teams or players do
    // not run it again.
    if (query.trimmed().isEmpty()) co_return SearchResults{{}, {}, {}, query};

    // These local copies keep the pointers from dataOf valid to the end. Because the providers are
    // watched, new data runs the whole task again, pause included.
    const AsyncValue<PaginatedSessions> sessionState = ref.watch(sessionProvider);
    const AsyncValue<std::vector<TeamModel>> teamState = ref.watch(browseableTeamsProvider);
    const AsyncValue<std::vector<CoachPlayerListItem>> rosterState = ref.watch(coachPlayersProvider);
    std::vector<SessionModel> sessions;
    if (const auto* page = dataOf(sessionState)) sessions = page->sessions;
    std::vector<TeamModel> teams;
    if (const auto* t = dataOf(teamState)) teams = *t;
    std::vector<PlayerModel> players;
    if (const auto* roster = dataOf(rosterState)) {
        players.reserve(roster->size());
        for (const CoachPlayerListItem& item : *roster) players.push_back(item.player);
    }
    co_return searchAmong(query, players, sessions, teams);
}

// Elements that are not strings are skipped: ["a", 3, "b"] gives a and b. An exception from the
// parse is left to loadStored, which then goes on with an empty list.
QStringList listFromText(const QString& text) {
    QStringList out;
    const Json stored = Json::parse(text.toStdString());
    if (!stored.is_array()) return out;
    for (const Json& e : stored)
        if (e.is_string()) out << QString::fromStdString(e.get<std::string>());
    return out;
}

QString listToText(const QStringList& list) {
    Json arr = Json::array();
    for (const QString& s : list) arr.push_back(s.toStdString());
    return QString::fromStdString(arr.dump());
}

} // namespace

SearchResults searchAmong(const QString& query, const std::vector<PlayerModel>& players,
                          const std::vector<SessionModel>& sessions, const std::vector<TeamModel>& teams) {
    return SearchService().search(query, players, sessions, teams).topResults();
}

const FutureProviderFamily<SearchResults, QString> globalSearchProvider(&searchLoaded);

QStringList RecentSearchesNotifier::applied(QStringList list, const Change& change) {
    if (const auto* add = std::get_if<Add>(&change)) {
        if (add->query.trimmed().isEmpty()) return list;
        // The match is exact, so "Run" and "run" are two entries. Taking the old entry out first
        // moves a repeated text to the front: adding c to [a, b, c] gives [c, a, b].
        const qsizetype at = list.indexOf(add->query);
        if (at >= 0) list.removeAt(at);
        list.prepend(add->query);
        while (list.size() > kMaxEntries) list.removeLast();
    } else if (const auto* remove = std::get_if<Remove>(&change)) {
        const qsizetype at = list.indexOf(remove->query);
        if (at >= 0) list.removeAt(at);
    } else {
        list.clear();
    }
    return list;
}

QStringList RecentSearchesNotifier::build() {
    // A rebuild starts over: changes must queue again until the stored list has been read.
    loaded_ = false;
    early_.clear();
    auto alive = guard();
    RecentSearchesNotifier* self = this;
    // The load is posted so that build can return its empty list first; the guard is tested again
    // when the posted call runs.
    ref().container().post([alive, self] {
        if (alive) spawn(loadStored(self, alive), "RecentSearchesNotifier.loadStored");
    });
    return {};
}

QCoro::Task<void> RecentSearchesNotifier::loadStored(RecentSearchesNotifier* self, LivenessGuard alive) {
    QStringList stored;
    try {
        std::shared_ptr<PreferencesStore> store = self->ref().read(preferencesStoreProvider);
        const std::optional<QString> text = co_await store->getString(QString::fromLatin1(kKey));
        if (text) stored = listFromText(*text);
    } catch (...) {
        stored.clear(); // an unreadable list counts as none
    }
    // The notifier may have gone during the await, so self must not be touched before this test.
    if (!alive) co_return;
    self->loaded_ = true;
    // There is no await from setting loaded_ to setState, so no change can fall between the queue
    // and the live path.
    const std::vector<Change> early = std::move(self->early_);
    self->early_.clear();
    // With [a, b] stored, a queued Add of c and Remove of a give [c, b], though the state before
    // loading showed only [c].
    for (const Change& c : early) stored = applied(std::move(stored), c);
    self->setState(stored);
    // Without queued changes the list is just what was read, so nothing is written back.
    if (early.empty()) co_return;
    // The stored list never gives way to the state made before it was read.
    try {
        // The store is fetched before the await, and self is not used after it.
        std::shared_ptr<PreferencesStore> store = self->ref().read(preferencesStoreProvider);
        if (stored.isEmpty())
            co_await store->remove(QString::fromLatin1(kKey));
        else
            co_await store->setString(QString::fromLatin1(kKey), listToText(stored));
    } catch (...) {
        // the state holds the list
    }
}

QCoro::Task<void> RecentSearchesNotifier::change(Change c) {
    // The new list is worked out before c is moved into the queue.
    const QStringList next = applied(state(), c);
    if (!loaded_) {
        // Written once the stored list has arrived and the change is replayed on it.
        early_.push_back(std::move(c));
        setState(next);
        co_return;
    }
    // The state changes before the write, so listeners do not wait for the store.
    setState(next);
    try {
        std::shared_ptr<PreferencesStore> store = ref().read(preferencesStoreProvider);
        if (std::holds_alternative<Clear>(c))
            co_await store->remove(QString::fromLatin1(kKey));
        else
            co_await store->setString(QString::fromLatin1(kKey), listToText(next));
    } catch (...) {
        // A failed write is ignored: the state already holds the new list.
    }
}

QCoro::Task<void> RecentSearchesNotifier::addSearch(QString query) {
    Change c = Add{std::move(query)};
    co_await change(std::move(c));
}

QCoro::Task<void> RecentSearchesNotifier::removeSearch(QString query) {
    Change c = Remove{std::move(query)};
    co_await change(std::move(c));
}

QCoro::Task<void> RecentSearchesNotifier::clearAll() {
    Change c = Clear{};
    co_await change(std::move(c));
}

const NotifierProvider<RecentSearchesNotifier> recentSearchesProvider;

} // namespace kv
