/*
 * Implements a bordered input box and the inputs built on it: a text field with caption and
 * message, a drop-down with its popup list, and a search input. The text field keeps its text in a
 * controller and mirrors it to a one-line or several-line editor, while user edits go through
 * edited() to the callback and validator. The drop-down's popup hands a pick to choose(), which
 * only calls the callback; setValue() changes the value. In both, refresh() derives captions,
 * borders and messages from the stored state. Event filters on the focused child tell the box when
 * to show focus.
 */
#include "app/components/kv_fields.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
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

namespace {

TextStyle captionStyle() { return KvTheme::sans(10, 700, {}, 1.0, 1.4); }
TextStyle messageStyle() { return KvTheme::sans(10, 600, {}, 1.3, 0.8); }
TextStyle inputStyle() { return KvTheme::sans(13, {}, {}, 1.3); }

// Colours of a text editor: transparent, no frame, token text and hint.
void styleEditor(QWidget* editor, const KvTokens& t, const QColor& text, const QColor& hint) {
    QPalette p = editor->palette();
    // Transparent, so the fill painted by KvInputBox shows through the editor.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::Text, text);
    // The disabled group gets the same colours, so the caller's choice holds instead of a platform
    // grey.
    p.setColor(QPalette::Disabled, QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, hint);
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, hint);
    p.setColor(QPalette::Highlight, withOpacity(t.accent, 0.35));
    p.setColor(QPalette::HighlightedText, t.ink);
    editor->setPalette(p);
}

// Rounded up to whole pixels, so 16.9 becomes 17 and the line isn't clipped.
int lineHeightPx(const TextStyle& s) { return int(std::ceil(KvText::lineHeight(s))); }

} // namespace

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
    // An error outranks focus, so a focused field with an error keeps its red border.
    if (error_) return t.red;
    if (focused_) return t.accent;
    return t.lineStrong;
}

QColor KvInputBox::fillColor() const { return tokens().color(fill_); }

void KvInputBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 6, fillColor(), borderColor());
}

// KvFormField

