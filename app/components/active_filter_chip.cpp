/*
 * Draws one removable filter as a tinted, outlined box holding a label and a small close button.
 * The label picks its own text colour whenever the theme changes, while the box is painted from
 * the same fixed tone. A tap on the button is passed on as removeRequested; the chip does not
 * remove itself, so its owner has to act on the signal.
 */
#include "app/components/active_filter_chip.h"

#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv {

namespace {

const QColor& activeFilterTone() {
    static const QColor tone = argb(0xFFFF4A3D);
    return tone;
}

// The label in the chip's tone, darkened as far as it must be to read on the tint.
class ActiveFilterLabel : public KvLabel {
public:
    ActiveFilterLabel(const QString& text, const TextStyle& style, QWidget* parent) : KvLabel(text, style, KvColor::ink, parent) {}

protected:
    void themeChanged() override {
        const KvTokens& t = tokens();
        const QColor& tone = activeFilterTone();
        // The 0.1 mix matches the 0.1 opacity of the fill in paintEvent, so change both together.
        // The tone is adjusted first for the tint over the background, then that result for the
        // tint over the surface, as the chip may lie on either.
        setFixedColor(t.readable(t.readable(tone, mixColor(t.background, tone, 0.1)), mixColor(t.surface, tone, 0.1)));
    }
};

} // namespace

ActiveFilterChip::ActiveFilterChip(const QString& label, QWidget* parent) : KvWidget(parent), label_(label) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(new ActiveFilterLabel(label, KvTheme::of(this).textTheme.labelMedium.copyWith({.fontWeight = 600, .letterSpacing = 0.12}), this));
    auto* remove = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Remove ") + label + QStringLiteral(" filter"), 16,
                                    KvColor::red, this);
    remove->setFixedSize(20, 20);
    connect(remove, &KvIconButton::tapped, this, &ActiveFilterChip::removeRequested);
    row->addWidget(remove);
    remove_ = remove;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActiveFilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 6, withOpacity(activeFilterTone(), 0.1), activeFilterTone(), 2);
}

} // namespace kv
