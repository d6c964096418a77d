#pragma once

#include "app/design_system/kv_widget.h"

#include <QString>
#include <functional>

namespace kv {

class KvButtonBase;

// Stands where the analytics views' collapsible titled section goes: a header (chevron and
// title; click, Enter or Space runs the toggle) and, unless collapsed, its content.
class MacOSAnalyticsSectionStandIn : public KvWidget {
    Q_OBJECT
public:
    MacOSAnalyticsSectionStandIn(QString title, bool isCollapsed, std::function<void()> onToggle, QWidget* content,
                                 QWidget* parent = nullptr);
    QString title() const { return title_; }
    bool isCollapsed() const { return collapsed_; }
    KvButtonBase* header() const { return header_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    bool collapsed_;
    KvButtonBase* header_;
    QWidget* content_;
};

} // namespace kv
