#pragma once

#include "app/components/kv_button_base.h"
#include "platform/state/provider.h"

namespace kv {

class KvLabel;
class KvSwitch;

// The opt-out row: icon, title, what the switch means now, and the switch. A tap anywhere on the
// row (or on the switch, or Space with focus) asks for the other value through flipRequested().
class NotificationToggleRow : public KvButtonBase {
    Q_OBJECT
public:
    explicit NotificationToggleRow(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const;
    KvSwitch* toggle() const { return switch_; }
    KvLabel* titleLabel() const { return title_; }
    QString subtitle() const;

signals:
    void flipRequested(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvSwitch* switch_;
    KvLabel* title_;
    KvLabel* subtitle_;
};

// "/profile/notifications": the user's opt-out from notifications, shown once the stored
// notification choices have been read; the switch follows the signed-in user's record.
class NotificationSettingsPage : public KvWidget {
    Q_OBJECT
public:
    explicit NotificationSettingsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~NotificationSettingsPage() override;
    bool loaded() const { return loaded_; }
    NotificationToggleRow* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    ProviderContainer& container_;
    bool loaded_ = false;
    QWidget* spinner_;
    QWidget* list_;
    NotificationToggleRow* row_;
    ProviderSubscription preferencesWatch_, userWatch_, userKeep_;
};

} // namespace kv
