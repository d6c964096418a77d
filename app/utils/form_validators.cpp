#include "app/utils/form_validators.h"

#include <QRegularExpression>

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

const QRegularExpression& passwordPattern() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral(R"RE(^(?=.*?[A-Z])(?=.*?[a-z])(?=.*?[0-9]).{8,}$)RE")));
    return re;
}

} // namespace

std::optional<QString> emailValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("Email is required.");
    if (!emailPattern().match(value->trimmed()).hasMatch()) return QStringLiteral("Please enter a valid email address");
    return std::nullopt;
}

std::optional<QString> passwordValidator(const std::optional<QString>& value) {
    if (isEmpty(value)) return QStringLiteral("Password is required.");
    return passwordRule(value->trimmed());
}

std::optional<QString> passwordRule(const QString& password) {
    if (!passwordPattern().match(password).hasMatch())
        return QStringLiteral("Password must be at least 8 characters and contain 1 uppercase, 1 lowercase and 1 number");
    return std::nullopt;
}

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
    if (!value || value->trimmed().isEmpty()) return QStringLiteral("Template name is required");
    return std::nullopt;
}

} // namespace kv::FormValidators