KvFormField::KvFormField(const QString& label, Options options, QWidget* parent)
    : KvWidget(parent), label_(label), options_(std::move(options)),
      controller_(options_.controller ? options_.controller : new TextController(options_.initialValue.value_or(QString()), this)),
      caption_(new KvLabel(label.toUpper(), captionStyle(), KvColor::inkSubtle, this)), box_(new KvInputBox(this)),
      message_(new KvLabel(QString(), messageStyle(), KvColor::inkMuted, this)) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // refresh() reaches the message gap by its index 3 in this column, so the order of these five
    // items matters.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(caption_);
    column->addSpacing(6);
    column->addWidget(box_);
    column->addSpacing(4);
    column->addWidget(message_);
    message_->setMaxLines(0);

    auto* inner = new QVBoxLayout(box_);
    const int vpad = options_.maxLines == 1 ? 10 : 8;
    inner->setContentsMargins(10, vpad, 10, vpad);
    const QFont font = inputStyle().font();
    const int lineH = lineHeightPx(inputStyle());
    if (options_.maxLines == 1) {
        line_ = new QLineEdit(box_);
        line_->setFrame(false);
        line_->setFont(font);
        line_->setTextMargins(0, 0, 0, 0);
        line_->setFixedHeight(lineH);
        // Set before the signals are connected, so filling in the initial text calls neither
        // onChanged nor the validator.
        line_->setText(controller_->text());
        if (options_.hint) line_->setPlaceholderText(*options_.hint);
        if (options_.maxLength) line_->setMaxLength(*options_.maxLength);
        if (options_.obscureText) line_->setEchoMode(QLineEdit::Password);
        line_->setAccessibleName(label);
        // textEdited fires for typing and not for setText(), so a controller change doesn't count
        // as an edit.
        connect(line_, &QLineEdit::textEdited, this, &KvFormField::edited);
        connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) {
            if (syncing_) return;
            // Held while the controller is written, so the handler of its textChanged signal
            // returns at once and doesn't write back to the editor.
            syncing_ = true;
            controller_->setText(t);
            syncing_ = false;
        });
        line_->installEventFilter(this);
        inner->addWidget(line_);
    } else {
        multi_ = new QPlainTextEdit(box_);
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setFont(font);
        multi_->document()->setDocumentMargin(0);
        // At least one line high: with 17-pixel lines, maxLines 3 gives 53 and 0 gives 19.
        multi_->setFixedHeight(lineH * std::max(1, options_.maxLines) + 2);
        multi_->setPlainText(controller_->text());
        if (options_.hint) multi_->setPlaceholderText(*options_.hint);
        multi_->setTabChangesFocus(true);
        multi_->setAccessibleName(label);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (syncing_) return;
            QString t = multi_->toPlainText();
            // QPlainTextEdit has no length limit of its own, so overlong text is cut here: with a
            // limit of 5, "abcdefg" becomes "abcde". The flag keeps setPlainText() from
            // re-entering this handler. Replacing the text puts the cursor at the start, hence the
            // move to the end.
            if (options_.maxLength && t.size() > *options_.maxLength) {
                t = t.left(*options_.maxLength);
                syncing_ = true;
                multi_->setPlainText(t);
                multi_->moveCursor(QTextCursor::End);
                syncing_ = false;
            }
            syncing_ = true;
            controller_->setText(t);
            syncing_ = false;
            // A change that came from the controller doesn't get here, as syncing_ ends the
            // handler above.
            edited(t);
        });
        multi_->installEventFilter(this);
        inner->addWidget(multi_);
    }
    connect(controller_, &TextController::textChanged, this, [this](const QString& t) {
        if (syncing_) return;
        syncing_ = true;
        // Comparing first spares the cursor and the undo history when the editor already has the
        // text.
        if (line_ && line_->text() != t) line_->setText(t);
        if (multi_ && multi_->toPlainText() != t) multi_->setPlainText(t);
        syncing_ = false;
    });
    editor()->setEnabled(options_.enabled);
    // Queued so that focus is requested from the event loop, after construction; the QPointer
    // covers an editor deleted by then.
    if (options_.autofocus) QMetaObject::invokeMethod(editor(), [e = QPointer<QWidget>(editor())] { if (e) e->setFocus(); }, Qt::QueuedConnection);
    setFocusProxy(editor());
    refresh();
}

// The constructor creates exactly one of the two editors and leaves this the single place that
// tells them apart by pointer.
QWidget* KvFormField::editor() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_); }

QString KvFormField::text() const { return controller_->text(); }

void KvFormField::edited(const QString& text) {
    if (options_.onChanged) options_.onChanged(text);
    // Validates as the user types, on the text passed in. refresh() runs only if the result
    // differs, so typing on with the same error doesn't restyle the field for each key.
    if (options_.validator) {
        auto result = options_.validator(text);
        if (result != validationError_) {
            validationError_ = result;
            refresh();
        }
    }
}

std::optional<QString> KvFormField::validate() {
    if (!options_.validator) {
        validationError_.reset();
        refresh();
        return std::nullopt;
    }
    // The result is kept for display as well as returned. It leaves out options_.errorText, so an
    // error set from outside is shown but doesn't fail validation.
    validationError_ = options_.validator(text());
    refresh();
    return validationError_;
}

void KvFormField::setErrorText(std::optional<QString> errorText) {
    options_.errorText = std::move(errorText);
    refresh();
}

void KvFormField::setSupportingText(std::optional<QString> text) {
    options_.supportingText = std::move(text);
    refresh();
}

void KvFormField::setFieldEnabled(bool enabled) {
    options_.enabled = enabled;
    editor()->setEnabled(enabled);
    // The box fill and the text colour depend on the flag too.
    refresh();
}

// An error set from outside hides the validator's until it is cleared.
std::optional<QString> KvFormField::shownError() const { return options_.errorText ? options_.errorText : validationError_; }

// isHidden() and not isVisible(), since a field whose window hasn't been shown yet still has a
// message to report.
QString KvFormField::messageText() const { return message_->isHidden() ? QString() : message_->text(); }

