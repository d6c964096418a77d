/*
 * Builds and paints a titled, optionally collapsible frame around content handed in by its owner.
 * The constructor puts a tile button as the header over a padded body and hides that body when the
 * frame is collapsed. A tap runs the owner's callback and changes nothing in the frame itself,
 * whose collapsed state is fixed when it is built. The layout margins and paintBody() share the
 * same constants, so the painted border encloses exactly the area that was laid out.
 */
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The gap is part of the widget's own height. The constructor reserves it as a bottom margin and
// paintBody() leaves it unpainted, so both have to use this value.
constexpr int kSectionGapBelow = 16;
constexpr int kSectionPadding = 18;

// The header row: its bar and chevron are painted, the title and trailing widget are laid out.
KvTileButton* analyticsSectionHeader(const QString& title, bool expanded, bool toggles, QWidget* trailing, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("analyticsSectionHeader"));
    b->setAccessibleName(title);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without a toggle the header is still a tile button, but it can't take the focus and shows
    // the plain arrow, so it doesn't look as if it could be pressed.
    if (!toggles) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
    }
    auto* h = new QHBoxLayout(b);
    // The bar is painted from 18 to 20 and the title starts at 30. On the right, 44 is kept free
    // for the chevron, which takes 18 after an inset of 18 and leaves 8 of air.
    h->setContentsMargins(kSectionPadding + 12, 12, toggles ? kSectionPadding + 26 : kSectionPadding, 12);
    h->setSpacing(12);
    auto* label = new KvLabel(title.toUpper(), KvTheme::monoStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink);
    label->setObjectName(QStringLiteral("sectionTitle"));
    label->setReadableOn(KvColor::surface);
    label->setEllipsis(true);
    // Lets presses on the title through to the button below. The trailing widget doesn't get this
    // and keeps its own clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(label, 0, Qt::AlignVCenter);
    if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter);
    h->addStretch(1);
    // The painter holds copies of both flags, so a header shows one state for its whole life.
    b->setPainter([expanded, toggles](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        if (toggles && b.hoverValue() > 0) {
            QColor hover = t.ink;
            hover.setAlphaF(0.03 * b.hoverValue());
            p.fillRect(b.rect().adjusted(1, 1, -1, 0), hover);
        }
        p.fillRect(QRectF(kSectionPadding, (b.height() - 18) / 2.0, 2, 18), expanded ? t.accent : t.lineStrong);
        if (toggles) {
            const QRectF chevron(b.width() - kSectionPadding - 18, (b.height() - 18) / 2.0, 18, 18);
            paintKvIcon(p, chevron, KvIcon::material(expanded ? char32_t(0xe5ce) : char32_t(MaterialIcons::expandMore)), 18,
                        t.readable(t.inkSubtle, t.surface, 3.0));
        }
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(2, 2, -2, -2), 6, t.accent);
    });
    return b;
}

// The padded body. A box layout sizes a body whose content wraps by its height for the width,
// which may fall short of what the content needs at least; the body keeps that minimum.
class AnalyticsSectionBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest && layout()) {
            // A layout request arrives when the needs of the content have changed, so the minimum
            // is read again here. It includes the padding of 18 on each side.
            const int least = layout()->totalMinimumSize().height();
            if (least != minimumHeight()) setMinimumHeight(least);
        }
        return QWidget::event(e);
    }
};

} // namespace

MacOSAnalyticsSection::MacOSAnalyticsSection(QString title, bool isCollapsed, std::function<void()> onToggle, QWidget* content,
                                             QWidget* parent)
    : MacOSAnalyticsSection(std::move(title), isCollapsed, std::move(onToggle), content, nullptr, parent) {}

MacOSAnalyticsSection::MacOSAnalyticsSection(QString title, bool isCollapsed, std::function<void()> onToggle, QWidget* content,
                                             QWidget* trailing, QWidget* parent)
    : KvWidget(parent), title_(std::move(title)), collapsed_(onToggle && isCollapsed), hasToggle_(bool(onToggle)), content_(content),
      trailing_(trailing) {
    setObjectName(QStringLiteral("analyticsSection:") + title_);
    // Its height follows its width (the body's texts and card grids wrap): a fixed vertical policy
    // would cap it at the height of its preferred width, short of what a narrower frame needs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    // The margin of 1 keeps the children off the painted border.
    column->setContentsMargins(1, 1, 1, 1 + kSectionGapBelow);
    column->setSpacing(0);
    header_ = analyticsSectionHeader(title_, !collapsed_, hasToggle_, trailing_, this);
    if (hasToggle_)
        connect(header_, &KvButtonBase::tapped, this, [onToggle = std::move(onToggle)] { onToggle(); });
    column->addWidget(header_);
    if (content_) {
        auto* pad = new AnalyticsSectionBody(this);
        pad->setObjectName(QStringLiteral("analyticsSectionBody"));
        auto* v = new QVBoxLayout(pad);
        v->setContentsMargins(kSectionPadding, kSectionPadding, kSectionPadding, kSectionPadding);
        v->addWidget(content_);
        column->addWidget(pad);
        // The content is laid in even when collapsed, so it has an owner and content() stays
        // valid. A hidden body takes no room, which leaves the frame as tall as its header.
        pad->setVisible(!collapsed_);
    }
}

void MacOSAnalyticsSection::paintBody(QPainter& p, const KvTokens& t) {
    // The half pixel puts the one pixel wide border on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kSectionGapBelow);
    KvPaint::box(p, frame, 8, t.surface, t.line);
    // bottom() is the header's last row, so the line lies on the first row beneath it, and only
    // where a body follows.
    if (!collapsed_ && content_) KvPaint::hline(p, 1, width() - 1, header_->geometry().bottom() + 1, t.line);
}

} // namespace kv
