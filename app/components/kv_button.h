#pragma once

#include "app/components/kv_button_base.h"
#include "app/components/kv_button_looks.h"

namespace kv {

class KvSpinner;

// A painted label and/or icon button in a look (KvButtonLooks, or a page's own): a rounded box
// whose fill, border and content colours follow the state (normal, hover, pressed, selected,
// disabled), and a focus ring for keyboard focus. Selected is the look's state, apart from Qt's
// checked (a checked checkable button shows it too).
class KvButton : public KvButtonBase {
    Q_OBJECT
public:
    // The compact button of toolbars and banners, in one of three variants; the label is upper-cased.
    KvButton(const QString& label, KvButtonVariant variant = KvButtonVariant::primary, KvIcon icon = {},
             QWidget* parent = nullptr);
    KvButton(KvButtonLook look, const QString& label, KvIcon icon = {}, QWidget* parent = nullptr);
    const KvButtonLook& look() const { return look_; }
    void setLook(KvButtonLook look);
    QString label() const { return label_; }
    // Also the accessible name.
    void setLabel(const QString& label);
    QString shownLabel() const { return look_.uppercase ? label_.toUpper() : label_; }
    KvIcon icon() const { return icon_; }
    void setIcon(KvIcon icon);
    KvButtonVariant variant() const { return variant_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_ || (isCheckable() && isChecked()); }
    // The icon alone in a square (the label stays the accessible name).
    void setIconOnly(bool iconOnly);
    bool isIconOnly() const { return iconOnly_; }
    // A spinner in place of the content; a busy button takes no press when busyDisables.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    void setBusyDisables(bool disables) { busyDisables_ = disables; syncEnabled(); }
    bool isActive() const override { return activeFlag() && !(busy_ && busyDisables_); }
    // The colours of the state shown now.
    QColor fillColor() const;
    QColor contentColor() const;
    QColor borderColor() const;
    // Width with the label (whatever the icon-only setting).
    int fullWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override { update(); }
    void resizeEvent(QResizeEvent*) override;

private:
    const KvButtonColors& stateColors() const;
    void placeSpinner();
    KvButtonLook look_;
    QString label_;
    KvIcon icon_;
    KvButtonVariant variant_ = KvButtonVariant::primary;
    bool selected_ = false;
    bool iconOnly_ = false;
    bool busy_ = false;
    bool busyDisables_ = true;
    KvSpinner* spinner_ = nullptr;
    KvColorAnim* fill_ = nullptr;
    KvColorAnim* border_ = nullptr;
    KvColorAnim* ink_ = nullptr;
};

} // namespace kv
