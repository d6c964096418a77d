/*
 * Hands addresses to the desktop's default handler, or to a launcher set by setInstance(), such as
 * the recording one.
 */
#include "platform/system/url_launcher.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <QDesktopServices>

namespace kv {

namespace {
UrlLauncher* g_launcher = nullptr;
}

UrlLauncher& UrlLauncher::instance() {
    static DesktopUrlLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

void UrlLauncher::setInstance(UrlLauncher* launcher) { g_launcher = launcher; }

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) {
    // A relative address such as "docs/page.html" can be valid yet has no scheme to choose a
    // handler by.
    if (!url.isValid() || url.scheme().isEmpty()) co_return false;
    const bool ok = QDesktopServices::openUrl(url);
    if (!ok) qCDebug(kvApp).noquote() << "[UrlLauncher] could not open" << url.toString();
    co_return ok;
}

QCoro::Task<bool> RecordingUrlLauncher::launch(QUrl url) {
    // Stored first, so an address is listed even when the launch throws.
    launched << url;
    if (error) std::rethrow_exception(error);
    co_return result;
}

} // namespace kv
