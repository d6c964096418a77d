#include "app/pages/sessions/desktop/components/brutalist_collapsible_section.h"

#include "app/components/kv_button_base.h"
#include "app/pages/sessions/desktop/components/collapsible_section_header.h"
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

// The action label at the header's right end, in the accent colour.
class CollapsibleSectionAction : public KvButtonBase {
public:
    CollapsibleSectionAction(QString label, QWidget* parent) : KvButtonBase(parent), label_(std::move(label).toUpper()) {
        setObjectName(QStringLiteral("collapsibleAction:") + label_);
        setAccessibleName(label_);
        trackHover(120);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const double w = KvText::measure(collapsibleTitleStyle(), label_, KvText::kUnbounded, {.textScale = textScale()}).width();
        return QSize(int(std::ceil(w + 12)), 30);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        const QColor ink = t.readable(t.accent, t.surface);
        if (hoverValue() > 0) p.fillRect(rect(), withOpacity(t.accent, 0.08 * hoverValue()));
        KvText::draw(p, QRectF(rect()), collapsibleTitleStyle().copyWith({.color = ink}), label_,
                     {.alignment = Qt::AlignCenter, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3, t.accent);
    }

private:
    QString label_;
};

} // namespace

BrutalistCollapsibleSection::BrutalistCollapsibleSection(QString title, QList<QWidget*> children, std::optional<int> count,
                                                         std::optional<QString> actionLabel, std::function<void()> action,
                                                         QWidget* parent)
    : KvWidget(parent), title_(std::move(title)), count_(count) {
    setObjectName(QStringLiteral("infoSection:") + title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    auto* header = new CollapsibleSectionHeader(title_, count_, this);
    header_ = header;
    connect(header_, &KvButtonBase::tapped, this, [this] { setExpanded(!expanded_); });
    headerRow->addWidget(header_, 1);
    if (actionLabel && action) {
        action_ = new CollapsibleSectionAction(*actionLabel, this);
        connect(action_, &KvButtonBase::tapped, this, [action = std::move(action)] { action(); });
        headerRow->addWidget(action_);
    }
    column->addLayout(headerRow);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("infoSectionBody"));
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(6);
    for (QWidget* child : children) bodyColumn->addWidget(child);
    column->addWidget(body_);
}

void BrutalistCollapsibleSection::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    static_cast<CollapsibleSectionHeader*>(header_)->setFolded(!expanded);
    body_->setVisible(expanded);
    emit expandedChanged(expanded);
}

} // namespace kv
