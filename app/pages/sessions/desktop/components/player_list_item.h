#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_model.h"
#include "app/models/sync_progress.h"
#include "app/pages/sessions/desktop/components/merged_player.h"
#include "app/pages/sessions/desktop/components/player_list_menu.h"
#include "app/providers/sessions/segment_apply_provider.h"

#include <QPointer>
#include <QString>
#include <optional>

class QHBoxLayout;

namespace kv {

class KvIconButton;

// What the section hands one row on each rebuild.
struct PlayerListItemInput {
    MergedPlayer player{};
    SessionModel session{};
    SpeedUnit speedUnit = SpeedUnit::kmh;
    DistanceUnit distanceUnit = DistanceUnit::meters;
    std::optional<SyncProgress> syncProgress = std::nullopt;
    bool isSyncing = false;
    bool isSynced = false;
    std::optional<PlayerSegmentApplyState> segmentApplyState = std::nullopt;
    bool canClearData = false; // the section offers clearing (players with data)
};

// Texts of the row, kept apart from the widgets so they can be checked on their own.
namespace PlayerListItemText {
// First characters of the first two blank-separated parts, upper-cased.
QString initials(const QString& displayName);
// "10:00 – 11:35 (1H 35M)": the player's recorded window when the row holds its first and last
// point, else the session's window narrowed by the segments of the player and of the whole
// session; none without a usable window.
std::optional<QString> timeRange(const SessionModel& session, const SessionDataModel* row = nullptr, const QString& playerId = {});
// Metric cell values: none when missing or not above the cell's threshold.
std::optional<QString> distance(std::optional<double> metres, DistanceUnit unit);
std::optional<QString> speed(std::optional<double> metresPerSecond, SpeedUnit unit);
std::optional<QString> sprints(std::optional<int64_t> count);
std::optional<QString> load(std::optional<double> playerLoad);
// "RED", "AMBER", "GREEN" or none.
std::optional<QString> intensity(const std::optional<QString>& sessionIntensity);
} // namespace PlayerListItemText

// One row of the session player list: avatar, name, position and time window, then the sync
// state or the seven metric cells; a click opens the player's analytics or starts a sync, the
// right button and the hover button open the row menu.
class PlayerListItem : public KvWidget {
    Q_OBJECT
public:
    enum class PrimaryAction { none, tap, sync };
    // The badge of the status column (none: progress or metric cells are shown).
    struct Badge {
        QString text;
        KvColor tone;
    };

    explicit PlayerListItem(PlayerListItemInput input, QWidget* parent = nullptr);

    const PlayerListItemInput& input() const { return input_; }
    PrimaryAction primaryAction() const;
    std::optional<QString> effectivePosition() const;
    std::optional<Badge> badge() const;
    bool showsSyncProgress() const;
    bool showsMetrics() const;
    // The row menu's entries, in order (dividers included).
    QList<PlayerMenuEntry> menuEntries() const;
    // Opens the row menu at a global position.
    PlayerListMenu* showContextMenu(QPoint globalPos);
    void handleMenuAction(const QString& key);
    // Runs the primary click (nothing while syncing).
    void activate();
    KvIconButton* quickActionsButton() const { return actions_; }
    bool showsFocusRing() const { return keyboardFocus_ && hasFocus(); }
    // The focus came from the keyboard (kept while another window or a popup holds it).
    bool focusRingFlag() const { return keyboardFocus_; }
    // Takes the keyboard focus, with the focus ring or without (a rebuilt row taking over).
    void takeFocus(bool ring);
    // The metric cells stand on a line of their own (the row is too narrow for them beside the name).
    bool showsMetricsBelow() const { return narrow_; }
    QSize minimumSizeHint() const override;

signals:
    void tapped();
    void syncRequested();
    void reassignPodRequested();
    void setPositionRequested();
    void setLineupRequested(std::optional<bool> isStarter);
    void removeRequested();
    void clearDataRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void hoverChanged() override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    QWidget* buildAvatar();
    QWidget* buildTextColumn();
    QWidget* buildStatusOrMetrics();
    QWidget* buildStatusBadge(const Badge& badge);
    QWidget* buildSyncProgress(const SyncProgress& progress);
    QWidget* buildMetrics();
    void updateCursorForAction();
    int textColumnWidthNeeded() const;
    int wideWidthNeeded() const;
    void fitMetrics();

    PlayerListItemInput input_;
    KvIconButton* actions_ = nullptr;
    QPointer<PlayerListMenu> menu_;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
    KvColorAnim* background_ = nullptr;
    QHBoxLayout* top_ = nullptr;
    QHBoxLayout* below_ = nullptr;
    QWidget* textColumn_ = nullptr;
    QWidget* metrics_ = nullptr;
    int metricsLineWidth_ = 0;
    bool narrow_ = false;
};

} // namespace kv
