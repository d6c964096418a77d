#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

class OfflineBanner;

// Shows a red "You are offline" banner above its child while the connection is down. Starts
// online; integrators connect the connectivity service's changes to setOnline.
class OfflineIndicator : public KvWidget {
    Q_OBJECT
public:
    explicit OfflineIndicator(QWidget* child, QWidget* parent = nullptr);
    bool isOnline() const { return online_; }
    QWidget* child() const { return child_; }
    QWidget* banner() const;

public slots:
    void setOnline(bool online);

private:
    QWidget* child_;
    OfflineBanner* banner_;
    bool online_ = true;
};

} // namespace kv
