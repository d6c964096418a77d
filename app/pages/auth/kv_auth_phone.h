#pragma once

#include "app/design_system/kv_tap_widget.h"

#include <QSize>

namespace kv {

// Whether the window around the widget is phone-sized (its shorter side under 600).
bool isPhoneWindow(const QWidget* context);

// Holds a small child centred. In a phone-size window the holder is at least `minimum` and a tap
// anywhere on it counts (tapped(); the child reports taps on itself and keeps the focus); elsewhere
// it is exactly the child's size.
class PhoneMinTapTarget : public KvTapWidget {
    Q_OBJECT
public:
    explicit PhoneMinTapTarget(QWidget* child, QSize minimum = QSize(48, 48), QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    bool isEnlarged() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* child_;
    QSize minimum_;
    QWidget* watchedWindow_ = nullptr;
};

} // namespace kv
