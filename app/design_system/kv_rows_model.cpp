/*
 * Turns one keyed list of rows into the next by removals, moves, insertions and changes, and keeps
 * the loading state and the requests for more rows. KvRowsModel::setRows hands its keys to
 * kvApplyRowSteps with the callbacks from flatSteps, which wrap the storage changes in the
 * notifications Qt's views need. The four phases run in a fixed order, since each counts rows in
 * the list that the one before left. The key list and the stored rows must therefore stay in step
 * throughout.
 */
#include "app/design_system/kv_rows_model.h"

#include <QHash>
#include <algorithm>

namespace kv {

namespace {

// A key that repeats gets its occurrence appended, so that every key names one row.
void rowsUniqueKeys(std::vector<QString>& keys) {
    QHash<QString, int> seen;
    for (QString& k : keys) {
        // A key not seen yet starts at 0, so its first occurrence keeps its plain name: a a b
        // becomes a, a plus suffix 1, b.
        const int n = seen[k]++;
        if (n > 0) k += QChar(0x1f) + QString::number(n);
    }
}

// Which entries form a longest increasing run of the values (they stay; the others move).
std::vector<bool> rowsLongestIncreasing(const std::vector<int>& values) {
    std::vector<int> tails;                       // index of the smallest tail of each run length
    std::vector<int> before(values.size(), -1);   // the entry before each in its run
    for (int i = 0; i < int(values.size()); ++i) {
        // For the values 1 2 3 0 the tails grow to 1 2 3, then 0 replaces 1 as the smallest
        // one-entry run. The links in before still lead from 3 back to 1, so the first three
        // entries stay.
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[size_t(i)],
                                         [&](int index, int value) { return values[size_t(index)] < value; });
        if (at != tails.begin()) before[size_t(i)] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> stays(values.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)]) stays[size_t(i)] = true;
    return stays;
}

