#include "app/components/search_icon_button.h"

#include "app/design_system/adaptive.h"
#include "platform/base/task_guard.h"

namespace kv {

namespace {

QCoro::Task<void> searchButtonShow(const QWidget* context, SearchResultsSheet* sheet) {
    WidgetBuilder build = [sheet] { return sheet; };
    co_await AdaptiveSheet::showFullScreen<bool>(context, std::move(build));
}

} // namespace

SearchIconButton::SearchIconButton(SearchResultsSheet::SearchFunction search, RecentSearches* recent, QWidget* parent)
    : KvIconButton(KvIcon::material(MaterialIcons::search), QStringLiteral("Search"), 24, KvColor::ink, parent), search_(std::move(search)),
      recent_(recent) {
    connect(this, &KvIconButton::tapped, this, [this] { openSheet(); });
}

SearchResultsSheet* SearchIconButton::openSheet() {
    auto* sheet = new SearchResultsSheet(search_, recent_);
    connect(sheet, &SearchResultsSheet::openRequested, this, &SearchIconButton::openRequested);
    spawn(searchButtonShow(this, sheet), "SearchIconButton sheet");
    return sheet;
}

} // namespace kv
