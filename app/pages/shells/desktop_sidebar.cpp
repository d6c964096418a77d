/*
 * Builds and paints the coach workspace's collapsible side rail: header, toggle, scrolling list of
 * sections and tiles, footer. The collapsed state lives in a provider; the toggle asks the
 * provider to change it, and the rail, which listens, then hides or shows the section titles and
 * animates its own width. Tiles, toggle and footer choose between a bare icon and a full row by
 * their width at the moment, so they follow the animation without being told. A tile's click
 * travels up as a flat index counted over all sections.
 */
#include "app/pages/shells/desktop_sidebar.h"

#include "app/components/kv_label.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/providers/sidebar_state.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {

namespace {

const QColor kSidebarBrand = argb(0xFFFF4A3D);

QColor sidebarOnSurface(const QWidget* w) { return KvTheme::of(w).colorScheme.onSurface; }
QColor sidebarOnSurfaceVariant(const QWidget* w) {
    const auto& scheme = KvTheme::of(w).colorScheme;
    // The scheme may leave this colour unset, and then the muted ink of the tokens takes its
    // place.
    return scheme.onSurfaceVariant.value_or(KvTokens::of(w).inkMuted);
}
QColor sidebarHover(const QWidget* w) { return withOpacity(KvTheme::of(w).colorScheme.surfaceContainerHighest, 0.5); }

TextStyle sidebarStyle(double size, int weight, double spacing = 0, bool mono = false) {
    TextStyle s = mono ? KvTheme::monoStyle() : KvTheme::sansStyle();
    s.fontSize = size;
    s.fontWeight = weight;
    s.letterSpacing = spacing;
    return s;
}

TextStyle sidebarLabelStyle(bool bold) { return sidebarStyle(13, bold ? 700 : 500, 0.6); }

// The brutalist section header: a short brand mark, the title in capitals, a thin rule.
class SidebarSectionHeader : public KvWidget {
public:
    explicit SidebarSectionHeader(const QString& title) : title_(title.toUpper()) { setFixedHeight(28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double mid = height() / 2.0;
        p.fillRect(QRectF(12, mid - 6, 3, 12), kSidebarBrand);
        const TextStyle style = sidebarStyle(10, 600, 1.2, true);
        const QSizeF size = KvText::measure(style, title_);
        p.setPen(sidebarOnSurfaceVariant(this));
        KvText::draw(p, QRectF(21, mid - size.height() / 2, size.width() + 1, size.height()), style, title_);
        // The title starts at 21 and the rule 8 px after its end: a title 80 px wide puts the
        // start of the rule at 109. The rule stops 12 px before the right edge and is left out
        // when the title reaches that far.
        const double x = 21 + size.width() + 8;
        if (x < width() - 12) KvPaint::hline(p, x, width() - 12, mid, KorvaneTheme::getBorderColor(this));
    }

private:
    QString title_;
};

// "COLLAPSE" / "EXPAND" with its icon.
class SidebarToggleButton : public KvTapWidget {
public:
    SidebarToggleButton(bool collapsedNow, std::function<void()> onTap) : collapsed_(collapsedNow), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("sidebarToggle"));
        connect(this, &KvButtonBase::clicked, this, [this] {
            if (onTap_) onTap_();
        });
        setFixedHeight(36);
        trackHover(100);
        setClickable(true);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(label());
    }
    QString label() const { return width() > 64 ? (collapsed_ ? QStringLiteral("EXPAND") : QStringLiteral("COLLAPSE")) : QString(); }
    void setCollapsed(bool c) {
        collapsed_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hoverValue() > 0) p.fillRect(rect(), withOpacity(sidebarHover(this), 0.5 * hoverValue() * 2));
        // The layout depends on the width, the wording on collapsed_. During the animation the
        // button therefore changes to its bare icon when the width comes down to 64, not at the
        // moment the state changes.
        const bool compact = width() <= 64;
        const KvIcon icon = KvIcon::material(compact ? char32_t(0xe9bd) : char32_t(0xe5d2));
        const QRectF iconBox = compact ? QRectF(0, 0, width(), height()) : QRectF(12, 0, 24, height());
        paintKvIcon(p, iconBox, icon, 18, sidebarOnSurfaceVariant(this));
        if (!compact) {
            p.setPen(sidebarOnSurfaceVariant(this));
            // The text starts at 44 and ends 8 px before the edge, which together make the 52.
            KvText::draw(p, QRectF(44, 0, width() - 52, height()), sidebarLabelStyle(false),
                         collapsed_ ? QStringLiteral("EXPAND") : QStringLiteral("COLLAPSE"),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
        }
        if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4, tokens().accent);
    }

