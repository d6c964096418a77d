/*
 * Gives encodable values a total order by kind first and content second, and offers typed access
 * to integers and map entries. The order is recursive: lists and maps compare their elements
 * through the same function that dispatched to them.
 */
#include "platform/channels/encodable_value.h"

namespace kv {
namespace {

template <typename T>
int cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename T>
int cmpList(const std::vector<T>& a, const std::vector<T>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int c;
        if constexpr (std::is_same_v<T, EncodableValue>) {
            c = EncodableValue::compare(a[i], b[i]);
        } else {
            c = cmp(a[i], b[i]);
        }
        if (c) return c;
    }
    // With an equal common part the shorter list comes first: {1, 2} sorts before {1, 2, 0}.
    return cmp(a.size(), b.size());
}

// Walks both maps in key order; the first differing key decides, or the value under it if the keys
// match.
int cmpMap(const EncodableMap& a, const EncodableMap& b) {
    auto i = a.begin(), j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        if (int c = EncodableValue::compare(i->first, j->first)) return c;
        if (int c = EncodableValue::compare(i->second, j->second)) return c;
    }
    return cmp(a.size(), b.size());
}

} // namespace

int64_t EncodableValue::longValue() const {
    if (auto v = std::get_if<int32_t>(&value_)) return *v;
    // Any kind other than the two integers throws std::bad_variant_access.
    return std::get<int64_t>(value_);
}

const EncodableValue* EncodableValue::find(const std::string& key) const {
    auto map = std::get_if<EncodableMap>(&value_);
    if (!map) return nullptr;
    // The key is looked up as a string value, so an integer key is never matched.
    auto it = map->find(EncodableValue(key));
    return it == map->end() ? nullptr : &it->second;
}

int EncodableValue::compare(const EncodableValue& a, const EncodableValue& b) {
    // Kinds are not converted, so an int32 5 and an int64 5 differ.
    if (a.index() != b.index()) return cmp(a.index(), b.index());
    return std::visit(
        [&b](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b.value_);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return cmpMap(x, y);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
            } else if constexpr (requires { x.size(); }) {
                // Strings and maps also have a size, so their branches must come before this one.
                return cmpList(x, y);
            } else {
                return cmp(x, y);
            }
        },
        a.value_);
}

} // namespace kv