void KvFormField::refresh() {
    const auto error = shownError();
    caption_->setColorRole(error ? KvColor::red : KvColor::inkSubtle);
    box_->setError(error.has_value());
    box_->setFocused(focused_);
    box_->setFill(options_.enabled ? KvColor::background : KvColor::raised);
    // An error takes the place of the supporting text; with neither, the line and its gap
    // collapse.
    const bool showMessage = error || options_.supportingText;
    message_->setVisible(showMessage);
    if (auto* l = static_cast<QVBoxLayout*>(layout())) {
        // The 4-pixel gap belongs to the message line.
        if (QSpacerItem* gap = l->itemAt(3)->spacerItem()) gap->changeSize(0, showMessage ? 4 : 0);
        // A changed spacer size takes effect only once the layout is invalidated.
        l->invalidate();
    }
    if (showMessage) {
        message_->setText(error ? *error : *options_.supportingText);
        message_->setColorRole(error ? KvColor::red : KvColor::inkMuted);
    }
    themeChanged();
    updateGeometry();
    update();
}

void KvFormField::themeChanged() {
    const KvTokens& t = tokens();
    styleEditor(editor(), t, options_.enabled ? t.ink : t.inkMuted, t.inkMuted);
}

bool KvFormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        box_->setFocused(focused_);
    }
    return KvWidget::eventFilter(watched, event);
}

namespace KvForm {
bool validate(QWidget* root) {
    bool ok = true;
    // Goes through every field below root without stopping at the first failure, so all validation
    // errors show at once. A root without fields gives true.
    for (KvFormField* f : root->findChildren<KvFormField*>())
        if (f->validate()) ok = false;
    return ok;
}
} // namespace KvForm

// The open list of a drop-down: surface, radius 6, one row per item.
class DropdownPopup : public KvWidget {
public:
    // The highlight starts on the current value, else on row 0. Closing deletes the popup, so one
    // object serves one opening.
    DropdownPopup(KvDropdownField* field, const QStringList& items, std::optional<int> current)
        : KvWidget(field), field_(field), items_(items), hot_(current.value_or(0)) {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        current_ = current;
    }
    static constexpr int kRow = 36;
    // Eight rows at most: 5 items give 188 high, 8 or more give 296.
    QSize sizeHint() const override { return QSize(200, std::min(8, int(items_.size())) * kRow + 8); }
    int rowAt(QPointF pos) const {
        // The 4 is the padding above the first row. At y 50 the division gives 1, and an offset of
        // 3 makes it item 4.
        const int r = int((pos.y() - 4) / kRow) + offset_;
        return r >= 0 && r < items_.size() ? r : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, rect(), 6, t.surface, t.lineStrong);
        const TextStyle style = inputStyle().copyWith({.color = t.ink});
        const int visible = std::min<int>(items_.size(), 8);
        for (int i = 0; i < visible; ++i) {
            // i is the place on screen and item the index in the list. The highlight and the
            // current mark compare the index, so they scroll with their rows.
            const int item = i + offset_;
            const QRectF row(1, 4 + i * kRow, width() - 2, kRow);
            if (item == hot_) p.fillRect(row, withOpacity(t.ink, 0.06));
            if (current_ && item == *current_) p.fillRect(QRectF(1, row.top() + 8, 2, kRow - 16), t.accent);
            KvText::draw(p, row.adjusted(12, 0, -12, 0), style, items_[item],
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int r = rowAt(e->position());
        // Repaints only when the pointer enters another row; a position without a row keeps the
        // last highlight.
        if (r >= 0 && r != hot_) {
            hot_ = r;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A popup also receives releases outside its area; those close it without a choice.
        if (!rect().contains(e->position().toPoint())) {
            close();
            return;
        }
        const int r = rowAt(e->position());
        if (r >= 0) pick(r);
    }
    void wheelEvent(QWheelEvent* e) override {
        // With 10 items the offset runs from 0 to 2; with 8 or fewer it stays 0.
        const int maxOffset = std::max(0, int(items_.size()) - 8);
        offset_ = std::clamp(offset_ + (e->angleDelta().y() < 0 ? 1 : -1), 0, maxOffset);
        update();
    }
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Down: hot_ = std::min<int>(hot_ + 1, items_.size() - 1); break;
        case Qt::Key_Up: hot_ = std::max(hot_ - 1, 0); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: pick(hot_); return;
        case Qt::Key_Escape: close(); return;
        default: return;
        }
        // Brings the highlight back into view, also after the wheel has moved the rows away: at
        // offset 4, a highlight moved from 2 to 3 sets the offset to 3.
        if (hot_ < offset_) offset_ = hot_;
        if (hot_ >= offset_ + 8) offset_ = hot_ - 7;
        update();
    }

private:
    void pick(int row) {
        // Held in a local QPointer, as the field may go away during close(). Closing first lets
        // the callback run without the list on screen.
        QPointer<KvDropdownField> field = field_;
        close();
        if (field) field->choose(row);
    }
    KvDropdownField* field_;
    QStringList items_;
    std::optional<int> current_;
    int hot_;
    int offset_ = 0;
};