private:
    bool collapsed_;
    std::function<void()> onTap_;
};

} // namespace

// ---- SidebarItemTile ------------------------------------------------------------------------

SidebarItemTile::SidebarItemTile(const SidebarItem& item, int index, bool selected, QWidget* parent)
    : KvTapWidget(parent), item_(item), index_(index), selected_(selected) {
    setObjectName(QStringLiteral("sidebarItem_") + item.label);
    connect(this, &KvButtonBase::clicked, this, [this] { emit itemSelected(index_); });
    setFixedHeight(36);
    trackHover(100);
    setClickable(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(item.label);
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
}

void SidebarItemTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(6, 2, -6, -2);
    QColor iconColor = sidebarOnSurfaceVariant(this);
    QColor labelColor = iconColor;
    if (selected_) {
        KvPaint::box(p, r, 4, withOpacity(kSidebarBrand, 0.08));
        p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), kSidebarBrand);
        // The brand red sits at about 3:1 on its own tint over a white rail: deepen it a little
        // (with room for the rounding of the painted tint).
        const QColor tint = mixColor(KvTheme::of(this).colorScheme.surface, kSidebarBrand, 0.08);
        iconColor = tokens().readable(kSidebarBrand, tint, 3.1);
        labelColor = sidebarOnSurface(this);
    } else if (hoverValue() > 0) {
        // Background and bar fade in with hoverValue, whereas icon and label take their hover
        // colour at once.
        KvPaint::box(p, r, 4, mixColor(Qt::transparent, sidebarHover(this), hoverValue()));
        p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), withOpacity(KorvaneTheme::getBorderColor(this), hoverValue()));
        iconColor = labelColor = sidebarOnSurface(this);
    }
    const bool compact = !showsLabel();
    const QRectF iconBox = compact ? r : QRectF(r.left() + 10, r.top(), 22, r.height());
    paintKvIcon(p, iconBox, selected_ ? item_.selectedIcon : item_.icon, 18, iconColor);
    if (!compact) {
        p.setPen(labelColor);
        // The text starts 40 px into the box and leaves 6 px free at the right, which together
        // make the 46.
        KvText::draw(p, QRectF(r.left() + 40, r.top(), r.width() - 46, r.height()), sidebarLabelStyle(selected_),
                     item_.label.toUpper(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    }
    if (hasFocus()) KvPaint::focusRing(p, r, 4, tokens().accent);
}

void SidebarItemTile::resizeEvent(QResizeEvent* e) {
    // The tile learns of folding through its width alone, so the tooltip is brought up to date on
    // every resize, including the steps of the animation.
    KvTapWidget::resizeEvent(e);
    // The tooltip only while compact.
    setToolTip(showsLabel() ? QString() : item_.label);
}

bool SidebarItemTile::event(QEvent* e) {
    // Answering the event here ends it. Qt passes an unanswered tooltip request on to the parent
    // widget, whose own tooltip could then appear over the label.
    if (e->type() == QEvent::ToolTip && showsLabel()) return true;
    return KvTapWidget::event(e);
}

// ---- DesktopSidebar -------------------------------------------------------------------------

struct DesktopSidebar::Watch {
    ProviderSubscription collapsed;
};

DesktopSidebar::DesktopSidebar(ProviderContainer& container, QList<SidebarSection> sections, int selectedIndex,
                               QWidget* header, QWidget* footer, QWidget* parent)
    : KvWidget(parent), container_(container), watch_(std::make_unique<Watch>()) {
    setObjectName(QStringLiteral("DesktopSidebar"));
    // This value serves the first layout; later changes arrive through the subscription at the end
    // of the constructor, which compares them with it.
    collapsed_ = container_.read(sidebarCollapsedProvider);
    auto* layout = new QVBoxLayout(this);
    // One pixel stays free at the right for the border drawn in paintEvent, which the child
    // widgets would otherwise cover.
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);
    if (header) layout->addWidget(header);
    ProviderContainer* c = &container_;
    // The tap changes the provider, not the rail. The result comes back through the listener
    // below, just like a change made elsewhere, so the rail has one way of folding whatever the
    // cause.
    auto* toggle = new SidebarToggleButton(collapsed_, [c] {
        spawn(c->notifier(sidebarCollapsedProvider).toggle(), "SidebarStateNotifier.toggle");
    });
    toggle_ = toggle;
    layout->addWidget(toggle_);
    // Dividers are empty widgets that reserve 1 px of height. paintEvent finds them by name among
    // the direct children and paints the lines at their positions, so name and parent both matter.
    auto divider = [this] {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setObjectName(QStringLiteral("sidebarDivider"));
        return line;
    };
    layout->addWidget(divider());
    auto* list = new QWidget();
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(0, 8, 0, 8);
    items->setSpacing(2);
    // Runs on across sections, so that it matches AppShell::desktopSidebarIndex. With four items
    // under Navigation and Load under Performance, Load gets 4 and Profile 5. A selectedIndex that
    // no tile reaches leaves all of them unselected.
    int flat = 0;
    for (int s = 0; s < sections.size(); ++s) {
        if (s > 0) items->addSpacing(12);
        auto* header = new SidebarSectionHeader(sections[s].title);
        header->setObjectName(QStringLiteral("sidebarSection_") + sections[s].title);
        header->setVisible(!collapsed_);
        sectionHeaders_ << header;
        items->addWidget(header);
        for (const SidebarItem& item : std::as_const(sections[s].items)) {
            auto* tile = new SidebarItemTile(item, flat, flat == selectedIndex);
            connect(tile, &SidebarItemTile::itemSelected, this, &DesktopSidebar::itemSelected);
            tiles_ << tile;
            items->addWidget(tile);
            ++flat;
        }
    }
    // Takes up spare height, so a short list stays at the top.
    items->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, which is how the tiles come to notice that the rail
    // is folding.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It never scrolls sideways, so it folds with the rail (inside its 1 px border).
    scroll->setMinimumWidth(kCollapsedWidth - 1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this property on, so it has to be switched off after that call;
    // otherwise the list would fill its own background over the rail's surface.
    list->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    layout->addWidget(divider());
    if (footer) layout->addWidget(footer);

    width_ = new QVariantAnimation(this);
    width_->setDuration(200);
    width_->setEasingCurve(QEasingCurve::InOutCubic);
    // A fixed width at each step makes the surrounding layout adjust, so the content beside the
    // rail moves along with it.
    connect(width_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
    setFixedWidth(targetWidth());
    watch_->collapsed = container_.listen(sidebarCollapsedProvider, [this, toggle](const bool& next) {
        // A repeated value must not restart the animation. For a real change collapsed_ is set
        // first, because targetWidth() reads it.
        if (next == collapsed_) return;
        collapsed_ = next;
        toggle->setCollapsed(next);
        for (QWidget* header : std::as_const(sectionHeaders_)) header->setVisible(!next);
        width_->stop();
        // Starting from the present width lets a second toggle in mid-animation turn back from
        // where the rail is, without a jump to either end.
        width_->setStartValue(width());
        width_->setEndValue(targetWidth());
        width_->start();
    });
}

// Defined here because Watch is an incomplete type in the header, and the unique_ptr needs the
// full type to delete it.
DesktopSidebar::~DesktopSidebar() = default;

int DesktopSidebar::targetWidth() const { return collapsed_ ? kCollapsedWidth : kExpandedWidth; }

void DesktopSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), KvTheme::of(this).colorScheme.surface);
    const QColor border = KorvaneTheme::getBorderColor(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), border);
    for (auto* child : findChildren<QWidget*>(QStringLiteral("sidebarDivider"), Qt::FindDirectChildrenOnly))
        p.fillRect(QRect(0, child->y(), width() - 1, 1), border);
}

