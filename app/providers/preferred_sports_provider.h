#pragma once
// The sports holders the whole application reads: the user's preferred sports, the sports the
// backend offers, every playing position, the offered sports narrowed to the preferred ones, and
// the last loaded option and position lists for the pick sheets.

#include "app/models/sport_option_model.h"
#include "platform/state/provider.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

// The signed-in user's preferred sports, oldest first; an empty list without a signed-in user.
// A failed load is published as the error (and logged), never thrown at the reader.
class PreferredSports : public AsyncNotifier<std::vector<UserPreferredSportModel>> {
public:
    QCoro::Task<std::vector<UserPreferredSportModel>> build() override;
    // Replaces the user's preferred sports with these values (in this order), then reloads and
    // waits for the reload (whose failure only becomes the holder's error). Throws "User not
    // authenticated" without a signed-in user, and the storage error.
    QCoro::Task<void> setPreferredSports(QStringList sports);
};
extern const AsyncNotifierProvider<PreferredSports> preferredSportsProvider;

// Holds the last option list loaded while it was alive, or none.
class UpdatedSportOptionsModel : public Notifier<std::optional<std::vector<SportOptionModel>>> {
public:
    std::optional<std::vector<SportOptionModel>> build() override { return std::nullopt; }
    void set(std::optional<std::vector<SportOptionModel>> options) { setState(std::move(options)); }
};
extern const NotifierProvider<UpdatedSportOptionsModel> updatedSportOptionsModelProvider;

// Holds the last position list loaded while it was alive, or none.
class UpdatedSportPositionsModel : public Notifier<std::optional<std::vector<SportPositionModel>>> {
public:
    std::optional<std::vector<SportPositionModel>> build() override { return std::nullopt; }
    void set(std::optional<std::vector<SportPositionModel>> positions) { setState(std::move(positions)); }
};
extern const NotifierProvider<UpdatedSportPositionsModel> updatedSportPositionsModelProvider;

// Every sport the backend offers, in its order; a load also fills updatedSportOptionsModelProvider.
class SportOptionState : public AsyncNotifier<std::vector<SportOptionModel>> {
public:
    QCoro::Task<std::vector<SportOptionModel>> build() override;
    // Loads the options again (from loading).
    void reload() { ref().invalidateSelf(); }
};
extern const AsyncNotifierProvider<SportOptionState> sportOptionStateProvider;

// Every position of every sport; a load also fills updatedSportPositionsModelProvider.
class SportPositionsState : public AsyncNotifier<std::vector<SportPositionModel>> {
public:
    QCoro::Task<std::vector<SportPositionModel>> build() override;
};
extern const AsyncNotifierProvider<SportPositionsState> sportPositionsStateProvider;

// The backend's sport options (empty while loading or after a failure), limited to the user's
// preferred sports when any are set.
extern const Provider<std::vector<SportOptionModel>> filteredSportOptionsProvider;

// The positions of one sport (by its name text, exactly), in the backend's order.
std::vector<SportPositionModel> positionsOfSport(const std::vector<SportPositionModel>& all, const std::optional<QString>& sport);

} // namespace kv
