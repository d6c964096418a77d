#include "app/pages/templates/desktop/components/template_library_button.h"

#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

TemplateLibraryButton::TemplateLibraryButton(Kind kind, const QString& label, std::optional<KvIcon> icon, bool macOS, QWidget* parent)
    : KvButtonBase(parent), kind_(kind), label_(label), icon_(icon), macOS_(macOS), fill_(new KvColorAnim(this, macOS ? 100 : 83)) {
    setObjectName(label);
    setAccessibleName(label);
    if (kind == Kind::toolbarIcon) setToolTip(label);
    trackHover(macOS ? 100 : 83);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(kind == Kind::sidebarItem ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TemplateLibraryButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

TextStyle TemplateLibraryButton::textStyle() const {
    switch (kind_) {
    case Kind::tab: return KvTheme::sansStyle({.fontSize = 12, .fontWeight = selected_ ? 600 : 500});
    case Kind::sidebarItem: return KvTheme::sansStyle({.fontSize = 13, .fontWeight = selected_ ? 600 : 500});
    case Kind::primary: return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600});
    default: return KvTheme::sansStyle({.fontSize = macOS_ ? 13.0 : 14.0, .fontWeight = 500});
    }
}

QColor TemplateLibraryButton::fillColor() const {
    const KvTokens& t = tokens();
    const bool dark = t.brightness == Brightness::dark;
    const QColor hover = macOS_ ? MacOSStyling::getHoverColor(this) : WindowsStyling::getHoverBackground(this);
    switch (kind_) {
    case Kind::toolbarIcon: return hovered() ? hover : QColor(Qt::transparent);
    case Kind::tab: return selected_ ? withOpacity(t.accent, 0.2) : QColor(Qt::transparent);
    case Kind::sidebarItem: return selected_ ? withOpacity(t.accent, 0.15) : hovered() ? hover : QColor(Qt::transparent);
    case Kind::primary: return hovered() ? t.accent.lighter(110) : t.accent;
    case Kind::secondary:
        return hovered() ? hover : dark ? withOpacity(Qt::white, 0.05) : withOpacity(Qt::black, 0.03);
    case Kind::destructive:
        return hovered() ? withOpacity(t.red, 0.1) : dark ? withOpacity(Qt::white, 0.05) : withOpacity(Qt::black, 0.03);
    }
    return Qt::transparent;
}

QColor TemplateLibraryButton::contentColor() const {
    const KvTokens& t = tokens();
    QColor c;
    switch (kind_) {
    case Kind::toolbarIcon: c = hovered() ? t.accent : t.inkMuted; break;
    case Kind::tab: c = selected_ ? t.accent : t.inkMuted; break;
    case Kind::sidebarItem: c = selected_ ? t.accent : t.ink; break;
    case Kind::primary: return t.onFill(t.accent);
    case Kind::secondary: c = t.ink; break;
    case Kind::destructive: c = t.red; break;
    }
    // Read against the page (or the tab strip's tint) under a translucent fill.
    QColor under = t.surface;
    if (kind_ == Kind::tab) under = t.isDark() ? under.lighter(115) : under.darker(104);
    const QColor f = fillColor();
    const double a = f.alphaF();
    const QColor bg = QColor::fromRgbF(under.redF() * (1 - a) + f.redF() * a, under.greenF() * (1 - a) + f.greenF() * a,
                                       under.blueF() * (1 - a) + f.blueF() * a);
    return t.readable(c, bg, 5.0);
}

QSize TemplateLibraryButton::sizeHint() const {
    if (kind_ == Kind::toolbarIcon) return QSize(32, 32);
    const double text = label_.isEmpty() ? 0 : KvText::measure(textStyle(), label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    const double icon = icon_ ? (kind_ == Kind::secondary || kind_ == Kind::destructive ? 14 : 16) + (label_.isEmpty() ? 0 : 6) : 0;
    const int h = kind_ == Kind::tab ? 24 : kind_ == Kind::sidebarItem ? 32 : 34;
    return QSize(int(std::ceil(text + icon + (kind_ == Kind::tab ? 24 : 24))), h);
}

QSize TemplateLibraryButton::minimumSizeHint() const {
    if (kind_ == Kind::sidebarItem) return QSize(80, sizeHint().height());
    return sizeHint();
}

void TemplateLibraryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = Qt::transparent;
    if (kind_ == Kind::secondary || kind_ == Kind::destructive)
        border = macOS_ ? MacOSStyling::getPanelBorderColor(this) : WindowsStyling::getCardStroke(this);
    KvPaint::box(p, r, 6, fill_->value(fillColor()), border, macOS_ ? 0.5 : 1);
    const QColor ink = contentColor();
    TextStyle s = textStyle();
    s.color = ink;
    const double iconSize = kind_ == Kind::secondary || kind_ == Kind::destructive ? 14 : 16;
    if (kind_ == Kind::toolbarIcon) {
        if (icon_) paintKvIcon(p, r, *icon_, iconSize, ink);
    } else if (kind_ == Kind::sidebarItem) {
        double x = 10;
        if (icon_) {
            paintKvIcon(p, QRectF(x, 0, iconSize, height()), *icon_, iconSize, selected_ ? ink : t.readable(t.inkMuted, t.surface));
            x += iconSize + 10;
        }
        KvText::draw(p, QRectF(x, 0, width() - x - 8, height()), s, label_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    } else {
        const double textW = label_.isEmpty() ? 0 : KvText::measure(s, label_, KvText::kUnbounded, {.textScale = textScale()}).width();
        const double total = textW + (icon_ ? iconSize + (label_.isEmpty() ? 0 : 6) : 0);
        double x = (width() - total) / 2;
        if (icon_) {
            paintKvIcon(p, QRectF(x, 0, iconSize, height()), *icon_, iconSize, ink);
            x += iconSize + 6;
        }
        if (!label_.isEmpty())
            KvText::draw(p, QRectF(x, 0, textW + 1, height()), s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, t.accent);
}

} // namespace kv
