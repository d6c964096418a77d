/*
 * Lays out a framed section with a header button on top and the caller's content below it. The
 * collapsed state is fixed at construction: a tap only runs the caller's callback, so showing the
 * other state takes a new section built with the other flag. Painting is split between the two
 * widgets: the section fills the header's background and draws the frame, while the header draws
 * only its chevron, title and focus ring on top.
 */
#include "app/pages/sessions/desktop/components/analytics_section_stand_in.h"

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle analyticsStandInTitleStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}); }

class AnalyticsStandInHeader : public KvButtonBase {
public:
    AnalyticsStandInHeader(QString title, bool collapsed, QWidget* parent)
        : KvButtonBase(parent), title_(std::move(title)), collapsed_(collapsed) {
        setObjectName(QStringLiteral("analyticsSectionHeader"));
        setAccessibleName(title_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const double w = KvText::measure(analyticsStandInTitleStyle(), title_, KvText::kUnbounded, {.textScale = textScale()}).width();
        // The 48 covers the 36 before the title and 8 after it, with 4 to spare. A title 100 wide
        // asks for 148, and its text box in paintEvent is then 104 wide, so it is not cut short.
        return QSize(int(std::ceil(w)) + 48, 40);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        // This colour is not painted here; it serves only to pick a chevron colour that is
        // readable on it. It must stay the same mix that the section fills behind the header.
        const QColor bg = mixColor(t.raised, t.raised2, hoverValue());
        p.save();
        // Moving the origin to the chevron's centre makes it turn in place, from pointing down to
        // pointing right when collapsed. The save and restore keep the title and the focus ring
        // out of that rotation.
        p.translate(20, height() / 2.0);
        p.rotate(collapsed_ ? -90.0 : 0.0);
        paintKvIcon(p, QRectF(-9, -9, 18, 18), KvIcon::material(MaterialIcons::expandMore), 18, t.readable(t.inkMuted, bg, 3.0));
        p.restore();
        KvText::draw(p, QRectF(36, 0, width() - 44, height()), analyticsStandInTitleStyle().copyWith({.color = t.ink}), title_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3, t.accent);
    }

private:
    QString title_;
    bool collapsed_;
};

} // namespace

MacOSAnalyticsSectionStandIn::MacOSAnalyticsSectionStandIn(QString title, bool isCollapsed, std::function<void()> onToggle,
                                                           QWidget* content, QWidget* parent)
    : KvWidget(parent), title_(std::move(title)), collapsed_(isCollapsed), content_(content) {
    setObjectName(QStringLiteral("analyticsSection:") + title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    header_ = new AnalyticsStandInHeader(title_, collapsed_, this);
    // Calling an empty std::function throws, so a section without a callback ignores taps.
    connect(header_, &KvButtonBase::tapped, this, [onToggle = std::move(onToggle)] {
        if (onToggle) onToggle();
    });
    column->addWidget(header_);
    if (content_) {
        // The section becomes the parent, and so the owner, of the content. Null content leaves
        // just the header.
        content_->setParent(this);
        column->addWidget(content_);
        content_->setVisible(!collapsed_);
    }
}

void MacOSAnalyticsSectionStandIn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, t.surface, t.line);
    const QRect h = header_->geometry();
    p.fillRect(h, mixColor(t.raised, t.raised2, header_->hoverValue()));
    // QRect::bottom() is the last row inside the rectangle, so the line falls just under the
    // header: with top 1 and height 40, bottom is 40 and the line is at 41.
    if (!collapsed_) KvPaint::hline(p, 1, width() - 1, h.bottom() + 1, t.line);
}

} // namespace kv
