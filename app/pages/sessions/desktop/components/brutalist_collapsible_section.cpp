/*
 * Stacks a header row above a body that holds the given widgets. A tap on the header goes through
 * setExpanded, which turns the chevron, shows or hides the body and then reports the change, so
 * folding from code and by hand take the same path. The action button has its own tap handler and
 * leaves the fold alone.
 */
#include "app/pages/sessions/desktop/components/brutalist_collapsible_section.h"

#include "app/components/kv_button.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle collapsibleTitleStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }

// The header's action: accent capitals, tinted under the pointer.
KvButton* collapsibleSectionAction(const QString& text, QWidget* parent) {
    // The capitals go into the object name too: "Add" is found as "collapsibleAction:ADD".
    const QString label = text.toUpper();
    const KvTone ink = KvTone::readableOn(KvColor::accent, KvColor::surface);
    auto* b = new KvButton({.normal = {{}, {}, ink},
                            .hover = KvButtonColors{KvTone(KvColor::accent).opacity(0.08), {}, ink},
                            .radius = 0,
                            .focusRadius = 3,
                            .focusInset = 1,
                            .text = collapsibleTitleStyle(),
                            .padX = 6,
                            .height = 30,
                            .colorMs = 120},
                           label, {}, parent);
    b->setObjectName(QStringLiteral("collapsibleAction:") + label);
    return b;
}

} // namespace

BrutalistCollapsibleSection::BrutalistCollapsibleSection(QString title, QList<QWidget*> children, std::optional<int> count,
                                                         std::optional<QString> actionLabel, std::function<void()> action,
                                                         QWidget* parent)
    : KvWidget(parent), title_(std::move(title)), count_(count) {
    // Reads the member, since the parameter has been moved from by now.
    setObjectName(QStringLiteral("infoSection:") + title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    header_ = infoSectionHeader(title_, count_, this);
    connect(header_, &KvButtonBase::tapped, this, [this] { setExpanded(!expanded_); });
    // The stretch hands spare width to the header, which pushes the action to the right edge.
    headerRow->addWidget(header_, 1);
    // Both parts are needed: a label without a function, or a function without a label, gives no
    // button and leaves action_ null.
    if (actionLabel && action) {
        action_ = collapsibleSectionAction(*actionLabel, this);
        connect(action_, &KvButtonBase::tapped, this, [action = std::move(action)] { action(); });
        headerRow->addWidget(action_);
    }
    column->addLayout(headerRow);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("infoSectionBody"));
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(6);
    // Adding a child to this layout makes body_ its parent, so the children hide and are destroyed
    // with the body.
    for (QWidget* child : children) bodyColumn->addWidget(child);
    column->addWidget(body_);
}

void BrutalistCollapsibleSection::setExpanded(bool expanded) {
    // Setting the present state again does nothing, so expandedChanged reports real changes.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    header_->setFolded(!expanded);
    body_->setVisible(expanded);
    emit expandedChanged(expanded);
}

} // namespace kv
