#pragma once

#include "app/components/recent_searches.h"
#include "app/components/search_results_sheet.h"
#include "platform/state/provider.h"

namespace kv {

// The search sheet's search over globalSearchProvider of the container.
SearchResultsSheet::SearchFunction globalSearchFunction(ProviderContainer& container);

// The sheet's recent searches over recentSearchesProvider: the stored list, kept across runs.
class StoredRecentSearches final : public RecentSearches {
    Q_OBJECT
public:
    explicit StoredRecentSearches(ProviderContainer& container, QObject* parent = nullptr);
    void addSearch(const QString& text) override;
    void removeSearch(const QString& text) override;
    void clearAll() override;

private:
    ProviderContainer* container_;
    ProviderSubscription subscription_;
};

} // namespace kv
