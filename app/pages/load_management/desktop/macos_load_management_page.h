#pragma once
// The squad load-management page: toolbar (back link, title, range, risk filter, refresh), team
// sidebar, the three squad panels, the risk summary and the status bar.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace kv {

class KvButtonBase;
class KvLabel;
class LoadProgressionChart;
class PlayerLoadCards;
class RecoveryTimeline;

class MacOSLoadManagementPage : public KvWidget {
    Q_OBJECT
public:
    MacOSLoadManagementPage(ProviderContainer& container, std::optional<QString> teamId = std::nullopt, QWidget* parent = nullptr);
    ~MacOSLoadManagementPage() override;

    std::optional<QString> selectedTeamId() const { return selectedTeam_; }
    QString riskLevel() const { return riskLevel_; }
    int rangeDays() const { return rangeDays_; }
    void selectTeam(std::optional<QString> teamId);
    void setRiskLevel(const QString& level);
    void setRangeDays(int days);
    // Reloads the teams, the readiness summary shown and the three panels.
    void refresh();
    int refreshes() const { return refreshes_; }

    bool sidebarShown() const;
    bool riskPanelShown() const;
    QString statusLeftText() const;
    QString statusRightText() const;
    // "Total Players" and the five bars' counts of the players the choices keep, as shown; empty
    // while loading or failed.
    QStringList riskSummaryTexts() const;
    // The team items' labels and counts ("All Teams 16", "Korvane Academy U16 8").
    QStringList teamItemTexts() const;
    QString refreshTooltip() const;
    // The toolbar's risk choices' labels, in order.
    QStringList riskOptionTexts() const;
    QWidget* sidebar() const { return sidebar_; }
    KvButtonBase* teamItem(int index) const;

    LoadProgressionChart* progression() const { return progression_; }
    RecoveryTimeline* recovery() const { return recovery_; }
    PlayerLoadCards* cards() const { return cards_; }

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void buildToolbar();
    void showTeams();
    void showRisk();
    void showStatus();
    void layoutPanels();
    // The toolbar's gaps full or tight; its width at each, measured once per build of the bar.
    int setToolbarTight(bool tight);
    void measureToolbar();
    // Tight gaps when the page is narrower than the bar at full gaps.
    void fitToolbar();
    void watchTeam();
    // The choices' players to every panel, and the risk summary of them.
    void applyFilters();
    // The sidebar's width for a page of this width: the look's width, at most a fifth of the page.
    int sidebarWidthFor(int pageWidth) const;

    ProviderContainer& container_;
    std::optional<QString> selectedTeam_;
    QString riskLevel_ = QStringLiteral("ALL");
    int rangeDays_ = 28;
    int refreshes_ = 0;
    ProviderSubscription teamsWatch_, rosterWatch_, membersWatch_, loadsWatch_, recoveryWatch_, lookWatch_;
    QHBoxLayout* toolbar_;
    // The fixed gaps of the toolbar (after the back link, after the title, before refresh) and their full widths.
    std::vector<std::pair<QSpacerItem*, int>> toolbarGaps_;
    int toolbarFullWidth_ = 0;
    bool toolbarTight_ = false;
    QList<KvButtonBase*> rangeOptions_, riskOptions_;
    KvButtonBase* refreshButton_ = nullptr;
    QWidget* sidebar_;
    QVBoxLayout* teamList_;
    QList<KvButtonBase*> teamItems_;
    QWidget* riskPanel_;
    QVBoxLayout* riskBody_;
    QStringList riskTexts_;
    KvLabel* statusLeft_;
    KvLabel* statusRight_;
    LoadProgressionChart* progression_;
    RecoveryTimeline* recovery_;
    PlayerLoadCards* cards_;
};

} // namespace kv
