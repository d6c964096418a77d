#pragma once

#include "app/models/sport_option_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

// The backend's active playing categories in its order; loaded once and kept for the run (a
// failure too, until someone invalidates it).
extern const FutureProvider<std::vector<PlayingCategoryModel>> playingCategoriesProvider;

// The codes of the categories, preceded by the current value when it is set and not one of them
// (so that a stored value no longer offered stays selectable).
QStringList playingCategoryDropdownItems(const std::vector<PlayingCategoryModel>& categories,
                                         const std::optional<QString>& current);
// The age-group items for a field holding `current`, watching the categories through `ref`:
// only the current value while they load or after a failure.
QStringList ageGroupItemsFor(const Ref& ref, const std::optional<QString>& current);
// The same for a screen, reading the categories from its container (the screen listens to
// playingCategoriesProvider to build its field again).
QStringList ageGroupItemsFor(ProviderContainer& container, const std::optional<QString>& current);

} // namespace kv
