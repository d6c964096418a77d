#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_button_looks.h"

#include <QPointer>

namespace kv {

class KvSpinner;

// A footer action of KvDialog; its press is the dialog's primaryPressed() or secondaryPressed().
struct KvDialogAction {
    QString label{};
    bool destructive = false;
    bool enabled = true;
};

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
    // One of the design system's buttons (KvButtonStyle).
    KvButton(KvButtonStyle style, const QString& label, KvIcon icon = {}, QWidget* parent = nullptr);
    // A page's main action, busy from the start when asked.
    static KvButton* primary(const QString& label, KvIcon icon = {}, bool busy = false, QWidget* parent = nullptr);
    // The outlined button beside the primary one; compact for bars.
    static KvButton* secondary(const QString& label, KvIcon icon = {}, bool compact = false, QWidget* parent = nullptr);
    // The text alone, in the accent (the subtle ink while inactive).
    static KvButton* textButton(const QString& label, bool bold = false, QWidget* parent = nullptr);
    // A footer button of KvDialog: primary (accent, or red when destructive) or secondary (outlined);
    // busy, the primary one shows a spinner and the secondary one only takes no press.
    static KvButton* dialogFooter(const KvDialogAction& action, bool primary, QWidget* parent = nullptr);
    // The template sheets' main action, filled with the accent (40 % while inactive, 90 % under the
    // pointer; the label white or black, whichever reads): the label follows the icon, or a small
    // spinner while busy (a busy one still takes presses). Stretches; its object name is the label.
    static KvButton* brutalistPrimary(const QString& label, KvIcon icon = {}, QWidget* parent = nullptr);
    // The template sheets' plain action: transparent with a border; under the pointer the border and
    // the label take the accent. Inactive: the border at 40 %, the label muted at 50 %.
    static KvButton* brutalistSecondary(const QString& label, QWidget* parent = nullptr);
    // The style it was made with, if any.
    std::optional<KvButtonStyle> style() const { return style_; }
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
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override { update(); }
    void resizeEvent(QResizeEvent*) override;

private:
    const KvButtonColors& stateColors() const;
    // The content of a leadSlot look: the slot's width (the icon or the busy spinner, else 0),
    // the label's measured width and the content's left edge.
    struct LeadPlacement {
        double leadW;
        double textW;
        double x;
    };
    LeadPlacement leadPlacement() const;
    // Black or white, whichever reads on the fill as it shows over the surface.
    QColor inkOnShownFill(QColor fill) const;
    void placeSpinner();
    KvButtonLook look_;
    QString label_;
    KvIcon icon_;
    KvButtonVariant variant_ = KvButtonVariant::primary;
    std::optional<KvButtonStyle> style_;
    bool selected_ = false;
    bool iconOnly_ = false;
    bool busy_ = false;
    bool busyDisables_ = true;
    KvSpinner* spinner_ = nullptr;
    KvColorAnim* fill_ = nullptr;
    KvColorAnim* border_ = nullptr;
    KvColorAnim* ink_ = nullptr;
};

// Keeps the labelled buttons of a bar whole: they show their labels while the bar's layout has
// room for them at full width, else all of them their icons alone, each label then its button's
// tooltip (a tooltip of its own stays). The bar asks for no more than its width with the icons, so
// a narrow window never cuts a label or pushes a button out. Buttons without an icon keep their
// labels. Follows the bar's resizes and layout changes; owned by the bar.
class KvButtonFit : public QObject {
    Q_OBJECT
public:
    KvButtonFit(QWidget* bar, QList<KvButton*> buttons);
    bool isCompact() const { return compact_; }
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* bar_;
    QList<QPointer<KvButton>> buttons_;
    bool compact_ = false;
    bool fitting_ = false;
};

} // namespace kv
