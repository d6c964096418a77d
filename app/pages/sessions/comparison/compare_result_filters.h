#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/session_metrics_aggregate.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

class KvChipRow;
class KvFilterChip;

// Lines of the row's chips start at the left edge.
KvChipRow* startAlignedChipRow(KvChipRow* row);

// The comparison's filter bar: the activity type, players or positions, and in the positions
// scope one chip per position of the given (already filtered) sessions. It reads and sets the
// comparison holders and rebuilds when they change.
class CompareResultFilters : public KvWidget {
    Q_OBJECT
public:
    CompareResultFilters(ProviderContainer& container, std::vector<SessionMetricsAggregate> aggregates, QWidget* parent = nullptr);
    ~CompareResultFilters() override;

    // The chip of a row ("TYPE:", "COMPARE:", "POSITION:") by its shown label, or nullptr.
    KvFilterChip* chip(const QString& row, const QString& label) const;
    // The labels of a row's chips, in order; empty when the row is not shown.
    QStringList chipLabels(const QString& row) const;

private:
    void rebuild();

    ProviderContainer& container_;
    std::vector<SessionMetricsAggregate> aggregates_;
    std::vector<ProviderSubscription> watches_;
    QWidget* rows_ = nullptr;
    bool rebuildQueued_ = false;
};

// "Fewer than two sessions match this activity filter.", centred, at most 420 wide.
class CompareActivityFilterEmptyHint : public KvWidget {
    Q_OBJECT
public:
    explicit CompareActivityFilterEmptyHint(QWidget* parent = nullptr);
    static QString text();
};

} // namespace kv
