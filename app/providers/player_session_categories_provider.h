#pragma once

#include "platform/state/provider.h"

#include <QString>
#include <map>

namespace kv {

// Session id -> the playing category code the player had in that session.
using SessionCategoryMap = std::map<QString, QString>;

// One player's session categories; only sessions with both an id and a category appear, a later
// row of a session overwriting an earlier one. Kept for the run once created; a backend error is
// logged and becomes the holder's error.
extern const FutureProviderFamily<SessionCategoryMap, QString> playerSessionCategoriesProvider;

} // namespace kv
