#pragma once

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_icon.h"

namespace kv {

class KvLabel;

// A clickable row of the help panels: icon, title, an optional second line and a chevron; while
// hovered the icon and chevron (and the icon box, when boxed) take the accent colour.
class ProfileLinkRow : public KvButtonBase {
    Q_OBJECT
public:
    ProfileLinkRow(KvIcon icon, const QString& title, const QString& subtitle, bool boxed, QWidget* parent = nullptr);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;

private:
    KvIcon icon_;
    QString title_;
    bool boxed_;
    KvLabel* titleLabel_;
};

// The one-pixel divider between rows, 4 above and 4 below.
QWidget* profileRowDivider(QWidget* parent = nullptr);

} // namespace kv
