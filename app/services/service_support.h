#pragma once

// What every backend service shares: sending an operation through the client it was given, the bracketed log lines, reading root fields and the errors of our own.

#include "app/graphql/client.h"
#include "app/services/client_source.h"
#include "platform/base/duration.h"
#include "platform/base/json.h"
#include "platform/base/log_categories.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv {

class PreferencesStore;

// An update or delete that matched no row the user may change.
class NotFoundException : public std::runtime_error {
public:
    explicit NotFoundException(const QString& what) : std::runtime_error((what + QStringLiteral(" not found")).toStdString()) {}
};

// A failure with a message of the service's own.
class ServiceException : public std::runtime_error {
public:
    explicit ServiceException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

namespace svc {

// A query through the given client (services take it from their source at every call),
// network-only unless told.
QCoro::Task<QueryResult> query(std::shared_ptr<GraphQLClient> client, QString document, Json variables,
                               FetchPolicy policy = FetchPolicy::networkOnly);
// A mutation; no policy: the client's default for mutations.
QCoro::Task<QueryResult> mutate(std::shared_ptr<GraphQLClient> client, QString document, Json variables,
                                std::optional<FetchPolicy> policy = FetchPolicy::networkOnly);
// The same in the platform-administrator role (platformAdminContext); queries network-only.
QCoro::Task<QueryResult> adminQuery(std::shared_ptr<GraphQLClient> client, QString document, Json variables);
QCoro::Task<QueryResult> adminMutate(std::shared_ptr<GraphQLClient> client, QString document, Json variables);

// The local preferences store of services made without one (QSettings unless replaced).
std::shared_ptr<PreferencesStore> preferences();
void setPreferences(std::shared_ptr<PreferencesStore> store); // nullptr: back to QSettings
// The current time as UTC ISO-8601 text (what the backend's timestamptz columns take).
QString nowUtcText();
// The start of a rolling console window: the clock's now less `window`, as UTC ISO-8601 text
// with "Z", so the backend reads the same instant whatever the user's zone.
QString consoleWindowStart(Duration window);

// One debug-log line.
void log(const QString& line);
// The text form of an error.
QString errorText(const std::exception& e);

// When the result carries the operation error: logs `line` followed by it (no line when
// empty) and throws it.
void throwOnError(const QueryResult& result, const QString& line = {});

// The root field's value under data, or null when data or the field is missing.
const Json* field(const Json& data, const char* name);
// The root field as a list of rows (empty when missing or null).
std::vector<Json> rowsOf(const Json& data, const char* name);
// The logging category a service writes to (kvServices, kvSync, ...).
using LogCategory = const QLoggingCategory& (*)();
// Logs, under `owner` ("[TemplateService]"), that a row was left out: its id and, for a field
// that is missing or of the wrong kind, the field's name; never the row's content.
void logUnreadableRow(const char* owner, const Json& row, const std::exception& e, LogCategory category);
// Converts the rows in order. A row that cannot be read is left out and logged once; the
// others are listed.
template <typename T, typename F>
std::vector<T> parseRows(const std::vector<Json>& rows, const char* owner, F fromMap, LogCategory category = &kvServices) {
    std::vector<T> out;
    out.reserve(rows.size());
    for (const Json& row : rows) {
        try {
            out.push_back(fromMap(row));
        } catch (const std::exception& e) {
            logUnreadableRow(owner, row, e, category);
        }
    }
    return out;
}
template <typename T, typename F>
std::vector<T> parseRows(const Json& rows, const char* owner, F fromMap, LogCategory category = &kvServices) {
    return parseRows<T>(rows.is_array() ? rows.get<std::vector<Json>>() : std::vector<Json>{}, owner, fromMap, category);
}
// The root field's rows through parseRows.
template <typename T, typename F>
std::vector<T> convertRows(const Json& data, const char* name, const char* owner, F fromMap, LogCategory category = &kvServices) {
    return parseRows<T>(rowsOf(data, name), owner, fromMap, category);
}
// Converts every row of the root field, in order; one failing row fails the call. For the
// samples of a recording, where a left-out row would go unnoticed as a gap.
template <typename T, typename F>
std::vector<T> convertEveryRow(const Json& data, const char* name, F fromMap) {
    std::vector<T> out;
    for (const Json& row : rowsOf(data, name)) out.push_back(fromMap(row));
    return out;
}
// The root field is an object (a row came back).
bool hasRow(const Json& data, const char* name);
// Throws NotFoundException(`what`) when the root field came back null (no row matched).
void requireRow(const Json& data, const char* name, const QString& what);
// "{...} (N bytes)": the size of a value for the log, never its content.
QString sizeText(const Json& value);

// "%word%" for _ilike, with "%", "_" and "\\" of the word escaped so they match themselves.
std::string ilikeContains(const QString& word);

// Optional text or number as a JSON value (null when absent).
template <typename T>
Json orNull(const std::optional<T>& v) {
    if (!v) return nullptr;
    if constexpr (std::is_same_v<T, QString>) return v->toStdString();
    else return *v;
}

} // namespace svc
} // namespace kv
