#include "app/providers/sidebar_state.h"

namespace kv {

namespace {
const char* const kSidebarCollapsedKey = "desktop_sidebar_collapsed";

std::optional<bool> parseSidebarCollapsed(const QString& text) {
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}
} // namespace

bool SidebarStateNotifier::build() {
    startLoad(kSidebarCollapsedKey, &parseSidebarCollapsed);
    return false;
}

QCoro::Task<void> SidebarStateNotifier::toggle() {
    const bool next = !state();
    userChanged();
    setState(next);
    try {
        co_await store(kSidebarCollapsedKey, next ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (const std::exception&) {
        // The flipped value holds for this run.
    }
}

const NotifierProvider<SidebarStateNotifier> sidebarCollapsedProvider(Lifetime::keepAlive);

} // namespace kv