KvDropdownField::KvDropdownField(const QString& label, QStringList itemLabels, std::optional<int> value,
                                 std::function<void(int)> onChanged, std::optional<QString> hint,
                                 std::optional<QString> errorText, QWidget* parent)
    : KvWidget(parent), label_(label), items_(std::move(itemLabels)), value_(value), onChanged_(std::move(onChanged)),
      hint_(std::move(hint)), errorText_(std::move(errorText)),
      caption_(new KvLabel(label.toUpper(), captionStyle(), KvColor::inkSubtle, this)), box_(new KvInputBox(this)),
      valueLabel_(new KvLabel(QString(), inputStyle(), KvColor::ink, box_)),
      error_(new KvLabel(QString(), messageStyle(), KvColor::red, this)) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(caption_);
    column->addSpacing(6);
    column->addWidget(box_);
    column->addSpacing(4);
    column->addWidget(error_);
    auto* row = new QHBoxLayout(box_);
    // A dense drop-down: 24 high inside 4 of vertical padding.
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    valueLabel_->setEllipsis(true);
    valueLabel_->setMinimumHeight(24);
    row->addWidget(valueLabel_, 1);
    // Holds no text; its object name, set below, tells eventFilter() to draw the arrow in its
    // area.
    auto* chevron = new KvLabel(QString(), inputStyle(), KvColor::inkMuted, box_);
    chevron->setFixedSize(18, 24);
    chevron->installEventFilter(this);
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
    box_->setFocusPolicy(Qt::StrongFocus);
    box_->installEventFilter(this);
    box_->setCursor(Qt::PointingHandCursor);
    // Focusing the field focuses the box, whose key presses open the list.
    setFocusProxy(box_);
    refresh();
}

QString KvDropdownField::shownText() const {
    // An index outside the list falls back to the hint: with 3 items, both 3 and -1 do.
    if (value_ && *value_ >= 0 && *value_ < items_.size()) return items_[*value_];
    return hint_.value_or(QString());
}

void KvDropdownField::setValue(std::optional<int> index) {
    // onChanged_ isn't called from here, so a callback may set the value without calling itself
    // again.
    value_ = index;
    refresh();
}

void KvDropdownField::setErrorText(std::optional<QString> errorText) {
    errorText_ = std::move(errorText);
    refresh();
}

void KvDropdownField::refresh() {
    const bool hasValue = value_ && *value_ >= 0 && *value_ < items_.size();
    valueLabel_->setText(shownText());
    valueLabel_->setColorRole(hasValue ? KvColor::ink : KvColor::inkMuted);
    caption_->setColorRole(errorText_ ? KvColor::red : KvColor::inkSubtle);
    box_->setError(errorText_.has_value());
    error_->setVisible(errorText_.has_value());
    if (errorText_) error_->setText(*errorText_);
    // Item 3 is the spacer above the error label, 4 pixels with an error and 0 without.
    if (auto* l = static_cast<QVBoxLayout*>(layout()))
        if (QSpacerItem* gap = l->itemAt(3)->spacerItem()) gap->changeSize(0, errorText_ ? 4 : 0);
    updateGeometry();
}

