#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kv {

// A field check: no message for a valid value, else the sentence to show under the field.
using Validator = std::function<std::optional<QString>(const std::optional<QString>&)>;

namespace FormValidators {
std::optional<QString> emailValidator(const std::optional<QString>& value);
std::optional<QString> passwordValidator(const std::optional<QString>& value);
std::optional<QString> nameValidator(const std::optional<QString>& value);
std::optional<QString> surnameValidator(const std::optional<QString>& value);
std::optional<QString> requiredValidator(const std::optional<QString>& value);
} // namespace FormValidators

} // namespace kv
