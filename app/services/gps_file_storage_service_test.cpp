/*
 * Runs the storage service against an in-memory preferences store and looks at both its answers
 * and the raw keys it leaves behind. The tests write some values straight into the store's map to
 * set up states that the service calls used here do not produce, such as player lists, damaged
 * text and a path whose session is not in the recent list. Key names are spelled out as literals,
 * so a changed prefix fails here.
 */
#include "app/services/gps_file_storage_service.h"

#include "platform/base/json.h"
#include "platform/base/uuid.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::runTask;
using S = GPSFileStorageService;

// GoogleTest builds a new fixture object for each test, so each starts with an empty store.
class GPSFileStorageServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    // Pads n to twelve digits to keep the UUID form the service demands: id(21) ends in
    // 000000000021.
    static QString id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    QStringList recent() { return runTask(S::getRecentSessionIds(store)); }
};

TEST_F(GPSFileStorageServiceTest, StoringMovesToTheFrontAndKeepsTwenty) {
    EXPECT_TRUE(recent().isEmpty());
    runTask(S::storeFilePath(store, id(1), QStringLiteral("/a.csv")));
    runTask(S::storeFilePath(store, id(2), QStringLiteral("/b.csv")));
    runTask(S::storeFilePath(store, id(1), QStringLiteral("/c.csv")));
    EXPECT_EQ(recent(), (QStringList{id(1), id(2)}));
    EXPECT_EQ(runTask(S::getFilePath(store, id(1))), QStringLiteral("/c.csv"));
    EXPECT_EQ(store->values.at(QStringLiteral("gps_file_path_") + id(2)), QStringLiteral("/b.csv"));

    // A player list is planted for id(2) to show later that dropping a session removes both keys,
    // not the path alone.
    store->values[QStringLiteral("gps_players_") + id(2)] = QStringLiteral("[]");
    // Storing id(1) twice left id(2) as the oldest. Ids 3 to 20 fill the list to 20 entries, and
    // id(21) then pushes out id(2), while id(1) stays in last place.
    for (int n = 3; n <= 21; ++n) runTask(S::storeFilePath(store, id(n), QStringLiteral("/x.csv")));
    const QStringList ids = recent();
    ASSERT_EQ(ids.size(), 20);
    EXPECT_EQ(ids.front(), id(21));
    EXPECT_FALSE(ids.contains(id(2)));
    EXPECT_FALSE(store->values.count(QStringLiteral("gps_file_path_") + id(2)));
    EXPECT_FALSE(store->values.count(QStringLiteral("gps_players_") + id(2)));
}

TEST_F(GPSFileStorageServiceTest, RemoveAndClear) {
    runTask(S::removeFilePath(store, id(9))); // not listed: keys go, an empty list is stored
    EXPECT_EQ(store->values.at(QStringLiteral("recent_gps_sessions")), QStringLiteral("[]"));
    runTask(S::storeFilePath(store, id(1), QStringLiteral("/a.csv")));
    runTask(S::storeFilePath(store, id(2), QStringLiteral("/b.csv")));
    // Written past the service, so the key exists while the recent list knows nothing of id(7).
    store->values[QStringLiteral("gps_file_path_") + id(7)] = QStringLiteral("/dropped-out.csv");
    runTask(S::removeFilePath(store, id(1)));
    EXPECT_EQ(recent(), QStringList{id(2)});
    runTask(S::clearAll(store));
    EXPECT_FALSE(store->values.count(QStringLiteral("recent_gps_sessions")));
    EXPECT_FALSE(store->values.count(QStringLiteral("gps_file_path_") + id(2)));
    EXPECT_TRUE(store->values.count(QStringLiteral("gps_file_path_") + id(7))); // not listed, untouched
}

TEST_F(GPSFileStorageServiceTest, PlayersReadOrEmpty) {
    const QString key = QStringLiteral("gps_players_") + id(1);
    const PlayerGPSFile one{QStringLiteral("p1"), QStringLiteral("Ann"), QStringLiteral("/a.csv"), DateTime::utc(2024, 5, 18, 9)};
    // The fifth text has no playerName and the sixth has an unreadable importedAt; either empties
    // the whole result. The last one goes through toJson and back, so it also checks that writing
    // and reading agree.
    struct Case {
        QString text;
        size_t count;
    } cases[] = {
        {QStringLiteral("[]"), 0},
        {QStringLiteral("not json"), 0},
        {QStringLiteral("{}"), 0},
        {QStringLiteral("[1]"), 0},
        {QStringLiteral(R"([{"playerId":"p1","filePath":"/a","importedAt":"2024-05-18T09:00:00Z"}])"), 0},
        {QStringLiteral(R"([{"playerId":"p1","playerName":"Ann","filePath":"/a","importedAt":"soon"}])"), 0},
        {jsonText(Json::array({one.toJson()})), 1},
    };
    for (const auto& c : cases) {
        store->values[key] = c.text;
        const auto players = runTask(S::getPlayersWithGPSFiles(store, id(1)));
        EXPECT_EQ(players.size(), c.count) << c.text.toStdString();
        if (c.count) {
            EXPECT_EQ(players[0], one);
        }
    }
    // Pins the exact stored text, including the key order and the milliseconds, because lists
    // already saved have to stay readable.
    EXPECT_EQ(jsonText(one.toJson()),
              QStringLiteral(R"({"playerId":"p1","playerName":"Ann","filePath":"/a.csv","importedAt":"2024-05-18T09:00:00.000Z"})"));
}

TEST_F(GPSFileStorageServiceTest, IdsThatAreNotUuidsNeverBecomeKeys) {
    // The last id has the right length and dashes but ends in g, which is no hex digit, so a check
    // of the shape alone would let it through.
    for (const QString& bad : {QStringLiteral("../../x"), QStringLiteral(""), QStringLiteral("abc/def"),
                               QStringLiteral("00000000-0000-4000-8000-00000000000g")}) {
        EXPECT_THROW(runTask(S::storeFilePath(store, bad, QStringLiteral("/a.csv"))), std::invalid_argument);
        EXPECT_FALSE(runTask(S::getFilePath(store, bad)));
        // Unlike storing, removing under a bad id returns quietly; the empty store checked below
        // shows that it wrote no list either.
        runTask(S::removeFilePath(store, bad));
    }
    EXPECT_TRUE(store->values.empty());
    // A damaged recent list does not turn its entries into keys either.
    store->values[QStringLiteral("recent_gps_sessions")] = QStringLiteral(R"(["a/b", 5])");
    // The number is skipped when the list is read and "a/b" when keys are built, which leaves the
    // list's own key to remove.
    runTask(S::clearAll(store));
    EXPECT_TRUE(store->values.empty());
}

} // namespace
} // namespace kv
