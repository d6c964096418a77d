#pragma once

#include <QString>

// The locations of the profile area and the help pages.
namespace kv::paths {
inline QString profile() { return QStringLiteral("/profile"); }
inline QString profileFaq() { return profile() + QStringLiteral("/faq"); }
inline QString support() { return QStringLiteral("/support"); }
inline QString linkedPods() { return QStringLiteral("/linked-pods"); }
} // namespace kv::paths
