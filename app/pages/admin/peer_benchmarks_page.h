#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/standard_snackbar.h"

#include "app/design_system/kv_widget.h"
#include "app/models/peer_benchmark_row.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

class QListView;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace kv {

class KvChip;
class KvDialog;
class KvDropdownField;
class KvFormField;
class KvLabel;
class KvButton;
struct PeerBenchmarkDefault;
struct PeerBenchmarksState;
class SportOptionModel;

// "Top speed"'s muted line: scope · key · "mean 8" · "p50 7.5" · "p90 —", joined by "  ·  ".
QString peerBenchmarkDetails(const PeerBenchmarkRow& row);
// The sports offered: the backend's options in lower case, else rugby, football and soccer.
QStringList peerBenchmarkSports(const std::vector<SportOptionModel>* options);
// The grain choices: all, global, the groups, then the positions.
QStringList peerBenchmarkGrains(const PeerBenchmarksState& state);

// The rows shown.
class PeerBenchmarkModel : public KvRowsModel<PeerBenchmarkRow> {
    Q_OBJECT
public:
    explicit PeerBenchmarkModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// A row: the metric in bold, its details, the source and year chips and, unless observed, the
// delete button. A click opens the edit dialog; Enter edits, Delete deletes.
class PeerBenchmarkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;
    explicit PeerBenchmarkDelegate(QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    static QRect deleteRect(const QRect& item);

signals:
    void editRequested(int row);
    void deleteRequested(int row);

private:
    QWidget* view_;
    KvChip* toneChips_[3]; // default, accent, green
};

// What the add dialog returns.
struct PeerBenchmarkAddResult {
    QString sport;
    QString category;
    QString metricKey;
    std::optional<QString> positionGroup;
    std::optional<QString> position;
    std::optional<double> mean, p50, p90;
};

// "ADD DEFAULT": opened with the page's sport, category, groups, positions and loaded rows.
KvDialog* makeAddBenchmarkDialog(QStringList sports, std::function<QStringList(const QString&)> categoriesFor, QString sport,
                                 QString category, QStringList groups, QStringList positions, std::vector<PeerBenchmarkRow> rows);
// What the edit dialog returns.
struct PeerBenchmarkValues {
    std::optional<double> mean, p50, p90;
};
// "EDIT BENCHMARK" for a row; closes with the three values.
KvDialog* makeEditBenchmarkDialog(const PeerBenchmarkRow& row);
// "DELETE BENCHMARK"; closes with true on DELETE.
KvDialog* makeDeleteBenchmarkDialog(const PeerBenchmarkRow& row);

// "/admin/settings/benchmarks": the default comparison values by sport, category and position.
class PeerBenchmarksPage : public KvWidget {
    Q_OBJECT
public:
    explicit PeerBenchmarksPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~PeerBenchmarksPage() override;

    QListView* list() const { return list_; }
    PeerBenchmarkModel* model() const { return model_; }
    KvDropdownField* sportField() const { return sport_; }
    KvDropdownField* categoryField() const { return category_; }
    KvDropdownField* grainField() const { return grain_; }
    KvDropdownField* metricField() const { return metric_; }
    KvButton* addButton() const { return add_; }
    KvButton* refreshButton() const { return refresh_; }
    KvLabel* errorLabel() const { return error_; }
    KvLabel* emptyLabel() const { return empty_; }
    bool showsLoading() const;

    // The dialogs, also reached from the controls.
    QCoro::Task<void> addDefault();
    QCoro::Task<void> editRow(PeerBenchmarkRow row);
    QCoro::Task<void> confirmDelete(PeerBenchmarkRow row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply();
    void rebuildFilters(const PeerBenchmarksState& s);
    QStringList sports() const;
    QStringList categories(const QString& current) const;
    void showSnack(const QString& text, SnackbarType type);
    void back();
    ProviderContainer& container_;
    ProviderSubscription watch_, sportsWatch_, categoriesWatch_;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* panel_;
    QWidget* errorStrip_;
    KvLabel* error_;
    QHBoxLayout* filters_;
    KvDropdownField* sport_ = nullptr;
    KvDropdownField* category_ = nullptr;
    KvDropdownField* grain_ = nullptr;
    KvDropdownField* metric_ = nullptr;
    KvButton* refresh_;
    KvButton* add_;
    KvLabel* empty_;
    QListView* list_;
    PeerBenchmarkModel* model_;
};

} // namespace kv
