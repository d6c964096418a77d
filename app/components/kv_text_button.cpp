/*
 * Draws a button as bare text and swaps that text for a child spinner while busy. The busy flag
 * feeds isActive(), which in turn decides the text colour and whether a highlight is painted. The
 * size depends on the label and text scale alone, so going busy doesn't shift the surrounding
 * layout.
 */
#include "app/components/kv_text_button.h"

#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

KvTextButton::KvTextButton(const QString& label, bool bold, QWidget* parent)
    : KvButtonBase(parent), label_(label), bold_(bold), spinner_(new KvSpinner(16, 2, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    spinner_->resize(spinner_->sizeHint());
    spinner_->hide();
}

TextStyle KvTextButton::style() const { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = bold_ ? 700 : 600}); }

void KvTextButton::setBusy(bool busy) {
    // Must be set before syncEnabled(), because isActive() reads it.
    busy_ = busy;
    spinner_->setVisible(busy);
    syncEnabled();
    update();
}

QColor KvTextButton::contentColor() const {
    const KvTokens& t = tokens();
    // Placed on the page background or on a section's surface: readable on both.
    const QColor tone = isActive() ? t.accent : t.inkSubtle;
    // The second call starts from the first one's result, so the surface has the last say on the
    // colour.
    return t.readable(t.readable(tone, t.background), t.surface);
}

QSize KvTextButton::sizeHint() const {
    const QSizeF text = KvText::measure(style(), label_, KvText::kUnbounded, {.textScale = textScale()});
    // Adds 16 to the width and 10 to the height, with a minimum height of 28: text measuring 41.3
    // by 19.2 gives 58 by 30.
    return {int(std::ceil(text.width())) + 16, std::max(28, int(std::ceil(text.height())) + 10)};
}

void KvTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isActive() && (hovered() || isDown() || keyboardFocused())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tokens().accent, keyboardFocused() ? 0.16 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    if (busy_) {
        // No layout holds the spinner, so it is centred again at each paint and follows a resize.
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
        return;
    }
    TextStyle s = style();
    s.color = contentColor();
    KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

} // namespace kv
