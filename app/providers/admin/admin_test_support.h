#pragma once

// Test helper: a container whose signed-in user is the platform administrator.

#include "app/models/user_model.h"
#include "app/providers/auth_providers.h"
#include "platform/state/provider.h"

#include <QString>

#include <memory>
#include <string>

namespace kv::test {

// A new container with the administrator Ada (of the given id) as its signed-in user.
inline std::unique_ptr<ProviderContainer> adminContainer(const std::string& adminId) {
    auto c = std::make_unique<ProviderContainer>();
    UserModel ada;
    ada.id = QString::fromStdString(adminId);
    ada.name = QStringLiteral("Ada");
    c->notifier(userStateProvider).set(ada);
    return c;
}

} // namespace kv::test
