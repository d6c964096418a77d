#include "app/pages/profile/components/profile_link_row.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

ProfileLinkRow::ProfileLinkRow(KvIcon icon, const QString& title, const QString& subtitle, bool boxed, QWidget* parent)
    : KvButtonBase(parent), icon_(icon), title_(title), boxed_(boxed) {
    setObjectName(QStringLiteral("linkRow"));
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(". ") + subtitle);
    setFocusPolicy(Qt::StrongFocus);
    trackHover(100);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(boxed ? 46 : 30, 8, 28, 8);
    h->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    titleLabel_ = new KvLabel(title, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, this);
    titleLabel_->setReadableOn(KvColor::surface);
    texts->addWidget(titleLabel_);
    if (!subtitle.isEmpty()) {
        auto* second = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, this);
        second->setEllipsis(true);
        second->setReadableOn(KvColor::surface);
        texts->addWidget(second);
    }
    h->addLayout(texts, 1);
    setMinimumHeight(boxed ? 48 : 40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProfileLinkRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const double h = hoverValue();
    const QColor tone = mixColor(boxed_ ? t.ink : t.inkMuted, t.accent, h);
    const double cy = height() / 2.0;
    if (boxed_) {
        const QRectF box(0, cy - 16, 32, 32);
        KvPaint::box(p, box.adjusted(0.5, 0.5, -0.5, -0.5), 6, t.background, mixColor(t.lineStrong, t.accent, h));
        paintKvIcon(p, box, icon_, 16, tone);
    } else {
        paintKvIcon(p, QRectF(0, cy - 10, 20, 20), icon_, 18, tone);
    }
    paintKvIcon(p, QRectF(width() - 20, cy - 10, 20, 20), KvIcon::material(MaterialIcons::chevronRight), 18,
                mixColor(t.inkMuted, t.accent, h));
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, t.accent);
}

void ProfileLinkRow::hoverChanged() {
    if (!boxed_) titleLabel_->setColorRole(hovered() ? KvColor::accent : KvColor::ink);
}

QWidget* profileRowDivider(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 4, 0, 4);
    v->addWidget(new KvDivider(w));
    return w;
}

} // namespace kv
