#pragma once

#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kv {

class KvButtonBase;

// A titled block of the information panel that folds open and closed. Its header shows a
// chevron (pointing right while folded), the title, an optional "·" and count, and at its right
// an optional action label whose click runs the action without folding. Starts expanded.
class BrutalistCollapsibleSection : public KvWidget {
    Q_OBJECT
public:
    BrutalistCollapsibleSection(QString title, QList<QWidget*> children, std::optional<int> count = std::nullopt,
                                std::optional<QString> actionLabel = std::nullopt, std::function<void()> action = {},
                                QWidget* parent = nullptr);

    QString title() const { return title_; }
    std::optional<int> count() const { return count_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // The header (click, Enter or Space folds) and the action label's button (null without one).
    SessionSectionHeader* header() const { return header_; }
    KvButtonBase* actionButton() const { return action_; }
    QWidget* body() const { return body_; }

signals:
    void expandedChanged(bool expanded);

private:
    QString title_;
    std::optional<int> count_;
    bool expanded_ = true;
    SessionSectionHeader* header_;
    KvButtonBase* action_ = nullptr;
    QWidget* body_;
};

} // namespace kv
