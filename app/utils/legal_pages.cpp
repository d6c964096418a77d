/*
 * Builds the legal pages' addresses from one site address, read from the environment at each call.
 */
#include "app/utils/legal_pages.h"

namespace kv::legal_pages {

QString siteAddress() {
    // Trailing slashes are removed so that the joined paths do not start with two.
    QString site = qEnvironmentVariable("KV_SITE_URL", QStringLiteral("https://korvane.com"));
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    return site;
}

QString termsAddress() { return siteAddress() + QStringLiteral("/terms"); }
QString privacyAddress() { return siteAddress() + QStringLiteral("/privacy"); }

} // namespace kv::legal_pages
