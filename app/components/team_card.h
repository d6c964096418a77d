#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"

class QVariantAnimation;

namespace kv {

class KvLabel;

// A row of the teams list: sport tile, name (with a badge for the shared generic team), two
// detail lines, location and the player count. A tap (or Enter) reports tapped() when the card
// is tappable; a drag from right to left past 40 % of the width (or the Delete key) reports
// swipeDeleteRequested() once and the card slides back: the screen decides what follows.
class TeamCard : public KvWidget {
    Q_OBJECT
public:
    explicit TeamCard(const TeamModel& team, bool tappable = true, QWidget* parent = nullptr);

    const TeamModel& team() const { return team_; }
    // The team id, or the empty text: keeps a list's card bound to its team.
    QString key() const { return team_.id.value_or(QString()); }

    static KvColor colorFor(const std::optional<QString>& sport);
    static KvIcon iconFor(const std::optional<QString>& sport);
    // Sport (first letter raised) and level, joined with " • ".
    static QString firstDetailLine(const TeamModel& team);
    // Age group and season, joined with " • ".
    static QString secondDetailLine(const TeamModel& team);
    static int playerCountOf(const TeamModel& team) { return int(team.playerCount.value_or(0)); }

    // How far the card is dragged (0 or negative).
    double dragOffset() const { return offset_; }
    QWidget* content() const { return content_; }

signals:
    void tapped();
    void swipeDeleteRequested();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void themeChanged() override;

private:
    void setOffset(double x);

    TeamModel team_;
    bool tappable_;
    QWidget* content_ = nullptr;
    KvLabel* secondDetail_ = nullptr;
    KvLabel* location_ = nullptr;
    double offset_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    QVariantAnimation* back_;
};

} // namespace kv
