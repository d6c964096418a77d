#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// A footer action of KvDialog; its press is the dialog's primaryPressed() or secondaryPressed().
struct KvDialogAction {
    QString label{};
    bool destructive = false;
    bool enabled = true;
};

// A footer button of KvDialog: primary (accent, or red when destructive) or secondary (outlined).
class KvDialogFooterButton : public KvButtonBase {
    Q_OBJECT
public:
    KvDialogFooterButton(const KvDialogAction& action, bool primary, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    bool isActive() const override { return activeFlag() && !busy_; }
    QString label() const { return action_.label; }
    void setLabel(const QString& label);
    QColor fillColor() const;
    QColor borderColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvDialogAction action_;
    bool primary_;
    bool busy_ = false;
    class KvSpinner* spinner_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

} // namespace kv