// ---- header and footer ----------------------------------------------------------------------

DesktopSidebarHeader::DesktopSidebarHeader(bool collapsed, QWidget* parent)
    : KvWidget(parent), collapsed_(collapsed) {
    setObjectName(QStringLiteral("DesktopSidebarHeader"));
    setFixedHeight(56);
}

void DesktopSidebarHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvLook& look = KvLook::of(this);
    const double side = look.controlHeight;
    const double radius = look.itemRadius;
    const double x = collapsed_ ? (width() - side) / 2 : 14;
    const QRectF logo(x, (height() - side) / 2, side, side);
    QPainterPath clip;
    clip.addRoundedRect(logo, radius, radius);
    // Loaded on the first paint and shared by all headers afterwards. If the resource cannot be
    // loaded the pixmap is null, and a filled tile with letters is drawn in its place.
    static const QPixmap image(QStringLiteral(":/assets/images/logo.png"));
    if (!image.isNull()) {
        p.setClipPath(clip);
        p.drawPixmap(logo.toRect(), image);
        // The rounded clip has to be lifted, or the name to the right of the logo would be cut
        // away.
        p.setClipping(false);
    } else {
        p.fillPath(clip, kSidebarBrand);
        p.setPen(tokens().onFill(kSidebarBrand));
        KvText::draw(p, logo, sidebarStyle(side * 0.42, 800), QStringLiteral("KV"),
                     {.alignment = Qt::AlignCenter});
    }
    if (!collapsed_) {
        p.setPen(sidebarOnSurface(this));
        KvText::draw(p, QRectF(logo.right() + 10, 0, width() - logo.right() - 18, height()),
                     sidebarStyle(14, 600), QStringLiteral("Korvane"),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    }
}

