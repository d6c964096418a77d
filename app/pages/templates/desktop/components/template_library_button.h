#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// The painted buttons of the template library: toolbar icons, tabs, sidebar rows, filled and
// secondary buttons. Hover colours follow the Windows or the macOS look.
class TemplateLibraryButton : public KvButtonBase {
    Q_OBJECT
public:
    enum class Kind { toolbarIcon, tab, sidebarItem, primary, secondary, destructive };
    TemplateLibraryButton(Kind kind, const QString& label, std::optional<KvIcon> icon, bool macOS, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString label() const { return label_; }
    Kind kind() const { return kind_; }
    std::optional<KvIcon> icon() const { return icon_; }
    // The colour of the label and icon in the current state.
    QColor contentColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextStyle textStyle() const;
    Kind kind_;
    QString label_;
    std::optional<KvIcon> icon_;
    bool macOS_;
    bool selected_ = false;
    KvColorAnim* fill_;
};

} // namespace kv
