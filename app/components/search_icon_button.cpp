/*
 * Creates a search button that builds a new search sheet on every tap, wires its result signal to
 * the caller, then shows it full screen from a spawned coroutine.
 */
#include "app/components/search_icon_button.h"

#include "app/design_system/adaptive.h"
#include "platform/base/task_guard.h"

namespace kv {

namespace {

QCoro::Task<void> searchButtonShow(const QWidget* context, SearchResultsSheet* sheet) {
    // The builder hands over a sheet that already exists, which lets the tap handler connect its
    // signal before it is shown.
    WidgetBuilder build = [sheet] { return sheet; };
    co_await AdaptiveSheet::showFullScreen<bool>(context, std::move(build));
}

} // namespace

KvIconButton* searchIconButton(SearchResultsSheet::SearchFunction search, RecentSearches* recent,
                               std::function<void(const QString& location)> onOpen, QWidget* parent) {
    auto* button = new KvIconButton(KvIcon::material(MaterialIcons::search), QStringLiteral("Search"), 24, KvColor::ink, parent);
    QObject::connect(button, &KvButtonBase::tapped, button, [button, search = std::move(search), recent, onOpen = std::move(onOpen)] {
        // The search function is copied for this sheet so later taps can reuse it.
        auto* sheet = new SearchResultsSheet(search, recent);
        if (onOpen) QObject::connect(sheet, &SearchResultsSheet::openRequested, button, onOpen);
        spawn(searchButtonShow(button, sheet), "SearchIconButton sheet");
    });
    return button;
}

} // namespace kv