// The popup outlives close() until its deferred deletion, so its existence alone doesn't mean it
// is open.
bool KvDropdownField::isPopupOpen() const { return popup_ && popup_->isVisible(); }
QWidget* KvDropdownField::popup() const { return popup_; }

void KvDropdownField::openPopup() {
    if (items_.isEmpty()) return;
    auto* popup = new DropdownPopup(this, items_, value_);
    popup_ = popup;
    const QPoint below = box_->mapToGlobal(QPoint(0, box_->height() + 4));
    // The box's width replaces the 200 pixels of the size hint, so the list lines up with the box.
    popup->resize(box_->width(), popup->sizeHint().height());
    popup->move(below);
    popup->show();
    popup->setFocus();
}

void KvDropdownField::choose(int index) {
    // value_ is left alone: the callback decides whether to accept the index through setValue().
    if (onChanged_) onChanged_(index);
}

bool KvDropdownField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: box_->setFocused(event->type() == QEvent::FocusIn); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) openPopup();
            // Releases of other buttons are consumed as well, though only the left one opens the
            // list.
            return true;
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down) {
                openPopup();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    if (watched->objectName() == QLatin1String("chevron") && event->type() == QEvent::Paint) {
        auto* w = static_cast<QWidget*>(watched);
        QPainter p(w);
        paintKvIcon(p, w->rect(), KvIcon::material(MaterialIcons::keyboardArrowDown), 18, tokens().inkMuted);
        // The icon replaces the label's own painting, which returning true skips.
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

// KvSearchInput

KvSearchInput::KvSearchInput(const QString& value, std::function<void(const QString&)> onChanged, const QString& hint,
                             std::optional<double> width, KvSearchVariant variant, QWidget* parent)
    : KvWidget(parent), variant_(variant), onChanged_(std::move(onChanged)), box_(new KvInputBox(this)), edit_(new QLineEdit(value, box_)) {
    const bool compact = variant == KvSearchVariant::compact;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box_);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(compact ? 12 : 14, compact ? 8 : 12, compact ? 12 : 14, compact ? 8 : 12);
    row->setSpacing(compact ? 8 : 10);
    // The compact form shows a text glyph; the other leaves the label empty, and eventFilter()
    // paints an icon in its place.
    auto* mark = new KvLabel(compact ? QStringLiteral("\u2315") : QString(), KvTheme::sans(11, {}, {}, 1.0), KvColor::inkSubtle, box_);
    if (!compact) {
        mark->setFixedSize(16, 16);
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
    // textEdited leaves out setText(), so setValue() doesn't reach onChanged_.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (onChanged_) onChanged_(t);
    });
    // A given width is cut to whole pixels, 240.8 to 240, and fixed; without one the input
    // expands.
    if (width) setFixedWidth(int(*width));
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
    themeChanged();
}

QString KvSearchInput::text() const { return edit_->text(); }

void KvSearchInput::setValue(const QString& value) {
    // Returning early on equal text keeps the cursor where the user has it when the owner passes
    // the typed text back.
    if (value == edit_->text()) return;
    edit_->setText(value);
    edit_->setCursorPosition(int(value.size()));
}

void KvSearchInput::themeChanged() {
    const KvTokens& t = tokens();
    styleEditor(edit_, t, t.ink, t.inkMuted);
}

bool KvSearchInput::eventFilter(QObject* watched, QEvent* event) {
    // The editor is frameless, so the box around it shows the focus; the event itself is still
    // passed on below.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        box_->setFocused(focused_);
    }
    if (watched->objectName() == QLatin1String("searchIcon") && event->type() == QEvent::Paint) {
        auto* w = static_cast<QWidget*>(watched);
        QPainter p(w);
        paintKvIcon(p, w->rect(), KvIcon::material(MaterialIcons::search), 16, tokens().inkMuted);
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
