/*
 * Turns a bare tile button into one of several looks by installing callbacks for its size, minimum
 * size and painting. Kind and icon are captured at creation and stay fixed, while title,
 * selection, hover and text scale are read from the button on each call. Measuring and painting
 * take their font from the same helper, so the space asked for fits the text drawn. The text
 * colour is in turn derived from the fill helper, so a new fill reaches it without a second edit.
 */
#include "app/pages/templates/desktop/components/template_library_button.h"

#include "app/components/kv_tile_button.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

// Selected tabs and sidebar items get weight 600 instead of 500 and so measure wider. Code that
// changes the selection of a tab has to have its geometry updated, as setTabIndex does.
TextStyle templateButtonText(const QWidget* w, TemplateButtonKind kind, bool selected) {
    switch (kind) {
    case TemplateButtonKind::tab: return KvTheme::sansStyle({.fontSize = 12, .fontWeight = selected ? 600 : 500});
    case TemplateButtonKind::sidebarItem: return KvTheme::sansStyle({.fontSize = 13, .fontWeight = selected ? 600 : 500});
    case TemplateButtonKind::primary: return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600});
    default: return KvTheme::sansStyle({.fontSize = KvLook::of(w).controlText, .fontWeight = 500});
    }
}

// Selection wins over hover for sidebar items, and tabs show no hover fill at all. Several results
// are translucent, so they cannot be used as a background for contrast until they are blended with
// what lies below.
QColor templateButtonFill(const KvTileButton& b, TemplateButtonKind kind) {
    const KvTokens& t = b.tokens();
    const bool dark = t.brightness == Brightness::dark;
    const QColor hover = KvLook::of(&b).hover;
    switch (kind) {
    case TemplateButtonKind::toolbarIcon: return b.hovered() ? hover : QColor(Qt::transparent);
    case TemplateButtonKind::tab: return b.isSelected() ? withOpacity(t.accent, 0.2) : QColor(Qt::transparent);
    case TemplateButtonKind::sidebarItem: return b.isSelected() ? withOpacity(t.accent, 0.15) : b.hovered() ? hover : QColor(Qt::transparent);
    case TemplateButtonKind::primary: return b.hovered() ? t.accent.lighter(110) : t.accent;
    case TemplateButtonKind::secondary:
        return b.hovered() ? hover : dark ? withOpacity(Qt::white, 0.05) : withOpacity(Qt::black, 0.03);
    case TemplateButtonKind::destructive:
        return b.hovered() ? withOpacity(t.red, 0.1) : dark ? withOpacity(Qt::white, 0.05) : withOpacity(Qt::black, 0.03);
    }
    return Qt::transparent;
}

// The colour of the label and icon in the current state, read against the page (or the tab
// strip's tint) under the translucent fill.
QColor templateButtonContent(const KvTileButton& b, TemplateButtonKind kind) {
    const KvTokens& t = b.tokens();
    QColor c;
    switch (kind) {
    case TemplateButtonKind::toolbarIcon: c = b.hovered() ? t.accent : t.inkMuted; break;
    case TemplateButtonKind::tab: c = b.isSelected() ? t.accent : t.inkMuted; break;
    case TemplateButtonKind::sidebarItem: c = b.isSelected() ? t.accent : t.ink; break;
    // The label here depends on the accent alone, so this kind leaves before the blending below.
    case TemplateButtonKind::primary: return t.onFill(t.accent);
    case TemplateButtonKind::secondary: c = t.ink; break;
    case TemplateButtonKind::destructive: c = t.red; break;
    }
    QColor under = t.surface;
    // Tabs sit on the tinted strip instead of the plain surface. Lightening or darkening the
    // surface a little stands in for that tint.
    if (kind == TemplateButtonKind::tab) under = t.isDark() ? under.lighter(115) : under.darker(104);
    const QColor f = templateButtonFill(b, kind);
    const double a = f.alphaF();
    // Ordinary alpha blending per channel, giving an opaque colour. A white fill at 0.05 over a
    // channel of 0.2 gives 0.2 × 0.95 + 1 × 0.05 = 0.24, and a transparent fill leaves the
    // background as it is.
    const QColor bg = QColor::fromRgbF(under.redF() * (1 - a) + f.redF() * a, under.greenF() * (1 - a) + f.greenF() * a,
                                       under.blueF() * (1 - a) + f.blueF() * a);
    return t.readable(c, bg, 5.0);
}

} // namespace

