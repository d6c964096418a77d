#pragma once
// "/players/:id/performance": one player's performance, full screen. A toolbar (back, the name,
// export, refresh), the body by the player's and the summary's states, and a status bar. The
// data state has three columns: the profile sidebar with the load overview (resizable, from
// 1008 wide, 900 in the macOS look), the trends and the session history, and the Context panel
// with the peer comparison, the last session and the personal bests (from 1366, 1024 macOS).

#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_look.h"
#include "app/models/player_model.h"
#include "app/models/player_performance.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace kv {

class KvLabel;
class _SidebarResizeHandle;

class MacOSPlayerPerformancePage : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerPerformancePage(ProviderContainer& container, QString playerId, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPlayerPerformancePage() override;

    enum class Shows { loading, error, notFound, empty, data };
    Shows shows() const { return shows_; }

    // The breakpoints by the window's width and the look.
    static bool sidebarShownAt(double windowWidth, const KvLook& look);
    static bool quickStatsShownAt(double windowWidth, const KvLook& look);
    // The sidebar's upper bound for a body width: W - 300 (with the panel) - 8 - 640, within 360..520.
    static double sidebarUpperBound(double bodyWidth, bool quickStats);
    // The avatar's initials; empty parts of the name are skipped.
    static QString _getInitials(const QString& displayName);

    double storedSidebarWidth() const { return sidebarWidth_; }
    double shownSidebarWidth() const;
    bool sidebarShown() const;
    bool quickStatsShown() const;
    // The handle's drag and double click.
    void resizeSidebar(double dx);
    void resetSidebar();

    QString title() const;
    QString statusText() const;
    QString statusPosition() const;
    QString messageTitle() const { return messageTitle_; }
    QString messageText() const { return messageText_; }
    QWidget* actionButton() const { return action_; }
    QWidget* backButton() const { return back_; }
    QWidget* exportButton() const { return export_; }
    QWidget* refreshButton() const { return refresh_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* quickStats() const { return quick_; }
    QWidget* mainContent() const { return main_; }
    _SidebarResizeHandle* handle() const { return handle_; }

    void _refreshData();
    void _exportData();

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void queueRebuild();
    void rebuild();
    void applyColumns();
    QWidget* buildMessage(const QString& title, const QString& text, char32_t icon, KvColor iconColor, const QString& button, bool retry);
    QWidget* buildColumns(const PlayerModel& player, const PlayerPerformance& performance);
    double windowWidth() const;

    ProviderContainer& container_;
    QString playerId_;
    KvNavigator& navigation_;
    Shows shows_ = Shows::loading;
    double sidebarWidth_ = 360;
    std::optional<PlayerModel> player_;
    bool rebuildQueued_ = false;
    bool reloadPlayer_ = false;
    std::vector<ProviderSubscription> watches_;
    KvLabel* title_;
    KvLabel* status_;
    KvLabel* position_;
    QWidget* back_;
    QWidget* export_;
    QWidget* refresh_;
    QWidget* body_ = nullptr;
    QHBoxLayout* bodyLayout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* sidebar_ = nullptr;
    _SidebarResizeHandle* handle_ = nullptr;
    QWidget* main_ = nullptr;
    QWidget* quick_ = nullptr;
    QWidget* action_ = nullptr;
    QString messageTitle_, messageText_;
    QString shownKey_;
};

} // namespace kv
