#pragma once
// Rows with a key each, kept by a model for the life of its view: new rows replace the old ones
// by inserting, removing, moving and changing only the rows that differ, so the view keeps its
// current row, selection and scroll position. The model tells whether its rows are still on their
// way (loading), none (empty) or there (ready); "load more" is fetchMore.

#include <QAbstractItemModel>
#include <QString>
#include <concepts>
#include <functional>
#include <utility>
#include <vector>

namespace kv {

// The steps that turn one list of rows into the next, as a model makes them: each callback makes
// the model's begin/end calls and changes its storage. Rows are counted in the list as it stands
// at that step; `next` is the list being reached.
struct KvRowsSteps {
    // Rows first..last go.
    std::function<void(int first, int last)> remove;
    // Row from goes before row to (counted before the move, as beginMoveRows counts).
    std::function<void(int from, int to)> move;
    // next[at .. at + count) come in at row at.
    std::function<void(int at, int count)> insert;
    // Whether row at already equals next[at].
    std::function<bool(int at)> same;
    // Rows first..last take next[first..last].
    std::function<void(int first, int last)> change;
};

// Takes `keys` to `next` through the steps: removes the keys that went, moves the fewest rows that
// put the rest in order, inserts the new ones in runs, then changes the rows that differ. A key
// that repeats counts once per occurrence. Nothing happens for an identical list.
void kvApplyRowSteps(std::vector<QString>& keys, std::vector<QString> next, const KvRowsSteps& steps);

// The untyped half (moc cannot read templates): the state, "load more", and a flat list's
// indexes. A tree of rows derives from it too and keeps its own indexes.
class KvRowsModelBase : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
public:
    enum class State { loading, empty, ready };
    Q_ENUM(State)

    explicit KvRowsModelBase(int columns = 1, QObject* parent = nullptr);

    State state() const { return state_; }
    // The rows are on their way: the ones shown stay until the next rows come.
    void setLoading();
    // Whether the source has rows beyond these; fetchMore asks for them once until the source tells
    // again or new rows come.
    bool hasMore() const { return hasMore_; }
    void setHasMore(bool more);
    // Views fetch more on their own when scrolled to the end (or not filled) only when this is on;
    // otherwise more comes when something calls fetchMore (a "load more" button).
    void setFetchOnScroll(bool on) { fetchOnScroll_ = on; }
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void stateChanged(kv::KvRowsModelBase::State state);
    // fetchMore: the source is asked for the rows beyond these.
    void moreRequested();

protected:
    // The rows stored at the top level.
    virtual int storedCount() const = 0;
    // New rows are in: empty or ready, and more may be asked for again.
    void settle(bool empty);
    // The steps for a flat list at the top level: the model's begin/end calls around the storage's.
    KvRowsSteps flatSteps(std::function<void(int, int)> erase, std::function<void(int, int)> move,
                          std::function<void(int, int)> insert, std::function<bool(int)> same,
                          std::function<void(int, int)> assign);

    std::vector<QString> keys_;

private:
    void setState(State s);

    int columns_;
    State state_ = State::loading;
    bool hasMore_ = false;
    bool asked_ = false;
    bool fetchOnScroll_ = false;
};

// A flat list of typed rows. The key names a row across lists (an id); rows with the same key
// that compare unequal are changed in place (dataChanged); after setRows the rows are the new
// ones. Subclasses give the data of a row.
template <typename Row>
class KvRowsModel : public KvRowsModelBase {
public:
    using KeyOf = std::function<QString(const Row&)>;
    using SameAs = std::function<bool(const Row&, const Row&)>;

    explicit KvRowsModel(KeyOf key, QObject* parent = nullptr, int columns = 1, SameAs same = {})
        : KvRowsModelBase(columns, parent), key_(std::move(key)), same_(std::move(same)) {
        if (!same_) {
            if constexpr (std::equality_comparable<Row>) same_ = [](const Row& a, const Row& b) { return a == b; };
            else same_ = [](const Row&, const Row&) { return false; };
        }
    }

    const std::vector<Row>& rows() const { return rows_; }
    int size() const { return int(rows_.size()); }
    const Row& row(int i) const { return rows_[size_t(i)]; }
    // The row of an index of this model, or null.
    const Row* rowAt(const QModelIndex& index) const {
        return index.isValid() && index.model() == this && index.row() < size() ? &rows_[size_t(index.row())] : nullptr;
    }
    // The row with this key, or -1.
    int rowOf(const QString& key) const {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (key_(rows_[i]) == key) return int(i);
        return -1;
    }

    void setRows(std::vector<Row> next) {
        std::vector<QString> keys;
        keys.reserve(next.size());
        for (const Row& r : next) keys.push_back(key_(r));
        const std::vector<Row>* target = &next;
        kvApplyRowSteps(keys_, std::move(keys),
                        flatSteps([this](int first, int last) { rows_.erase(rows_.begin() + first, rows_.begin() + last + 1); },
                                  [this](int from, int to) {
                                      Row r = std::move(rows_[size_t(from)]);
                                      rows_.erase(rows_.begin() + from);
                                      rows_.insert(rows_.begin() + (to > from ? to - 1 : to), std::move(r));
                                  },
                                  [this, target](int at, int count) {
                                      rows_.insert(rows_.begin() + at, target->begin() + at, target->begin() + at + count);
                                  },
                                  [this, target](int at) { return same_(rows_[size_t(at)], (*target)[size_t(at)]); },
                                  [this, target](int first, int last) {
                                      for (int i = first; i <= last; ++i) rows_[size_t(i)] = (*target)[size_t(i)];
                                  }));
        // The rows stand as the new ones now: those that compared the same take the new values too.
        rows_ = std::move(next);
        settle(rows_.empty());
    }

    // Row i takes r, which keeps its key; dataChanged when it differs.
    void setRow(int i, Row r) {
        const bool same = same_(rows_[size_t(i)], r);
        rows_[size_t(i)] = std::move(r);
        if (!same) emit dataChanged(index(i, 0), index(i, columnCount() - 1));
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        const Row* r = rowAt(index);
        return r ? rowData(*r, index.column(), role) : QVariant();
    }

protected:
    virtual QVariant rowData(const Row&, int /*column*/, int /*role*/) const { return {}; }
    int storedCount() const override { return size(); }

private:
    KeyOf key_;
    SameAs same_;
    std::vector<Row> rows_;
};

} // namespace kv