KvTileButton* templateLibraryButton(TemplateButtonKind kind, const QString& label, std::optional<KvIcon> icon, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setTitle(label);
    b->setObjectName(label);
    b->setAccessibleName(label);
    // This kind paints no text, so the tooltip is where a mouse user can read the label.
    if (kind == TemplateButtonKind::toolbarIcon) b->setToolTip(label);
    // Sidebar items stretch to the width of their column; the other kinds keep the width of their
    // size hint unless the caller sets another policy.
    b->setSizePolicy(kind == TemplateButtonKind::sidebarItem ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    const double iconSize = kind == TemplateButtonKind::secondary || kind == TemplateButtonKind::destructive ? 14 : 16;
    // The callback runs long after this function has returned, so its captures are copies. The
    // inner b is the button handed in at each call and hides the outer pointer of that name.
    b->setSizeHint([kind, icon, iconSize](const KvTileButton& b) {
        if (kind == TemplateButtonKind::toolbarIcon) return QSize(32, 32);
        const QString label = b.title();
        const double text = label.isEmpty()
            ? 0
            : KvText::measure(templateButtonText(&b, kind, b.isSelected()), label, KvText::kUnbounded, {.textScale = b.textScale()}).width();
        const double iconWidth = icon ? iconSize + (label.isEmpty() ? 0 : 6) : 0;
        const int h = kind == TemplateButtonKind::tab ? 24 : kind == TemplateButtonKind::sidebarItem ? 32 : 34;
        // The 24 is 12 of padding on each side. A primary button with text 40.3 wide and an icon
        // needs 40.3 + 16 + 6 + 24 = 86.3, rounded up to 87 so that the text is not cut.
        return QSize(int(std::ceil(text + iconWidth + 24)), h);
    });
    // A sidebar item may shrink to 80 because its text is elided. The other text buttons draw
    // without an ellipsis, so they must not get narrower than their hint.
    b->setMinimumSizeHint([kind](const KvTileButton& b) {
        if (kind == TemplateButtonKind::sidebarItem) return QSize(80, b.sizeHint().height());
        return b.sizeHint();
    });
    // Created once, outside the painter, so that the animation keeps its state from one repaint to
    // the next. The painter holds the bare pointer and needs it to live as long as the button.
    auto* fill = new KvColorAnim(b, KvLook::of(b).hoverMs);
    b->setPainter([kind, icon, iconSize, fill](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = Qt::transparent;
        if (kind == TemplateButtonKind::secondary || kind == TemplateButtonKind::destructive)
            border = KvLook::of(&b).stroke;
        KvPaint::box(p, r, 6, fill->value(templateButtonFill(b, kind)), border, KvLook::of(&b).strokeWidth);
        const QColor ink = templateButtonContent(b, kind);
        TextStyle s = templateButtonText(&b, kind, b.isSelected());
        s.color = ink;
        const QString label = b.title();
        const double scale = b.textScale();
        if (kind == TemplateButtonKind::toolbarIcon) {
            if (icon) paintKvIcon(p, r, *icon, iconSize, ink);
        } else if (kind == TemplateButtonKind::sidebarItem) {
            // With an icon of 16 at x = 10, the text starts at 36; without one it starts at 10. It
            // ends 8 before the right edge.
            double x = 10;
            if (icon) {
                paintKvIcon(p, QRectF(x, 0, iconSize, b.height()), *icon, iconSize, b.isSelected() ? ink : t.readable(t.inkMuted, t.surface));
                x += iconSize + 10;
            }
            KvText::draw(p, QRectF(x, 0, b.width() - x - 8, b.height()), s, label,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        } else {
            // This sum must match the one in the size hint. In a button 86 wide, text of 40 and an
            // icon of 16 total 62, so the icon starts at 12 and the text at 34, leaving 12 at the
            // end.
            const double textW = label.isEmpty() ? 0 : KvText::measure(s, label, KvText::kUnbounded, {.textScale = scale}).width();
            const double total = textW + (icon ? iconSize + (label.isEmpty() ? 0 : 6) : 0);
            double x = (b.width() - total) / 2;
            if (icon) {
                paintKvIcon(p, QRectF(x, 0, iconSize, b.height()), *icon, iconSize, ink);
                x += iconSize + 6;
            }
            // The text box is 1 wider than measured, which leaves room for rounding at its right
            // edge.
            if (!label.isEmpty())
                KvText::draw(p, QRectF(x, 0, textW + 1, b.height()), s, label, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        }
        // Drawn last so that the ring lies over the fill and border, and only for focus that the
        // button reports as coming from the keyboard.
        if (b.keyboardFocused()) KvPaint::focusRing(p, r, 6, t.accent);
    });
    return b;
}

} // namespace kv
