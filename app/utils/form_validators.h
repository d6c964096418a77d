#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kv {

// A field check: no message for a valid value, else the sentence to show under the field.
using Validator = std::function<std::optional<QString>(const std::optional<QString>&)>;

namespace FormValidators {
std::optional<QString> emailValidator(const std::optional<QString>& value);
std::optional<QString> passwordValidator(const std::optional<QString>& value);
// One line of the password requirements and whether a password meets it.
struct PasswordRequirementCheck {
    QString label;
    bool met = false;
    bool operator==(const PasswordRequirementCheck&) const = default;
};
// The requirements of a new password, in the order the forms list them: at least 8 characters,
// a digit, an upper-case and a lower-case letter (A to Z, a to z), as the user pool enforces.
QList<PasswordRequirementCheck> passwordRequirements(const QString& password);
// The one password rule of every form: every requirement met. The sentence for a password that
// breaks it, else none.
std::optional<QString> passwordRule(const QString& password);
// The rule as a field hint, shown before anything is typed.
QString passwordRuleHint();
std::optional<QString> nameValidator(const std::optional<QString>& value);
std::optional<QString> surnameValidator(const std::optional<QString>& value);
std::optional<QString> requiredValidator(const std::optional<QString>& value);
// A session template's name: anything but blanks.
std::optional<QString> templateNameValidator(const std::optional<QString>& value);
} // namespace FormValidators

} // namespace kv
