#pragma once

#include <functional>

namespace kv {

class KvIconButton;
class KvSearchInput;

// A small cross at the end of a search box, shown while it holds text; a click empties the box
// and runs cleared.
KvIconButton* addSearchClearButton(KvSearchInput* search, std::function<void()> cleared);

} // namespace kv
