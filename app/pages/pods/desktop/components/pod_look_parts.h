#pragma once
// Pieces of the pod overview and recordings pages drawn in the current desktop look: the side
// panel, the hover item, the section header, and a menu button (icon, label, chevron, and an
// optional direction arrow that is a button of its own).

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_icon.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QMenu;

namespace kv {

class KvTileButton;

// The parts of the application's look (KvLook): the macOS translucent panel or the Windows
// Mica panel around child.
QWidget* podLookPanel(QWidget* child, bool rightBorder = false, bool leftBorder = false);
// The hover item of the look; tap (when given) runs on a click.
QWidget* podLookHoverItem(QWidget* child, bool selected, std::function<void()> tap, double radius = 6);
QWidget* podLookSectionHeader(const QString& title);

// One entry of a choice menu: its label and the value it stands for.
struct PodMenuEntry {
    QString label;
    QString value;
};

// Opens a menu just below anchor; the current entry is bold with a check mark; a choice runs onChoose.
QMenu* openPodChoiceMenu(QWidget* anchor, const std::vector<PodMenuEntry>& entries, const QString& current,
                         std::function<void(const QString&)> onChoose);

// A full-width destructive button: red text on a faint red fill over the look's side panel.
KvTileButton* podPanelDangerButton(KvIcon icon, const QString& label, QWidget* parent = nullptr);

class PodMenuButton : public KvButtonBase {
    Q_OBJECT
public:
    PodMenuButton(KvIcon icon, QString label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    // Shows an arrow after the label (up when ascending); a click on it emits arrowTapped() instead of tapped().
    void setDirection(bool ascending);
    bool ascending() const { return ascending_; }
    QRect arrowRect() const;
    QSize sizeHint() const override;

signals:
    void arrowTapped();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    // The arrow (a part of its own).
    int partAt(const QPoint& pos) const override;

private:
    KvIcon icon_;
    QString label_;
    bool hasDirection_ = false;
    bool ascending_ = true;
};

} // namespace kv
