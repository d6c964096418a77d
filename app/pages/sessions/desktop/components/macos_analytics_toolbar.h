#pragma once
// The bar across a player's analytics: crumbs back to the session list and to the session, the
// BASIC / ADVANCED switch, what the figures are compared with and, comparing with the season,
// which of the player's sessions count.

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"
#include "app/pages/sessions/desktop/session_page_navigation.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QHBoxLayout;

namespace kv {

class AnalyticsDensityToggle;

// A framed row of options (radius 8, 2 inside); the chosen one is filled with the accent. A tap
// reports the option's value. Left and Right move between the options.
class AnalyticsSegmentGroup : public KvWidget {
    Q_OBJECT
public:
    using Option = std::pair<QString, QString>; // value, label
    AnalyticsSegmentGroup(std::vector<Option> options, QString selected, std::function<void(const QString&)> onChange,
                          QWidget* parent = nullptr);
    QString selected() const { return selected_; }
    QStringList labels() const;
    KvButtonBase* segment(const QString& label) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<Option> options_;
    QString selected_;
    std::vector<KvButtonBase*> segments_;
};

class MacOSAnalyticsToolbar : public KvWidget {
    Q_OBJECT
public:
    MacOSAnalyticsToolbar(ProviderContainer& container, QString playerName, QString sessionName, QString sessionTypeLabel,
                          SessionPageNavigation navigation, QWidget* parent = nullptr);
    ~MacOSAnalyticsToolbar() override;

    // The mode the comparison chips show for a set of comparisons.
    static AnalyticsComparisonMode comparisonModeFromState(const std::set<ComparisonType>& modes);
    // Writes the chosen mode into the holder; the season afresh takes the session's kind.
    void applyComparisonMode(AnalyticsComparisonMode mode);

    QStringList crumbTexts() const;
    KvButtonBase* sessionsCrumb() const { return sessionsCrumb_; }
    KvButtonBase* sessionCrumb() const { return sessionCrumb_; }
    AnalyticsSegmentGroup* comparisonChips() const { return comparison_; }
    // Null unless the mode is VS SEASON.
    AnalyticsSegmentGroup* seasonChips() const { return season_; }
    AnalyticsDensityToggle* densityToggle() const { return density_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    ProviderContainer& container_;
    QString playerName_, sessionName_, sessionTypeLabel_;
    SessionPageNavigation navigation_;
    std::set<ComparisonType> builtModes_;
    QHBoxLayout* chips_ = nullptr;
    KvButtonBase* sessionsCrumb_ = nullptr;
    KvButtonBase* sessionCrumb_ = nullptr;
    AnalyticsDensityToggle* density_ = nullptr;
    AnalyticsSegmentGroup* comparison_ = nullptr;
    AnalyticsSegmentGroup* season_ = nullptr;
    ProviderSubscription watch_;
};

} // namespace kv
