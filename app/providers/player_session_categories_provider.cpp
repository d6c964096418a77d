/*
 * Loads the categories a player had per session and turns the backend's JSON rows into a map keyed
 * by session id. categoryText reads the fields tolerantly, so one malformed row costs only itself
 * and not the whole load.
 */
#include "app/providers/player_session_categories_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/services/player_session_category_service.h"
#include "app/services/service_support.h"
#include "platform/base/exception_text.h"

namespace kv {

namespace {

// Gives none for a row that is not an object, a missing key or a value that is not a string. An
// empty string still counts as a value.
std::optional<QString> categoryText(const Json& row, const char* key) {
    const Json v = row.is_object() ? row.value(key, Json()) : Json();
    if (!v.is_string()) return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

QCoro::Task<SessionCategoryMap> sessionCategoriesLoad(Ref ref, QString playerId) {
    PlayerSessionCategoryService service(ref.read(graphQLClientProvider));
    try {
        const std::vector<Json> rows = co_await service.getPlayerSessionCategories(playerId);
        SessionCategoryMap map;
        for (const Json& row : rows) {
            const auto session = categoryText(row, "session_id");
            const auto category = categoryText(row, "category_at_session");
            if (session && category) map[*session] = *category;
        }
        co_return map;
    } catch (const std::exception& e) {
        // The player id goes into the log line, and the bare throw passes the original exception
        // on unchanged.
        svc::log(QStringLiteral("playerSessionCategories(") + playerId + QStringLiteral("): ") + exceptionText(e));
        throw;
    }
}

} // namespace

const FutureProviderFamily<SessionCategoryMap, QString> playerSessionCategoriesProvider(
    QStringLiteral("playerSessionCategoriesProvider"), &sessionCategoriesLoad, Lifetime::keepAlive);

} // namespace kv
