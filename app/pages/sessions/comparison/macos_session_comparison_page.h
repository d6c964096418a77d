#pragma once
// Two to four sessions side by side: the top bar (back to the sessions, EXPORT, ADD SESSION),
// the rail of the selected sessions and the comparison body (identity cards, the metrics table,
// the player comparison and the bar charts). All of the comparison's state lives in its holders,
// which this page keeps alive while it is shown.

#include "app/design_system/kv_rebuilding_widget.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/session_comparison/compare_picker_players.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvButtonBase;
class KvScrollArea;
class CompareResultFilters;
class ComparisonChartsGrid;
class ComparisonGridTable;
class PlayerComparisonSection;
struct SessionMetricsAggregate;

class MacOSSessionComparisonPage : public KvRebuildingWidget {
    Q_OBJECT
public:
    enum class Body { noSessions, oneSession, loading, error, noData, filteredOut, content };

    MacOSSessionComparisonPage(ProviderContainer& container, std::vector<QString> sessionIds, KvNavigator& navigation,
                               QWidget* parent = nullptr);
    ~MacOSSessionComparisonPage() override;

    // The ids the route gave.
    const std::vector<QString>& routeSessionIds() const { return routeIds_; }
    Body body() const { return body_; }
    // The rail's cards: each one's name and date texts, in rail order.
    QStringList railNames() const;
    QStringList railDates() const;
    // The ids in rail order: oldest first (undated last) once loaded, else as selected.
    std::vector<QString> railIds() const;
    // The ids compared in the body, oldest first, after the activity filter.
    std::vector<QString> comparedIds() const;
    // The ids an export would write (the selection that passes the activity filter).
    std::vector<QString> exportSessionIds() const;
    // The export's scope flag and players (none: every player).
    std::pair<bool, std::optional<std::vector<QString>>> exportPlayerSubset() const;
    // The rail card's session colour, by rail position.
    QColor railColor(int position) const;

    // Texts of the empty states and the body's message ("Error loading comparison data", …).
    QString bodyMessage() const { return bodyMessage_; }
    // The identity cards' names, in compared order.
    QStringList identityNames() const;
    QString identityOverline() const { return identityOverline_; }

    KvButtonBase* exportButton() const { return export_; }
    KvButtonBase* addSessionButton() const { return addSession_; }
    KvButtonBase* backCrumb() const { return back_; }
    KvButtonBase* bodyButton() const { return bodyButton_; }
    KvButtonBase* railClearAll() const { return clearAll_; }
    KvButtonBase* railAddSession() const { return railAdd_; }
    KvButtonBase* railRemoveButton(int position) const;
    QString railCountText() const { return railCount_; }
    QString bodyChipText() const { return bodyChip_; }

    CompareResultFilters* filters() const { return filters_; }
    ComparisonGridTable* metricsTable() const { return metricsTable_; }
    ComparisonChartsGrid* charts() const { return charts_; }
    PlayerComparisonSection* playerSection() const { return players_; }
    KvScrollArea* content() const { return scroll_; }
    // Whether the metrics and player sections stand side by side.
    bool sectionsSideBySide() const;

    // Opens the picker (the tests' way to the dialog) and the export dialog.
    void openPicker(ComparePickerMode mode);
    void showExportDialog();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void rebuild() override;

private:
    QWidget* buildTopBar();
    QWidget* buildRail();
    QWidget* buildBody();
    QWidget* buildContent();

    ProviderContainer& container_;
    std::vector<QString> routeIds_;
    KvNavigator& navigation_;
    Body body_ = Body::noSessions;
    std::optional<QString> playerMetricKey_;
    std::map<QString, std::vector<double>> chartValues_;
    int scrollY_ = 0;

    std::vector<ProviderSubscription> watches_;
    QVBoxLayout* topSlot_ = nullptr;
    QVBoxLayout* railSlot_ = nullptr;
    QVBoxLayout* bodySlot_ = nullptr;
    QWidget* topBar_ = nullptr;
    QWidget* rail_ = nullptr;
    QWidget* bodyWidget_ = nullptr;
    KvButtonBase* export_ = nullptr;
    KvButtonBase* addSession_ = nullptr;
    KvButtonBase* back_ = nullptr;
    KvButtonBase* bodyButton_ = nullptr;
    KvButtonBase* clearAll_ = nullptr;
    KvButtonBase* railAdd_ = nullptr;
    std::vector<KvButtonBase*> railRemove_;
    std::vector<QColor> railColors_;
    QStringList railNames_, railDates_, identityNames_;
    QString bodyMessage_, identityOverline_, railCount_, bodyChip_;
    CompareResultFilters* filters_ = nullptr;
    ComparisonGridTable* metricsTable_ = nullptr;
    ComparisonChartsGrid* charts_ = nullptr;
    PlayerComparisonSection* players_ = nullptr;
    KvScrollArea* scroll_ = nullptr;
    QWidget* sections_ = nullptr;
};

} // namespace kv
