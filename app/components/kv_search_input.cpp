/*
 * Builds a search box around a line edit, with sizes, fonts and fill picked once from the variant
 * at construction. User edits are forwarded as changed straight from textEdited, while setValue()
 * writes without that signal, so a caller may feed the reported text back without causing a loop.
 * The larger variant paints its search icon through an event filter on an empty label.
 */
#include "app/components/kv_search_input.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// The editor is created as a child of box_ in the initialiser list, so the base class must have
// made the box by then.
KvSearchInput::KvSearchInput(const QString& value, const QString& hint,
                             std::optional<double> width, KvSearchVariant variant, QWidget* parent)
    : KvBoxedField(parent), variant_(variant), edit_(new QLineEdit(value, box_)) {
    const bool compact = variant == KvSearchVariant::compact;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box_);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(compact ? 12 : 14, compact ? 8 : 12, compact ? 12 : 14, compact ? 8 : 12);
    row->setSpacing(compact ? 8 : 10);
    // Compact shows the mark as a text glyph; otherwise the label is empty and eventFilter() draws
    // the icon in it.
    auto* mark = new KvLabel(compact ? QStringLiteral("\u2315") : QString(), KvTheme::sans(11, {}, {}, 1.0), KvColor::inkSubtle, box_);
    if (!compact) {
        mark->setFixedSize(16, 16);
        // eventFilter() recognises the label by this name, so the two strings must stay equal.
        mark->setObjectName(QStringLiteral("searchIcon"));
        mark->installEventFilter(this);
    }
    row->addWidget(mark, 0, Qt::AlignVCenter);
    const TextStyle text = compact ? KvTheme::sans(11, {}, {}, 1.2, 0.66) : KvTheme::sans(13, {}, {}, 1.3);
    edit_->setFrame(false);
    edit_->setFont(text.font());
    edit_->setPlaceholderText(hint);
    edit_->setFixedHeight(int(std::ceil(KvText::lineHeight(text))) + (compact ? 2 : 0));
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setAccessibleName(hint);
    row->addWidget(edit_, 1);
    box_->setFill(compact ? KvColor::background : KvColor::surface);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, &KvSearchInput::changed);
    if (width) setFixedWidth(int(*width));
    // Without a given width the field stretches across its layout; its height is fixed either way.
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
    themeChanged();
}

QString KvSearchInput::text() const { return edit_->text(); }

void KvSearchInput::setValue(const QString& value) {
    // Setting equal text again would move the caret to the end and clear the selection and undo
    // history, disturbing someone who is typing.
    if (value == edit_->text()) return;
    edit_->setText(value);
    edit_->setCursorPosition(int(value.size()));
}

QWidget* KvSearchInput::focusEditor() const { return edit_; }

bool KvSearchInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched->objectName() == QLatin1String("searchIcon") && event->type() == QEvent::Paint) {
        auto* w = static_cast<QWidget*>(watched);
        QPainter p(w);
        paintKvIcon(p, w->rect(), KvIcon::material(MaterialIcons::search), 16, tokens().inkMuted);
        // Returning true stops the label's own paint event from running after the icon is drawn.
        return true;
    }
    return KvBoxedField::eventFilter(watched, event);
}

} // namespace kv
