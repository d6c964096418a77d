#pragma once

#include "app/components/kv_panel.h"

#include <array>

namespace kv {

class KvSwitch;

// The profile's "notifications" panel: three channel switches that live only in the panel, and
// the alert types, which cannot be changed.
class NotificationsPanel : public KvPanel {
    Q_OBJECT
public:
    explicit NotificationsPanel(QWidget* parent = nullptr);
    // Push, e-mail and in-app.
    const std::array<KvSwitch*, 3>& switches() const { return switches_; }

private:
    std::array<KvSwitch*, 3> switches_{};
};

} // namespace kv
