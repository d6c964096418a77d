#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace kv {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap, std::vector<float>>;

// A value the standard message codec carries: null, bool, 32- and 64-bit integers, double,
// UTF-8 string, byte list, typed numeric lists, list and map, each kept distinct.
class EncodableValue {
public:
    EncodableValue() = default;
    // Without this a string literal would become a bool.
    EncodableValue(const char* s) : value_(std::string(s)) {}
    template <typename T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, EncodableValue> &&
                 std::is_constructible_v<EncodableVariant, T &&>)
    EncodableValue(T&& v) : value_(std::forward<T>(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    size_t index() const { return value_.index(); }
    // An int32 or int64 value as 64 bits; throws std::bad_variant_access for other kinds.
    int64_t longValue() const;

    template <typename T>
    bool is() const { return std::holds_alternative<T>(value_); }
    template <typename T>
    const T& as() const { return std::get<T>(value_); }
    template <typename T>
    const T* getIf() const { return std::get_if<T>(&value_); }
    const EncodableVariant& variant() const { return value_; }

    // Looks a string key up in a map value; null when this is not a map or the key is absent.
    const EncodableValue* find(const std::string& key) const;

    // Orders by kind first, then by value (lists and maps element by element).
    static int compare(const EncodableValue& a, const EncodableValue& b);
    friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return compare(a, b) == 0; }
    friend bool operator<(const EncodableValue& a, const EncodableValue& b) { return compare(a, b) < 0; }

private:
    EncodableVariant value_;
};

} // namespace kv
