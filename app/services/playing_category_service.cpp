/*
 * Queries the active playing categories, sorted by sort_order, and converts each row into a model,
 * throwing if the reply holds an error.
 */
#include "app/services/playing_category_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

const char* const kGetPlayingCategories =
    "query GetPlayingCategories {\n"
    "  playing_categories(where: {is_active: {_eq: true}}, order_by: {sort_order: asc}) {\n"
    "    code\n"
    "    label\n"
    "    sort_order\n"
    "  }\n"
    "}";

} // namespace

QCoro::Task<std::vector<PlayingCategoryModel>> PlayingCategoryService::getPlayingCategories() {
    // The local shared pointer keeps the client alive while the coroutine is suspended.
    std::shared_ptr<GraphQLClient> client = client_();
    QueryOptions options;
    options.document = QString::fromLatin1(kGetPlayingCategories);
    QueryResult r = co_await client->query(std::move(options));
    // The prefix marks which query failed.
    svc::throwOnError(r, QStringLiteral("playingCategories: "));
    co_return svc::convertRows<PlayingCategoryModel>(r.data, "playing_categories", "[PlayingCategoryService]", &PlayingCategoryModel::fromGraphql);
}

} // namespace kv
