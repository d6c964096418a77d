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
        // Named before the co_await: GCC 12 destroys a conditional's temporary there twice.
        const QString stored = next ? QStringLiteral("true") : QStringLiteral("false");
        co_await store(kSidebarCollapsedKey, stored);
    } catch (const std::exception&) {
        // The flipped value holds for this run.
    }
}

const NotifierProvider<SidebarStateNotifier> sidebarCollapsedProvider(Lifetime::keepAlive);

} // namespace kv
