#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace kv {

// One answer of an FAQ question; every field may be absent.
class FaqAnswerModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> answer;
    std::optional<QString> question_id;

    static FaqAnswerModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    bool operator==(const FaqAnswerModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

// One FAQ question with its answers; every field may be absent.
class FaqModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> question;
    std::optional<QString> category;
    std::optional<std::vector<FaqAnswerModel>> answers;

    // Only a present key of the wrong kind fails.
    static FaqModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    bool operator==(const FaqModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
