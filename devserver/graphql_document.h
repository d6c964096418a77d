#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::devserver {

// A document that does not parse; the message names the line and column.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value literal of a document.
struct GValue {
    enum class Kind { null, integer, real, string, boolean, enumValue, list, object, variable };
    Kind kind = Kind::null;
    std::string text; // string, enum value or variable name; the literal of a number
    bool boolean = false;
    std::vector<GValue> list;
    std::vector<std::pair<std::string, GValue>> fields;

    // Out of line, so that no compiler needs the complete type inside its own definition.
    GValue();
    GValue(const GValue&);
    GValue(GValue&&) noexcept;
    GValue& operator=(const GValue&);
    GValue& operator=(GValue&&) noexcept;
    ~GValue();
};

struct GType {
    std::string name;                // empty for a list type
    std::shared_ptr<GType> ofType;   // element type of a list
    bool nonNull = false;
    std::string toString() const;
};

struct GDirective {
    std::string name;
    std::vector<std::pair<std::string, GValue>> arguments;
};

struct GSelection {
    enum class Kind { field, fragmentSpread, inlineFragment };
    Kind kind = Kind::field;
    std::string alias; // the response key (alias or name)
    std::string name;  // field name or fragment name
    std::vector<std::pair<std::string, GValue>> arguments;
    std::vector<GDirective> directives;
    std::string typeCondition; // inline fragment
    std::vector<GSelection> selections;
};

struct GVariable {
    std::string name;
    GType type;
    std::optional<GValue> defaultValue;
};

struct GOperation {
    std::string kind; // "query", "mutation" or "subscription"
    std::string name;
    std::vector<GVariable> variables;
    std::vector<GDirective> directives;
    std::vector<GSelection> selections;
};

struct GFragment {
    std::string name;
    std::string typeCondition;
    std::vector<GSelection> selections;
};

struct GDocument {
    std::vector<GOperation> operations;
    std::map<std::string, GFragment> fragments;
};

// Parses an executable GraphQL document. Nesting deeper than a fixed limit is refused.
GDocument parseDocument(std::string_view text);

} // namespace kv::devserver
