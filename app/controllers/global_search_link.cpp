/*
 * Connects the search sheet to the providers of a container. Queries go out through a function
 * that awaits globalSearchProvider; edits of the recent searches go to their notifier, and the
 * resulting list comes back through the subscription.
 */
#include "app/controllers/global_search_link.h"

#include "app/providers/search/search_provider.h"
#include "platform/base/task_guard.h"

namespace kv {

namespace {
// A free coroutine, not a coroutine lambda: its parameters live in its own frame, so the search
// survives the function object that started it.
QCoro::Task<SearchResults> searchThrough(ProviderContainer* container, QString query) {
    co_return co_await container->future(globalSearchProvider(std::move(query)));
}
} // namespace

SearchResultsSheet::SearchFunction globalSearchFunction(ProviderContainer& container) {
    // Only a pointer is kept, so the container must outlive the returned function.
    ProviderContainer* c = &container;
    return [c](QString query) { return searchThrough(c, std::move(query)); };
}

StoredRecentSearches::StoredRecentSearches(ProviderContainer& container, QObject* parent)
    : RecentSearches(parent), container_(&container) {
    // The one place here that sets the items; the edits below don't touch the list themselves.
    subscription_ = container.listen(recentSearchesProvider, [this](const QStringList& items) { setItems(items); }, true);
}

void StoredRecentSearches::addSearch(const QString& text) {
    spawn(container_->notifier(recentSearchesProvider).addSearch(text), "StoredRecentSearches.addSearch");
}

void StoredRecentSearches::removeSearch(const QString& text) {
    spawn(container_->notifier(recentSearchesProvider).removeSearch(text), "StoredRecentSearches.removeSearch");
}

void StoredRecentSearches::clearAll() {
    spawn(container_->notifier(recentSearchesProvider).clearAll(), "StoredRecentSearches.clearAll");
}

} // namespace kv
