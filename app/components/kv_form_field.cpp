/*
 * Runs a labelled text field whose text lives in a controller, either the caller's or one the
 * field creates. The constructor builds one editor, single-line or multi-line, and ties it to the
 * controller. User edits reach edited(), which reports them and runs the validator, while
 * validate() does the same check on demand for a whole form. Changes to errors, supporting text or
 * the enabled state end in refresh(), which derives the look from the stored state.
 */
#include "app/components/kv_form_field.h"

#include "app/components/kv_field_editors.h"
#include "app/components/kv_label.h"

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

// A controller from the caller takes precedence, and initialValue is then ignored; otherwise the
// field owns a new one as its child. controller_ reads options_, so options_ must stay declared
// before it.
KvFormField::KvFormField(const QString& label, Options options, QWidget* parent)
    : KvBoxedField(parent), label_(label), options_(std::move(options)),
      controller_(options_.controller ? options_.controller : new TextController(options_.initialValue.value_or(QString()), this)),
      caption_(new KvLabel(label.toUpper(), KvFieldStyle::caption(), KvColor::inkSubtle, this)),
      message_(new KvLabel(QString(), KvFieldStyle::message(), KvColor::inkMuted, this)) {
    setAccessibleName(label);
    KvFieldStyle::layOutField(this, caption_, box_, message_);
    message_->setMaxLines(0);

    auto* inner = new QVBoxLayout(box_);
    const int vpad = options_.maxLines == 1 ? 10 : 8;
    inner->setContentsMargins(10, vpad, 10, vpad);
    const QFont font = KvFieldStyle::input().font();
    const int lineH = KvFieldStyle::lineHeightPx(KvFieldStyle::input());
    if (options_.maxLines == 1) {
        line_ = KvFieldStyle::lineEditor(box_, font, lineH, controller_->text(), options_.hint, options_.maxLength);
        if (options_.obscureText) line_->setEchoMode(QLineEdit::Password);
        line_->setAccessibleName(label);
        // textEdited fires for user input only, so text set from code does not reach edited() by
        // this path.
        connect(line_, &QLineEdit::textEdited, this, &KvFormField::edited);
        line_->installEventFilter(this);
        if (options_.suffix) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(line_, 1);
            suffix_ = new KvLabel(*options_.suffix, KvFieldStyle::caption(), KvColor::inkMuted, box_);
            row->addWidget(suffix_, 0, Qt::AlignVCenter);
            inner->addLayout(row);
        } else {
            inner->addWidget(line_);
        }
    } else {
        // A maxLines of 0 or less also lands here and is raised to one row.
        multi_ = KvFieldStyle::multiLineEditor(box_, font, lineH, std::max(1, options_.maxLines), controller_->text(), options_.hint);
        multi_->setAccessibleName(label);
        // Unlike textEdited, this signal also fires when code sets the text, so syncing_ keeps the
        // handler from entering itself.
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (syncing_) return;
            QString t = multi_->toPlainText();
            if (options_.maxLength && t.size() > *options_.maxLength) {
                // Cuts from the end wherever the typing took place: with a limit of 5, "abcdefg"
                // becomes "abcde". Replacing the text resets the caret, so it is moved to the end.
                t = t.left(*options_.maxLength);
                syncing_ = true;
                multi_->setPlainText(t);
                multi_->moveCursor(QTextCursor::End);
                syncing_ = false;
            }
            syncing_ = true;
            controller_->setText(t);
            syncing_ = false;
            edited(t);
        });
        multi_->installEventFilter(this);
        inner->addWidget(multi_);
    }
    KvFieldStyle::bindEditors(this, controller_, line_, multi_, syncing_);
    editor()->setEnabled(options_.enabled);
    // Queued so that the focus is requested only once control is back in the event loop, after the
    // caller has had the chance to place the field. The QPointer covers an editor deleted before
    // then.
    if (options_.autofocus) QMetaObject::invokeMethod(editor(), [e = QPointer<QWidget>(editor())] { if (e) e->setFocus(); }, Qt::QueuedConnection);
    setFocusProxy(editor());
    refresh();
}

QWidget* KvFormField::editor() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_); }

QString KvFormField::text() const { return controller_->text(); }

void KvFormField::edited(const QString& text) {
    emit changed(text);
    if (options_.validator) {
        auto result = options_.validator(text);
        // Refreshes only when the result changes: the keystroke that clears an error updates the
        // display, and further valid ones skip the layout work.
        if (result != validationError_) {
            validationError_ = result;
            refresh();
        }
    }
}

// Returns the validator's result alone. An error set through setErrorText() is displayed but does
// not make this check fail.
std::optional<QString> KvFormField::validate() {
    if (!options_.validator) {
        validationError_.reset();
        refresh();
        return std::nullopt;
    }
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
    refresh();
}

// The caller's error hides the validator's, which stays stored and reappears once the caller's is
// cleared.
std::optional<QString> KvFormField::shownError() const { return options_.errorText ? options_.errorText : validationError_; }

// isHidden() reflects the field's own setVisible() call, so the answer is right even before the
// window is shown.
QString KvFormField::messageText() const { return message_->isHidden() ? QString() : message_->text(); }

void KvFormField::refresh() {
    const auto error = shownError();
    caption_->setColorRole(error ? KvColor::red : KvColor::inkSubtle);
    box_->setError(error.has_value());
    box_->setFocused(isFocused());
    box_->setFill(options_.enabled ? KvColor::background : KvColor::raised);
    const bool showMessage = error || options_.supportingText;
    message_->setVisible(showMessage);
    if (auto* l = static_cast<QVBoxLayout*>(layout())) {
        // The 4-pixel gap belongs to the message line.
        if (QSpacerItem* gap = l->itemAt(3)->spacerItem()) gap->changeSize(0, showMessage ? 4 : 0);
        // A spacer's changeSize() has no effect on a layout until the layout is invalidated.
        l->invalidate();
    }
    if (showMessage) {
        // An error displaces the supporting text, which returns when the error goes.
        message_->setText(error ? *error : *options_.supportingText);
        message_->setColorRole(error ? KvColor::red : KvColor::inkMuted);
    }
    themeChanged();
    updateGeometry();
    update();
}

QColor KvFormField::editorInk(const KvTokens& t) const { return options_.enabled ? t.ink : t.inkMuted; }

namespace KvForm {
// Does not stop at the first failure, so all invalid fields display their errors at once. The
// search covers nested children but not root itself, and root must not be null; with no fields the
// result is true.
bool validate(QWidget* root) {
    bool ok = true;
    for (KvFormField* f : root->findChildren<KvFormField*>())
        if (f->validate()) ok = false;
    return ok;
}
} // namespace KvForm

} // namespace kv
