#pragma once

class QLayout;

namespace kv {

// Takes every item out of layout; its widgets are hidden and go after this event.
void dropLayoutItems(QLayout* layout);

} // namespace kv
