#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

namespace kv {

class KvLabel;
class KvSwitch;
class KvTileButton;

// "/profile/notifications": the user's opt-out from notifications, shown once the stored
// notification choices have been read; the switch follows the signed-in user's record.
class NotificationSettingsPage : public KvWidget {
    Q_OBJECT
public:
    explicit NotificationSettingsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~NotificationSettingsPage() override;
    bool loaded() const { return loaded_; }
    // The opt-out row: icon, title, what the switch means now, and the switch. A tap anywhere on
    // the row (or on the switch, or Space with focus) asks for the other value; the switch moves
    // only when the reloaded user arrives.
    KvTileButton* row() const { return row_; }
    KvSwitch* rowSwitch() const { return switch_; }
    KvLabel* rowTitle() const { return title_; }
    QString rowSubtitle() const;
    bool isOn() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();
    void setOn(bool on);

    ProviderContainer& container_;
    bool loaded_ = false;
    QWidget* spinner_;
    QWidget* list_;
    KvTileButton* row_;
    KvSwitch* switch_;
    KvLabel* title_;
    KvLabel* subtitle_;
    ProviderSubscription preferencesWatch_, userWatch_, userKeep_;
};

} // namespace kv
