#pragma once

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_tap_widget.h"

#include <QString>
#include <functional>

namespace kv {

// A titled, still empty section of the session details page, standing where a section that is
// not built yet goes. With a toggle it collapses and expands like the real sections (click on
// its header, or Enter / Space with keyboard focus).
class SessionSectionStandIn : public KvTapWidget {
    Q_OBJECT
public:
    SessionSectionStandIn(const QString& title, std::function<void()> onToggle = {}, bool isCollapsed = false,
                          QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    // Only the header toggles.
    bool hitButton(const QPoint& pos) const override;

private:
    QString title_;
    std::function<void()> onToggle_;
    bool collapsed_;
};

} // namespace kv
