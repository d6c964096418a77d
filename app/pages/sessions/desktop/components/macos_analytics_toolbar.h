#pragma once
// The bar across a player's analytics: crumbs back to the session list and to the session, the
// BASIC / ADVANCED switch, what the figures are compared with and, comparing with the season,
// which of the player's sessions count.

#include "app/components/kv_button.h"
#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QFlags>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include <QToolButton>

class QHBoxLayout;
class QMenu;

namespace kv {

class AnalyticsDensityToggle;
class KvSpinner;

// The toolbar's buttons (SEGMENT, EXPORT) and menu entries; only those asked for show, and each
// reports through a signal of the toolbar.
enum class AnalyticsToolbarEntry : unsigned {
    resync = 1u << 0,
    segment = 1u << 1,
    recalculateAll = 1u << 2,
    recalculatePB = 1u << 3,
    recache = 1u << 4,
    exportData = 1u << 5,
    compare = 1u << 6,
};
Q_DECLARE_FLAGS(AnalyticsToolbarEntries, AnalyticsToolbarEntry)
Q_DECLARE_OPERATORS_FOR_FLAGS(AnalyticsToolbarEntries)
// The entries that live in the "More actions" menu.
inline constexpr AnalyticsToolbarEntries kAnalyticsMenuEntries{AnalyticsToolbarEntry::resync, AnalyticsToolbarEntry::recalculateAll,
                                                               AnalyticsToolbarEntry::recalculatePB, AnalyticsToolbarEntry::recache,
                                                               AnalyticsToolbarEntry::compare};

// SEGMENT and EXPORT (object name "analyticsBarButton"): a 12-pixel icon and a small bold label in
// an outlined box; accent while hovered.
KvButton* analyticsBarButton(KvIcon icon, const QString& label, QWidget* parent = nullptr);

// "More actions": a menu button whose face spins while a long action runs; the menu opens under
// it and stays usable while busy. Entries: value, label, in order.
class AnalyticsOverflowMenu : public QToolButton {
    Q_OBJECT
public:
    AnalyticsOverflowMenu(AnalyticsToolbarEntries entries, bool busy, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QMenu* actionMenu() const { return menu_; }
    // The entries' values ("resync", "recalc", "recalc_pb", "recache", "compare") and labels.
    QStringList values() const;
    QStringList labels() const;
    // Chooses an entry as a click in the menu would.
    bool choose(const QString& value);
    QSize sizeHint() const override { return QSize(32, 32); }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // An entry was chosen.
    void chosen(AnalyticsToolbarEntry entry);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void fillMenu();
    AnalyticsToolbarEntries entries_;
    QMenu* menu_ = nullptr;
    KvSpinner* spinner_ = nullptr;
    bool busy_ = false;
    bool hovered_ = false;
};

// A framed row of options (radius 8, 2 inside); the chosen one is filled with the accent. A tap
// reports the option's value. Left and Right move between the options.
class AnalyticsSegmentGroup : public KvWidget {
    Q_OBJECT
public:
    using Option = std::pair<QString, QString>; // value, label
    AnalyticsSegmentGroup(std::vector<Option> options, QString selected, QWidget* parent = nullptr);
    QString selected() const { return selected_; }
    QStringList labels() const;
    KvButtonBase* segment(const QString& label) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // An option was tapped (its value).
    void optionChosen(const QString& value);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    std::vector<Option> options_;
    QString selected_;
    std::vector<KvButtonBase*> segments_;
};

class MacOSAnalyticsToolbar : public KvWidget {
    Q_OBJECT
public:
    MacOSAnalyticsToolbar(ProviderContainer& container, QString playerName, QString sessionName, QString sessionTypeLabel,
                          KvNavigator& navigation, QWidget* parent = nullptr, AnalyticsToolbarEntries entries = {},
                          bool isBusy = false);
    ~MacOSAnalyticsToolbar() override;

    // The menu face spins while busy.
    void setBusy(bool busy);
    KvButton* segmentButton() const { return segment_; }
    KvButton* exportButton() const { return export_; }
    // Null when no menu entry is given.
    AnalyticsOverflowMenu* overflowMenu() const { return menu_; }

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
    // Short of room the buttons show their icons alone; shorter still the comparison chips take a
    // second row.
    bool chipsWrapped() const { return wrapped_; }

signals:
    // The session's crumb: back to the session.
    void sessionCrumbTapped();
    // The buttons and menu entries.
    void resyncRequested();
    void segmentRequested();
    void recalculateAllRequested();
    void recalculatePBRequested();
    void recacheRequested();
    void exportRequested();
    void compareRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void refresh();
    void fitRow();
    ProviderContainer& container_;
    QString playerName_, sessionName_, sessionTypeLabel_;
    KvNavigator& navigation_;
    std::set<ComparisonType> builtModes_;
    QHBoxLayout* chips_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QHBoxLayout* wrapRow_ = nullptr;
    QWidget* chipsBox_ = nullptr;
    bool wrapped_ = false;
    bool fitting_ = false;
    KvButtonBase* sessionsCrumb_ = nullptr;
    KvButtonBase* sessionCrumb_ = nullptr;
    AnalyticsDensityToggle* density_ = nullptr;
    AnalyticsSegmentGroup* comparison_ = nullptr;
    AnalyticsSegmentGroup* season_ = nullptr;
    KvButton* segment_ = nullptr;
    KvButton* export_ = nullptr;
    AnalyticsOverflowMenu* menu_ = nullptr;
    ProviderSubscription watch_;
};

} // namespace kv
