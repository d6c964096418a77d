#pragma once

#include "app/components/kv_icon_button.h"
#include "app/components/search_results_sheet.h"

#include <functional>

namespace kv {

// The top-bar search button ("Search", a 24-pixel icon in the ink): opens the search sheet full
// screen and hands onOpen the location a result asks to open.
KvIconButton* searchIconButton(SearchResultsSheet::SearchFunction search, RecentSearches* recent,
                               std::function<void(const QString& location)> onOpen = {}, QWidget* parent = nullptr);

} // namespace kv
