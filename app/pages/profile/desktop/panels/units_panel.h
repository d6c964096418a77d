#pragma once

#include "app/components/kv_panel.h"
#include "platform/state/provider.h"

namespace kv {

class KvTwoColumn;
class ProfileOptionRow;

// The profile's "units" panel: the speed and distance units of every figure shown.
class UnitsPanel : public KvPanel {
    Q_OBJECT
public:
    explicit UnitsPanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~UnitsPanel() override;
    ProfileOptionRow* speedRow() const { return speed_; }
    ProfileOptionRow* distanceRow() const { return distance_; }
    KvTwoColumn* columns() const { return columns_; }

private:
    void sync();

    ProviderContainer& container_;
    ProfileOptionRow* speed_;
    ProfileOptionRow* distance_;
    KvTwoColumn* columns_;
    ProviderSubscription speedWatch_, distanceWatch_;
};

} // namespace kv
