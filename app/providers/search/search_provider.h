#pragma once

#include "app/models/search_results.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>
#include <vector>

namespace kv {

// The loaded sessions, teams and players that match the text, after a 300 ms pause; at most 50
// of each kind. A holder that is loading or has failed counts as empty.
extern const FutureProviderFamily<SearchResults, QString> globalSearchProvider;

// The best matches of the text among the given lists, at most 50 of each kind.
SearchResults searchAmong(const QString& query, const std::vector<PlayerModel>& players,
                          const std::vector<SessionModel>& sessions, const std::vector<TeamModel>& teams);

// The recent search texts, newest first, at most 10, kept under "recent_searches".
class RecentSearchesNotifier : public Notifier<QStringList> {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr const char* kKey = "recent_searches";

    QStringList build() override;
    QCoro::Task<void> addSearch(QString query);
    QCoro::Task<void> removeSearch(QString query);
    QCoro::Task<void> clearAll();

    // The list after one change (the rules of addSearch, removeSearch and clearAll).
    struct Add { QString query; };
    struct Remove { QString query; };
    struct Clear {};
    using Change = std::variant<Add, Remove, Clear>;
    static QStringList applied(QStringList list, const Change& change);

private:
    QCoro::Task<void> change(Change c);
    static QCoro::Task<void> loadStored(RecentSearchesNotifier* self, LivenessGuard alive);
    bool loaded_ = false;
    // Changes made before the stored list arrived, replayed on top of it.
    std::vector<Change> early_;
};
extern const NotifierProvider<RecentSearchesNotifier> recentSearchesProvider;

} // namespace kv
