/*
 * Checks form fields and gives the sentence to show under a field, or none when the value passes.
 * Most checks treat a missing value and an empty one alike through isEmpty. The password checks
 * share one list: passwordRequirements tests each requirement, passwordRule demands them all, and
 * passwordValidator adds the check for an empty field.
 */
#include "app/utils/form_validators.h"

#include <QRegularExpression>

#include <algorithm>

namespace kv::FormValidators {

namespace {

bool isEmpty(const std::optional<QString>& v) { return !v || v->isEmpty(); }

const QRegularExpression& emailPattern() {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral(
            R"RE(^(([^<>()[\]\\.,;:\s@\"]+(\.[^<>()[\]\\.,;:\s@\"]+)*)|(\".+\"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)RE")),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}


} // namespace

std::optional<QString> emailValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("Email is required.");
    // Blanks around the address are ignored for the check only; the caller's value keeps them.
    if (!emailPattern().match(value->trimmed()).hasMatch()) return QStringLiteral("Please enter a valid email address");
    return std::nullopt;
}

std::optional<QString> passwordValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("Password is required.");
    // Outer blanks do not count towards the length: "Abcdef1 " is checked as 7 characters and
    // refused.
    return passwordRule(value->trimmed());
}

QList<PasswordRequirementCheck> passwordRequirements(const QString& password) {
    // Both ends of the range are included, and only these plain letters and digits count: "É" is
    // not an upper-case letter here.
    const auto any = [&password](char from, char to) {
        return std::any_of(password.begin(), password.end(), [from, to](QChar c) { return c >= QLatin1Char(from) && c <= QLatin1Char(to); });
    };
    return {{QStringLiteral("At least 8 characters"), password.size() >= 8},
            {QStringLiteral("Contains a number"), any('0', '9')},
            {QStringLiteral("Contains uppercase letter"), any('A', 'Z')},
            {QStringLiteral("Contains lowercase letter"), any('a', 'z')}};
}

std::optional<QString> passwordRule(const QString& password) {
    const QList<PasswordRequirementCheck> checks = passwordRequirements(password);
    // One sentence serves every failed requirement: "abcdefg1" has 8 characters and a digit but
    // gets it for lacking an upper-case letter.
    if (!std::all_of(checks.begin(), checks.end(), [](const PasswordRequirementCheck& c) { return c.met; }))
        return QStringLiteral("Password must be at least 8 characters and contain 1 uppercase, 1 lowercase and 1 number");
    return std::nullopt;
}

// Written by hand, so a change to passwordRequirements must be repeated here and in passwordRule's
// sentence.
QString passwordRuleHint() { return QStringLiteral("8+ characters, upper and lower case, a number"); }

std::optional<QString> nameValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("Name is required.");
    return std::nullopt;
}

std::optional<QString> surnameValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("Surname is required.");
    return std::nullopt;
}

std::optional<QString> requiredValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("This field is required.");
    return std::nullopt;
}

std::optional<QString> templateNameValidator(const std::optional<QString>& value) {
    // Trimmed before the test, so a name of blanks alone is refused.
    if (!value || value->trimmed().isEmpty()) return QStringLiteral("Template name is required");
    return std::nullopt;
}

} // namespace kv::FormValidators
