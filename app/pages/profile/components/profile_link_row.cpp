/*
 * Builds the rows of link lists and the dividers between them. A row's texts are child labels in a
 * layout, while its icon, icon box and chevron are drawn by a painter in the space the padding
 * keeps free. The padding and the painter's coordinates must therefore be changed together.
 */
#include "app/pages/profile/components/profile_link_row.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

KvTileButton* profileLinkRow(KvIcon icon, const QString& title, const QString& subtitle, bool boxed, QWidget* parent) {
    // On the left, 46 holds the 32-wide icon box and a gap of 14, and 30 holds the 20-wide plain
    // icon and a gap of 10. On the right, 28 holds the 20-wide chevron and a gap of 8.
    auto* row = new KvTileButton({.fill = {}, .border = {}, .radius = 6, .ringInset = 1, .padding = QMargins(boxed ? 46 : 30, 8, 28, 8)},
                                 parent);
    row->setTitle(title);
    row->setSubtitle(subtitle);
    row->setObjectName(QStringLiteral("linkRow"));
    row->setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(". ") + subtitle);
    auto* h = row->hostLayout<QHBoxLayout>();
    h->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new KvLabel(title, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, row);
    titleLabel->setReadableOn(KvColor::surface);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* second = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, row);
        second->setEllipsis(true);
        second->setReadableOn(KvColor::surface);
        texts->addWidget(second);
    }
    h->addLayout(texts, 1);
    row->setMinimumHeight(boxed ? 48 : 40);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only an unboxed row's title follows the hover; a boxed one keeps its ink colour. The label
    // is the connection's context, so the connection ends with it.
    if (!boxed)
        QObject::connect(row, &KvTileButton::hoverToggled, titleLabel,
                         [titleLabel](bool on) { titleLabel->setColorRole(on ? KvColor::accent : KvColor::ink); });
    // The painter outlives this call, so it captures the icon and the flag by value.
    row->setPainter([icon, boxed](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        const double h = w.hoverValue();
        const QColor tone = mixColor(boxed ? t.ink : t.inkMuted, t.accent, h);
        // Everything is centred on the row's actual height: in a row 48 high the icon box runs
        // from 8 to 40.
        const double cy = w.height() / 2.0;
        if (boxed) {
            const QRectF box(0, cy - 16, 32, 32);
            KvPaint::box(p, box.adjusted(0.5, 0.5, -0.5, -0.5), 6, t.background, mixColor(t.lineStrong, t.accent, h));
            paintKvIcon(p, box, icon, 16, tone);
        } else {
            paintKvIcon(p, QRectF(0, cy - 10, 20, 20), icon, 18, tone);
        }
        paintKvIcon(p, QRectF(w.width() - 20, cy - 10, 20, 20), KvIcon::material(MaterialIcons::chevronRight), 18,
                    mixColor(t.inkMuted, t.accent, h));
    });
    return row;
}

QWidget* profileRowDivider(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 4, 0, 4);
    v->addWidget(new KvDivider(w));
    return w;
}

} // namespace kv
