#pragma once

#include "app/design_system/kv_widget.h"

#include <QString>
#include <functional>

namespace kv {

class KvButtonBase;

// The titled frame of the analytics views: a header (accent bar, title, optional trailing widget
// and, with a toggle, a chevron) over the body. With a toggle the header is a button (click,
// Enter or Space) that calls it; the owner flips the collapsed flag and builds the frame anew.
// Without a toggle the frame is always expanded.
class MacOSAnalyticsSection : public KvWidget {
    Q_OBJECT
public:
    MacOSAnalyticsSection(QString title, bool isCollapsed, std::function<void()> onToggle, QWidget* content,
                          QWidget* parent = nullptr);
    MacOSAnalyticsSection(QString title, bool isCollapsed, std::function<void()> onToggle, QWidget* content, QWidget* trailing,
                          QWidget* parent);
    QString title() const { return title_; }
    // As shown: collapsed only when it has a toggle.
    bool isCollapsed() const { return collapsed_; }
    bool isExpanded() const { return !collapsed_; }
    bool hasToggle() const { return hasToggle_; }
    KvButtonBase* header() const { return header_; }
    QWidget* content() const { return content_; }
    QWidget* trailing() const { return trailing_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString title_;
    bool collapsed_;
    bool hasToggle_;
    KvButtonBase* header_;
    QWidget* content_;
    QWidget* trailing_;
};

} // namespace kv
