/*
 * Checks the row model through its signals and its final contents. A table of before and after
 * lists runs through setRows, with signal spies counting the steps and Qt's model tester watching
 * the order of notifications. A second test walks through the loading, empty and ready states and
 * the rules for asking for more rows. The helpers turn short strings into rows and the shown rows
 * back into a string.
 */
#include "app/design_system/kv_rows_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct TestRow {
    QString key;
    int value = 0;
    // Equality covers the value as well as the key, and KvRowsModel picks it up as its default
    // comparison; a changed value under the same key thus counts as a change.
    bool operator==(const TestRow&) const = default;
};

class TestRowsModel : public KvRowsModel<TestRow> {
public:
    TestRowsModel() : KvRowsModel<TestRow>([](const TestRow& r) { return r.key; }) {}

protected:
    QVariant rowData(const TestRow& r, int, int role) const override {
        // Key and value are joined, so b with value 7 shows as b7 and a plain a as a0.
        return role == Qt::DisplayRole ? QVariant(r.key + QString::number(r.value)) : QVariant();
    }
};

// "a b c" as rows of value 0; "b1" is key b with value 1.
std::vector<TestRow> testRows(const char* text) {
    std::vector<TestRow> out;
    // Empty parts are skipped, so an empty string gives no rows rather than one with an empty key.
    for (const QString& part : QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts))
        out.push_back({part.left(1), part.size() > 1 ? part.mid(1).toInt() : 0});
    return out;
}

QString testShown(const QAbstractItemModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out << m.index(i, 0).data().toString();
    return out.join(' ');
}

} // namespace

// New rows change only what differs: each case counts the model's signals, the tester checks the
// model stays consistent, and an index to a kept row follows it.
TEST(KvRowsModel, SettingRowsSignalsOnlyWhatDiffers) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        int inserts, removes, moves, changes;
    };
    // The counts are signals, not rows: a run of neighbours counts once. Going from a b c d to a
    // b7 c7 d is one change, while a1 b c d1 needs two because the changed rows lie apart.
    const Case cases[] = {
        {"identical", "a b c", "a b c", 0, 0, 0, 0},
        {"insert in the middle", "a b c", "a x y b c", 1, 0, 0, 0},
        {"insert at both ends", "a b", "x a b y", 2, 0, 0, 0},
        {"remove", "a b c d e", "a d", 0, 2, 0, 0},
        {"change", "a b c d", "a b7 c7 d", 0, 0, 0, 1},
        {"change apart", "a b c d", "a1 b c d1", 0, 0, 0, 2},
        {"move the first to the end", "a b c d", "b c d a", 0, 0, 1, 0},
        {"swap", "a b c d", "a c b d", 0, 0, 1, 0},
        {"reverse", "a b c d", "d c b a", 0, 0, 3, 0},
        {"everything", "a b c d e", "e1 x c a", 1, 2, 2, 1},
        {"from nothing", "", "a b", 1, 0, 0, 0},
        {"to nothing", "a b", "", 0, 1, 0, 0},
        {"repeated keys", "a a b", "a b a a", 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRowsModel model;
        // Fatal mode aborts the run at the first inconsistency between the notifications and the
        // rows.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(testRows(c.before));
        const std::vector<TestRow> after = testRows(c.after);
        // The position in the new list of the first row whose key the model already holds, or
        // after.size() if there is none.
        const int kept = int(std::find_if(after.begin(), after.end(), [&](const TestRow& r) { return model.rowOf(r.key) >= 0; }) - after.begin());
        // Taken before the update, so that only the model's own notifications can carry it to the
        // new row.
        QPersistentModelIndex follow = kept < int(after.size()) ? model.index(model.rowOf(after[size_t(kept)].key), 0) : QModelIndex();
        // Created after the first setRows, so the signals of the initial fill are not counted.
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted), removes(&model, &QAbstractItemModel::rowsRemoved),
            moves(&model, &QAbstractItemModel::rowsMoved), changes(&model, &QAbstractItemModel::dataChanged),
            resets(&model, &QAbstractItemModel::modelReset);
        model.setRows(after);
        EXPECT_EQ(inserts.count(), c.inserts);
        EXPECT_EQ(removes.count(), c.removes);
        EXPECT_EQ(moves.count(), c.moves);
        EXPECT_EQ(changes.count(), c.changes);
        // A reset would make views lose their selection and current row, even if the final rows
        // were right.
        EXPECT_EQ(resets.count(), 0);
        TestRowsModel fresh;
        fresh.setRows(after);
        EXPECT_EQ(testShown(model), testShown(fresh));
        EXPECT_EQ(model.rows(), after);
        if (follow.isValid()) {
            EXPECT_EQ(follow.row(), kept);
        }
    }
}

// Loading until rows come, then empty or ready; fetchMore asks once until the next rows, and the
// views fetch on their own only when asked to.
TEST(KvRowsModel, StatesAndFetchMore) {
    TestRowsModel model;
    QSignalSpy states(&model, &KvRowsModelBase::stateChanged), more(&model, &KvRowsModelBase::moreRequested);
    EXPECT_EQ(model.state(), KvRowsModelBase::State::loading);
    model.setRows({});
    EXPECT_EQ(model.state(), KvRowsModelBase::State::empty);
    model.setRows(testRows("a"));
    EXPECT_EQ(model.state(), KvRowsModelBase::State::ready);
    model.setLoading();
    EXPECT_EQ(model.state(), KvRowsModelBase::State::loading);
    EXPECT_EQ(model.rowCount(), 1); // the rows shown stay meanwhile
    // Empty, ready and loading again; the initial loading state is not signalled.
    EXPECT_EQ(states.count(), 3);

    model.fetchMore({});
    EXPECT_EQ(more.count(), 0); // nothing beyond
    model.setHasMore(true);
    // Rows remain beyond these, but fetching on scroll is still off; a direct fetchMore would
    // work.
    EXPECT_FALSE(model.canFetchMore({}));
    model.setFetchOnScroll(true);
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    model.fetchMore({});
    // The second call is swallowed while the first request is still open.
    EXPECT_EQ(more.count(), 1);
    EXPECT_FALSE(model.canFetchMore({}));
    // New rows close the open request and leave hasMore set, so the next fetchMore signals again.
    model.setRows(testRows("a b"));
    model.fetchMore({});
    EXPECT_EQ(more.count(), 2);
}
