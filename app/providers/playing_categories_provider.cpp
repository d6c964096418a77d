/*
 * Loads the playing categories once through a keep-alive provider and turns them into the codes a
 * drop-down offers. The two ageGroupItemsFor overloads differ in how they obtain the state,
 * watching through a Ref or reading from a container, and then share ageGroupItemsOf.
 */
#include "app/providers/playing_categories_provider.h"

#include "app/providers/graphql_client_provider.h"
#include "app/services/playing_category_service.h"

namespace kv {

namespace {

QCoro::Task<std::vector<PlayingCategoryModel>> playingCategoriesLoad(Ref ref) {
    PlayingCategoryService service(ref.read(graphQLClientProvider));
    co_return co_await service.getPlayingCategories();
}

QStringList ageGroupItemsOf(const AsyncValue<std::vector<PlayingCategoryModel>>& state, const std::optional<QString>& current) {
    // Static, so that both branches of the conditional below are lvalues and the list is passed on
    // without a copy.
    static const std::vector<PlayingCategoryModel> none;
    // The kind is tested first, so a loading or failed state gives no categories whatever
    // valueOrNull would return.
    const std::vector<PlayingCategoryModel>* categories =
        state.kind() == AsyncValue<std::vector<PlayingCategoryModel>>::Kind::data ? state.valueOrNull() : nullptr;
    return playingCategoryDropdownItems(categories ? *categories : none, current);
}

} // namespace

const FutureProvider<std::vector<PlayingCategoryModel>> playingCategoriesProvider(&playingCategoriesLoad, Lifetime::keepAlive);

QStringList playingCategoryDropdownItems(const std::vector<PlayingCategoryModel>& categories,
                                         const std::optional<QString>& current) {
    QStringList codes;
    codes.reserve(qsizetype(categories.size()) + 1);
    for (const PlayingCategoryModel& c : categories) codes << c.code;
    // With U12 and U14, a current "Open" gives Open, U12, U14, while "U14" leaves the list as it
    // is.
    if (!current || current->isEmpty() || codes.contains(*current)) return codes;
    codes.prepend(*current);
    return codes;
}

QStringList ageGroupItemsFor(const Ref& ref, const std::optional<QString>& current) {
    return ageGroupItemsOf(ref.watch(playingCategoriesProvider), current);
}

QStringList ageGroupItemsFor(ProviderContainer& container, const std::optional<QString>& current) {
    return ageGroupItemsOf(container.read(playingCategoriesProvider), current);
}

} // namespace kv
