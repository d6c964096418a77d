#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kv {

// An immutable list whose copies share one buffer: copying costs O(1) whatever its length.
// Building a changed list means building a new vector.
template <typename T>
class SharedList {
public:
    SharedList() = default;
    SharedList(std::vector<T> items)
        : items_(items.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

    const std::vector<T>& items() const { return items_ ? *items_ : emptyItems(); }
    const std::vector<T>& operator*() const { return items(); }
    const std::vector<T>* operator->() const { return &items(); }
    std::size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const { return items()[i]; }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    // Whether both share one buffer (or are both empty).
    bool sharesWith(const SharedList& o) const { return items_ == o.items_; }

    bool operator==(const SharedList& o) const { return items_ == o.items_ || items() == o.items(); }

private:
    static const std::vector<T>& emptyItems() {
        static const std::vector<T> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<T>> items_;
};

} // namespace kv
