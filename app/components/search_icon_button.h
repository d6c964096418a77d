#pragma once

#include "app/components/kv_icon_button.h"
#include "app/components/search_results_sheet.h"

namespace kv {

// The top-bar search button ("Search"): opens the search sheet full screen and reports the
// location a result asks to open.
class SearchIconButton : public KvIconButton {
    Q_OBJECT
public:
    SearchIconButton(SearchResultsSheet::SearchFunction search, RecentSearches* recent, QWidget* parent = nullptr);
    SearchResultsSheet* openSheet();

signals:
    void openRequested(const QString& location);

private:
    SearchResultsSheet::SearchFunction search_;
    RecentSearches* recent_;
};

} // namespace kv
