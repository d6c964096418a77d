/*
 * Draws the input box that fields share and keeps it in step with the editor it surrounds. The
 * editor's focus events pass through the field's event filter, which records the change and calls
 * focusChanged(); a boxed field hands the new state to its box, and the box picks its border from
 * it when painting. On a theme change the boxed field recolours the editor to suit the box's fill.
 */
#include "app/components/kv_input_box.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace KvFieldStyle {

TextStyle caption() { return KvTheme::sans(10, 700, {}, 1.0, 1.4); }
TextStyle message() { return KvTheme::sans(10, 600, {}, 1.3, 0.8); }
TextStyle input() { return KvTheme::sans(13, {}, {}, 1.3); }

void styleEditor(QWidget* editor, const KvTokens& t, const QColor& text, const QColor& fill) {
    const QColor hint = t.hint(fill);
    QPalette p = editor->palette();
    // The editor paints no background of its own, so the box behind it stays visible.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Disabled, QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, hint);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, hint);
    p.setColor(QPalette::Highlight, withOpacity(t.accent, 0.35));
    p.setColor(QPalette::HighlightedText, t.ink);
    editor->setPalette(p);
}

// Rounded up so that a fractional height is not clipped: 16.9 gives 17.
int lineHeightPx(const TextStyle& s) { return int(std::ceil(KvText::lineHeight(s))); }

} // namespace KvFieldStyle

// KvInputBox

KvInputBox::KvInputBox(QWidget* parent) : KvWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

void KvInputBox::setError(bool error) {
    error_ = error;
    update();
}
void KvInputBox::setFocused(bool focused) {
    focused_ = focused;
    update();
}
void KvInputBox::setFill(KvColor fill) {
    fill_ = fill;
    update();
}

QColor KvInputBox::borderColor() const {
    const KvTokens& t = tokens();
    // The error is tested first, so a field in error stays red while it has the focus.
    if (error_) return t.red;
    if (focused_) return t.focus;
    return t.lineStrong;
}

QColor KvInputBox::fillColor() const { return tokens().color(fill_); }

void KvInputBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 6, fillColor(), borderColor());
}

bool KvEditorField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == focusEditor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // A repeated event with the same state does not reach focusChanged() again.
        if (focused != focused_) {
            focused_ = focused;
            focusChanged();
        }
    }
    return KvWidget::eventFilter(watched, event);
}

KvBoxedField::KvBoxedField(QWidget* parent) : KvEditorField(parent), box_(new KvInputBox(this)) {}

void KvBoxedField::focusChanged() { box_->setFocused(isFocused()); }

// The subclass must have its editor by the time this runs, because styleEditor() dereferences it.
void KvBoxedField::themeChanged() {
    const KvTokens& t = tokens();
    KvFieldStyle::styleEditor(focusEditor(), t, editorInk(t), box_->fillColor());
}

} // namespace kv