// Gives keys.size() when the key is absent; kvApplyRowSteps asks only for kept keys, which are
// present.
int rowsIndexOf(const std::vector<QString>& keys, const QString& key) {
    return int(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

} // namespace

void kvApplyRowSteps(std::vector<QString>& keys, std::vector<QString> next, const KvRowsSteps& steps) {
    rowsUniqueKeys(next);
    const int n = int(next.size());
    QHash<QString, int> target;
    for (int j = 0; j < n; ++j) target.insert(next[size_t(j)], j);

    // The rows that went, in runs from the end.
    for (int i = int(keys.size()) - 1; i >= 0; --i) {
        if (target.contains(keys[size_t(i)])) continue;
        // Working from the end keeps the smaller indexes valid after each erase. The row before
        // the run is known to be kept, so the outer loop may step over it.
        const int last = i;
        while (i > 0 && !target.contains(keys[size_t(i - 1)])) --i;
        steps.remove(i, last);
        keys.erase(keys.begin() + i, keys.begin() + last + 1);
    }

    // The kept rows in the new order: a longest run already in order stays, each other row moves
    // after the kept row before it in the new list.
    QHash<QString, bool> kept;
    std::vector<int> positions;
    for (const QString& k : keys) {
        kept.insert(k, true);
        positions.push_back(target.value(k));
    }
    const std::vector<bool> stays = rowsLongestIncreasing(positions);
    std::vector<int> movers;
    for (size_t i = 0; i < keys.size(); ++i)
        if (!stays[i]) movers.push_back(positions[i]);
    // With ascending targets, the kept row that a mover must follow is already in its place when
    // the mover is handled.
    std::sort(movers.begin(), movers.end());
    for (int t : movers) {
        int p = t - 1;
        while (p >= 0 && !kept.contains(next[size_t(p)])) --p;
        // From a b c d e to e x c a, the kept rows a c e have targets 3 2 0 and only e stays. Row
        // c moves from 1 to 3, giving a e c; then a moves from 0 to 3, giving e c a.
        const int from = rowsIndexOf(keys, next[size_t(t)]);
        const int to = p < 0 ? 0 : rowsIndexOf(keys, next[size_t(p)]) + 1;
        // The row already stands there, and beginMoveRows refuses a move onto itself or to just
        // after itself.
        if (to == from || to == from + 1) continue;
        steps.move(from, to);
        QString k = std::move(keys[size_t(from)]);
        keys.erase(keys.begin() + from);
        // Erasing the row shifts the later ones down by one, so a move from 1 to 3 inserts at 2.
        keys.insert(keys.begin() + (to > from ? to - 1 : to), std::move(k));
    }

    // The new rows, in runs.
    for (int j = 0; j < n;) {
        // The rows before j already match next and the kept rows are in final order, so a mismatch
        // means next[j] is new and the run below holds at least one row.
        if (j < int(keys.size()) && keys[size_t(j)] == next[size_t(j)]) {
            ++j;
            continue;
        }
        int end = j;
        while (end < n && !kept.contains(next[size_t(end)])) ++end;
        steps.insert(j, end - j);
        keys.insert(keys.begin() + j, next.begin() + j, next.begin() + end);
        j = end;
    }

    // The kept rows that differ, in runs.
    std::vector<bool> differs(size_t(n), false);
    // Inserted rows were taken from next and need no comparison. The comparisons all finish before
    // the first change callback runs.
    for (int j = 0; j < n; ++j) differs[size_t(j)] = kept.contains(next[size_t(j)]) && !steps.same(j);
    for (int j = 0; j < n; ++j) {
        if (!differs[size_t(j)]) continue;
        int last = j;
        while (last + 1 < n && differs[size_t(last + 1)]) ++last;
        steps.change(j, last);
        j = last;
    }
}

KvRowsModelBase::KvRowsModelBase(int columns, QObject* parent) : QAbstractItemModel(parent), columns_(columns) {}

void KvRowsModelBase::setState(State s) {
    if (s == state_) return;
    state_ = s;
    emit stateChanged(s);
}

void KvRowsModelBase::setLoading() { setState(State::loading); }

void KvRowsModelBase::settle(bool empty) {
    // Cleared before stateChanged goes out, so a listener can already ask for more rows.
    asked_ = false;
    setState(empty ? State::empty : State::ready);
}

void KvRowsModelBase::setHasMore(bool more) {
    hasMore_ = more;
    asked_ = false;
}

bool KvRowsModelBase::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && hasMore_ && !asked_ && fetchOnScroll_;
}

void KvRowsModelBase::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !hasMore_ || asked_) return;
    // Set before the signal: a slot that delivers rows at once clears it through settle, and
    // setting it afterwards would block the next request.
    asked_ = true;
    emit moreRequested();
}

QModelIndex KvRowsModelBase::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= storedCount() || column >= columns_) return {};
    return createIndex(row, column);
}

QModelIndex KvRowsModelBase::parent(const QModelIndex&) const { return {}; }

int KvRowsModelBase::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : storedCount(); }

int KvRowsModelBase::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

Qt::ItemFlags KvRowsModelBase::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

KvRowsSteps KvRowsModelBase::flatSteps(std::function<void(int, int)> erase, std::function<void(int, int)> move,
                                       std::function<void(int, int)> insert, std::function<bool(int)> same,
                                       std::function<void(int, int)> assign) {
    KvRowsSteps s;
    s.remove = [this, erase](int first, int last) {
        beginRemoveRows({}, first, last);
        erase(first, last);
        endRemoveRows();
    };
    s.move = [this, move](int from, int to) {
        beginMoveRows({}, from, from, {}, to);
        move(from, to);
        endMoveRows();
    };
    s.insert = [this, insert](int at, int count) {
        // Qt wants an inclusive last row: two rows at 1 are announced as 1 to 2.
        beginInsertRows({}, at, at + count - 1);
        insert(at, count);
        endInsertRows();
    };
    s.same = std::move(same);
    s.change = [this, assign](int first, int last) {
        // The storage changes first, because receivers of dataChanged read the new values straight
        // away.
        assign(first, last);
        emit dataChanged(index(first, 0), index(last, columns_ - 1));
    };
    return s;
}

} // namespace kv
