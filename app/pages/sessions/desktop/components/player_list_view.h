#pragma once

#include "app/pages/sessions/desktop/components/player_list_item.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace kv {

class PlayerListMenu;

// Paints a row of the session player list: the avatar, name, position and time window, then
// the sync progress, a badge or the seven metric cells (on a line of their own when the row is
// too narrow for them beside the name), the hover tint, the focus ring and, on the hovered row,
// the actions button. Every row but the first has the divider above it.
class PlayerListDelegate : public QStyledItemDelegate {
public:
    explicit PlayerListDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's box without its divider, and its actions button, within an item rect.
    static QRect rowBox(const QRect& itemRect, int row);
    static QRect quickActionsBox(const PlayerListItem& item, const QRect& rowBox, double textScale);
    // The metric cells stand on a line of their own at this row width.
    static bool metricsBelow(const PlayerListItem& item, int width, double textScale);
    static int rowHeight(const PlayerListItem& item, int width, double textScale);
};

// The session player list's view: every row shown (the page scrolls), Up / Down choose a row,
// Enter or Space runs its click, the menu key or Shift+F10 opens its menu; Tab enters and
// leaves the list. A click opens the player's analytics or starts a sync, the right button and
// the actions button of the hovered row open the row menu.
class PlayerListView : public QListView {
    Q_OBJECT
public:
    explicit PlayerListView(QWidget* parent = nullptr);

    void setPlayerModel(PlayerListModel* model);
    PlayerListModel* playerModel() const { return model_; }
    // Row n's box (divider left out) and its actions button, in the viewport's coordinates.
    QRect rowRect(int row) const;
    QRect quickActionsRect(int row) const;
    int rowAt(QPoint viewportPos) const;
    int hoveredRow() const { return hovered_; }
    bool showsQuickActions(int row) const { return row >= 0 && row == hovered_; }
    QString quickActionsToolTip() const { return QStringLiteral("Actions"); }
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    void setCurrentRow(int row);
    // The focus came from the keyboard (kept while another window or a popup holds it).
    bool focusRingFlag() const { return keyboardFocus_; }
    bool showsFocusRing(int row) const { return keyboardFocus_ && hasFocus() && row >= 0 && row == currentRow(); }
    double textScale() const;
    // Row n's metric cells stand on a line of their own (too narrow for them beside the name).
    bool showsMetricsBelow(int row) const;
    // The phase (0 to 1) of the running progress bars and spinners.
    double animationPhase(int periodMs) const;

    // Opens row n's menu at a global position.
    PlayerListMenu* showContextMenu(int row, QPoint globalPos);
    void handleMenuAction(int row, const QString& key);
    // Runs row n's primary click (nothing while syncing).
    void activate(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void reset() override;

signals:
    void tapped(int row);
    void syncRequested(int row);
    void reassignPodRequested(int row);
    void setPositionRequested(int row);
    void setLineupRequested(int row, std::optional<bool> isStarter);
    void removeRequested(int row);
    void clearDataRequested(int row);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void setHovered(int row, bool overActions);
    void fitHeight();
    void updateAnimation();
    void connectTheme();
    int contentHeight(int width) const;

    PlayerListModel* model_ = nullptr;
    int hovered_ = -1;
    bool overActions_ = false;
    int pressed_ = -1;
    bool keyboardFocus_ = false;
    QPointer<PlayerListMenu> menu_;
    QVariantAnimation* animation_ = nullptr;
    QPointer<QObject> themeSource_;

public:
    bool quickActionsHot() const { return overActions_; }
};

} // namespace kv