DesktopSidebarFooter::DesktopSidebarFooter(bool collapsed, QWidget* parent) : KvTapWidget(parent), collapsed_(collapsed) {
    setObjectName(QStringLiteral("DesktopSidebarFooter"));
    connect(this, &KvButtonBase::clicked, this, &DesktopSidebarFooter::signOutRequested);
    trackHover(KvLook::of(this).hoverMs);
    setClickable(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Log Out"));
    if (collapsed_) setToolTip(QStringLiteral("Log Out"));
}

// The extra 16 leaves 8 px above and below the row, which paintEvent centres.
QSize DesktopSidebarFooter::sizeHint() const { return QSize(200, KvLook::of(this).rowHeight + 16); }

void DesktopSidebarFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvLook& look = KvLook::of(this);
    const double h = look.rowHeight;
    const QRectF row = QRectF(8, (height() - h) / 2, width() - 16, h);
    if (hoverValue() > 0) {
        const QColor hover = look.hover;
        // The hover colour's own opacity is scaled, so it fades in up to that value and no
        // further: an opacity of 0.1 at half hover is painted at 0.05.
        KvPaint::box(p, row, look.itemRadius, withOpacity(hover, hover.alphaF() * hoverValue()));
    }
    const QColor error = look.error;
    // The row is 16 px narrower than the footer, so a footer of 56 px gives a row of 40 and shows
    // the icon alone; from 57 px on the text joins it.
    const bool withText = row.width() > 40;
    const QRectF iconBox = withText ? QRectF(row.left() + 8, row.top(), 22, h) : row;
    paintKvIcon(p, iconBox, KvIcon::material(char32_t(0xe9ba)), 18, error);
    if (withText) {
        p.setPen(error);
        KvText::draw(p, QRectF(iconBox.right() + 8, row.top(), row.right() - iconBox.right() - 12, h),
                     sidebarStyle(13, 500), QStringLiteral("Log Out"),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    }
    if (hasFocus()) KvPaint::focusRing(p, row, 4, tokens().accent);
}

} // namespace kv
