/*
 * Paints a back control whose background tint, left bar, chevron and label all follow one hover
 * value, and leaves presses, keys and focus to KvButtonBase. A plain link only emits tapped(); the
 * dashboard one also carries its own navigation.
 */
#include "app/components/kv_back_link.h"
#include "app/components/kv_desktop.h"
#include "app/config/route_paths.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvBackLink::KvBackLink(const QString& label, QWidget* parent) : KvButtonBase(parent), label_(label) {
    setAccessibleName(QStringLiteral("Back to ") + label.toLower());
    trackHover(100);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KvBackLink* KvBackLink::dashboard(QWidget* parent) {
    auto* link = new KvBackLink(QStringLiteral("DASHBOARD"), parent);
    // The navigator is looked up at the tap, not at construction, so the link can be built before
    // it is placed under one; without a navigator the tap does nothing. With the link as context,
    // the connection ends with it.
    connect(link, &KvBackLink::tapped, link, [link] {
        if (KvNavigator* n = navigatorFor(link)) n->go(paths::home());
    });
    return link;
}

QSize KvBackLink::sizeHint() const {
    const QSizeF s = KvText::measure(KvTheme::sans(11, 700, {}, {}, 0.352), label_, KvText::kUnbounded, {.textScale = textScale()});
    // The 8, 16 and 2 before the label add up to the x = 26 where paintEvent() starts the text.
    return QSize(int(std::ceil(8 + 16 + 2 + s.width() + 8)), 48);
}

void KvBackLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const double h = hoverValue();
    p.fillRect(rect(), withOpacity(t.accent, 0.08 * h));
    p.fillRect(QRect(0, 0, 2, height()), mixColor(t.lineStrong, t.accent, h));
    const QColor c = mixColor(t.inkMuted, t.accent, h);
    paintKvIcon(p, QRectF(8, (height() - 16) / 2.0, 16, 16), KvIcon::material(MaterialIcons::chevronLeft), 16, c);
    KvText::draw(p, QRectF(26, 0, width() - 26, height()), KvTheme::sans(11, 700, c, {}, 0.352), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 2, t.accent);
}

} // namespace kv
