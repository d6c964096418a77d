/*
 * Builds and sends the services' GraphQL operations and reads what comes back. The send functions
 * pack document, variables and fetch policy into options and await the given client; the admin
 * pair adds the administrator context. Errors come back inside the result, so a caller runs
 * throwOnError first and then reads root fields through field, on which rowsOf, hasRow and
 * requireRow build. The preferences store is the one piece of state kept here.
 */
#include "app/services/service_support.h"
#include "app/services/client_source.h"
#include "platform/base/log_categories.h"

#include "platform/base/clock.h"
#include "platform/storage/preferences_store.h"

#include <QDebug>

namespace kv::svc {

std::shared_ptr<GraphQLClient> signedInClient() { return Graph::api().client(); }
std::shared_ptr<GraphQLClient> signedOutClient() { return UnAuthClient::api().client(); }

// The parameters are taken by value so that they live in the coroutine's own frame; references
// could dangle once the caller moves on while the reply is awaited. The shared pointer keeps the
// client alive until then.
QCoro::Task<QueryResult> query(std::shared_ptr<GraphQLClient> client, QString document, Json variables, FetchPolicy policy) {
    QueryOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    o.fetchPolicy = policy;
    co_return co_await client->query(std::move(o));
}

QCoro::Task<QueryResult> mutate(std::shared_ptr<GraphQLClient> client, QString document, Json variables, std::optional<FetchPolicy> policy) {
    MutationOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    o.fetchPolicy = policy;
    co_return co_await client->mutate(std::move(o));
}

namespace {
// Serves queries and mutations alike, so administrator mutations are network-only too.
QueryOptions adminOptions(QString document, Json variables) {
    QueryOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    o.context = platformAdminContext;
    return o;
}
} // namespace

QCoro::Task<QueryResult> adminQuery(std::shared_ptr<GraphQLClient> client, QString document, Json variables) {
    QueryOptions o = adminOptions(std::move(document), std::move(variables));
    co_return co_await client->query(std::move(o));
}

QCoro::Task<QueryResult> adminMutate(std::shared_ptr<GraphQLClient> client, QString document, Json variables) {
    MutationOptions o = adminOptions(std::move(document), std::move(variables));
    co_return co_await client->mutate(std::move(o));
}

namespace {
// Returns a reference to the pointer itself, so getter and setter work on the same slot. Callers
// that already hold a store keep it after a replacement.
std::shared_ptr<PreferencesStore>& supportPreferencesSlot() {
    static std::shared_ptr<PreferencesStore> store;
    return store;
}
} // namespace

std::shared_ptr<PreferencesStore> preferences() {
    auto& slot = supportPreferencesSlot();
    if (!slot) slot = std::make_shared<QSettingsPreferencesStore>();
    return slot;
}

void setPreferences(std::shared_ptr<PreferencesStore> store) { supportPreferencesSlot() = std::move(store); }

QString nowUtcText() { return Clock::instance().now().toUtc().toIso8601String(); }

QString consoleWindowStart(Duration window) { return Clock::instance().now().subtract(window).toUtc().toIso8601String(); }

void log(const QString& line) { qCDebug(kvServices).noquote() << line; }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

void throwOnError(const QueryResult& result, const QString& line) {
    if (!result.exception) return;
    if (!line.isEmpty()) log(line + result.exception->toString());
    throw OperationException(*result.exception);
}

// The result points into `data` and is valid only while that value lives unchanged, so it must not
// be taken from a temporary. An explicit JSON null counts as missing.
const Json* field(const Json& data, const char* name) {
    if (!data.is_object()) return nullptr;
    auto it = data.find(name);
    if (it == data.end() || it->is_null()) return nullptr;
    return &*it;
}

std::vector<Json> rowsOf(const Json& data, const char* name) {
    std::vector<Json> out;
    const Json* v = field(data, name);
    if (!v) return out;
    // A single object or a plain value here is an error, not an empty list, so an unexpected reply
    // is not mistaken for one without rows. The rows are copied and may outlive `data`.
    if (!v->is_array()) throw ServiceException(QStringLiteral("%1 is not a list").arg(QLatin1String(name)));
    out.reserve(v->size());
    for (const Json& row : *v) out.push_back(row);
    return out;
}

void logUnreadableRow(const char* owner, const Json& row, const std::exception& e, LogCategory category) {
    QString line = QLatin1String(owner) + QStringLiteral(" Skipped unreadable row ");
    const Json* id = row.is_object() ? field(row, "id") : nullptr;
    if (id && id->is_string()) line += toQString(id->get<std::string>());
    else if (id && id->is_number_integer()) line += QString::number(id->get<int64_t>());
    else line += QStringLiteral("without an id");
    if (const auto* format = dynamic_cast<const RowFormatException*>(&e))
        line += QStringLiteral(" (field '") + toQString(format->field()) + QStringLiteral("')");
    qCDebug(category).noquote() << line;
}

bool hasRow(const Json& data, const char* name) {
    const Json* v = field(data, name);
    // A list or a plain value also counts as no row, so requireRow throws for those as well as for
    // null.
    return v && v->is_object();
}

void requireRow(const Json& data, const char* name, const QString& what) {
    if (!hasRow(data, name)) throw NotFoundException(what);
}

QString sizeText(const Json& value) {
    return QStringLiteral("%1 bytes").arg(jsonText(value).toUtf8().size());
}

std::string ilikeContains(const QString& word) {
    QString escaped;
    escaped.reserve(word.size() + 2);
    for (QChar c : word) {
        // The backslash needs escaping too, or one typed by the user would act on the character
        // after it. The word 50%_a becomes %50\%\_a%.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return (QLatin1Char('%') + escaped + QLatin1Char('%')).toStdString();
}

} // namespace kv::svc
