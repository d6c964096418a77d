/*
 * Holds the recent search texts in memory and emits changed() so that views can reread items().
 */
#include "app/components/recent_searches.h"

namespace kv {

void RecentSearches::addSearch(const QString& text) {
    // Removing equal entries first turns a repeated search into a move to the front.
    items_.removeAll(text);
    items_.prepend(text);
    while (items_.size() > 10) items_.removeLast();
    emit changed();
}

void RecentSearches::removeSearch(const QString& text) {
    if (items_.removeAll(text) > 0) emit changed();
}

void RecentSearches::setItems(const QStringList& items) {
    if (items == items_) return;
    items_ = items;
    emit changed();
}

void RecentSearches::clearAll() {
    items_.clear();
    emit changed();
}

} // namespace kv
