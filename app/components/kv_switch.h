#pragma once

#include <QAbstractButton>

namespace kv {

// An on/off switch in the accent colour: a click or Space flips it (toggled() reports the new
// value). A switch whose owner keeps the value elsewhere turns setFollowsClicks(false) and sets
// the shown value itself after each flipRequested().
class KvSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit KvSwitch(bool on = false, QWidget* parent = nullptr);
    // Off: a click or Space only emits flipRequested(!isChecked()); the switch keeps its value.
    void setFollowsClicks(bool follows) { follows_ = follows; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QColor trackColor() const;

signals:
    void flipRequested(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void focusInEvent(QFocusEvent*) override;

private:
    bool follows_ = true;
    bool keyboardFocus_ = false;
};

} // namespace kv
