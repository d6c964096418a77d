#pragma once

#include <QString>

namespace kv::legal_pages {

// The support mailbox (a deployment setting: $KV_SUPPORT_EMAIL, else the built-in address).
inline QString supportEmail() {
    const QString address = qEnvironmentVariable("KV_SUPPORT_EMAIL").trimmed();
    return address.isEmpty() ? QStringLiteral("support@korvane.com") : address;
}

} // namespace kv::legal_pages
