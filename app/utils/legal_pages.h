#pragma once

#include <QString>

namespace kv::legal_pages {

// The product web site (a deployment setting: $KV_SITE_URL, else the built-in address).
QString siteAddress();
QString termsAddress();   // site + "/terms"
QString privacyAddress(); // site + "/privacy"

} // namespace kv::legal_pages
