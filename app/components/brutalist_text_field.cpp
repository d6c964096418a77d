/*
 * Puts a Qt editor inside a box that this widget paints, with an error label beneath. The
 * constructor makes either a line edit or a plain text edit, depending on options_.lines, and the
 * other pointer stays null, so code that touches an editor has to test for it. text() and
 * validate() read the controller, not the editor. Only validate() sets error_; refresh() then
 * brings the label, the size and the border into line with it.
 */
#include "app/components/brutalist_text_field.h"

#include "app/components/brutalist_style.h"
#include "app/components/kv_field_editors.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle brutalistFieldInput() { return KvTheme::sans(14, 500, {}, 1.3); }

// Keeps only what the field's input filters let through.
QString brutalistFieldFiltered(QString text, bool digitsOnly, std::optional<int> maxLength) {
    // Digits are picked out before the cut, so dropped characters do not use up the limit: "12a34"
    // with a limit of 3 gives "123", where cutting first would leave "12".
    if (digitsOnly) text.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (maxLength && text.size() > *maxLength) text.truncate(*maxLength);
    return text;
}

} // namespace

// A null controller is replaced by one that this widget owns. One passed in is kept as a plain
// pointer and gets no parent here, so it must outlive the field.
BrutalistTextField::BrutalistTextField(TextController* controller, Options options, QWidget* parent)
    : KvEditorField(parent), controller_(controller ? controller : new TextController(QString(), this)), options_(std::move(options)),
      box_(new QWidget(this)), message_(new KvLabel(QString(), KvTheme::sans(11, 600, {}, 1.3, 0.3), KvColor::red, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(box_);
    column->addWidget(message_);
    message_->setMaxLines(0);
    message_->setReadableOn(KvColor::surface);
    message_->hide();

    auto* inner = new QVBoxLayout(box_);
    inner->setContentsMargins(14, 12, 14, 12);
    const int lineH = int(std::ceil(KvText::lineHeight(brutalistFieldInput())));
    const QFont font = brutalistFieldInput().font();
    if (options_.lines <= 1) {
        line_ = KvFieldStyle::lineEditor(box_, font, lineH, controller_->text(), options_.hint, options_.maxLength);
        // The star also accepts an empty field. A QLineEdit sends returnPressed only for text its
        // validator accepts, so submitted() still fires when nothing has been typed.
        if (options_.digitsOnly)
            line_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line_));
        if (options_.keyboardType == KeyboardType::number) line_->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(line_, &QLineEdit::returnPressed, this, &BrutalistTextField::submitted);
        line_->installEventFilter(this);
        inner->addWidget(line_);
    } else {
        multi_ = KvFieldStyle::multiLineEditor(box_, font, lineH, options_.lines, controller_->text(), options_.hint);
        multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // QPlainTextEdit takes no validator, so the filters run after each change and the text is
        // put back if they removed something.
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (syncing_) return;
            QString t = multi_->toPlainText();
            const QString kept = brutalistFieldFiltered(t, options_.digitsOnly, options_.maxLength);
            // setPlainText() fires textChanged again; with the flag set first, that nested call
            // returns at once.
            syncing_ = true;
            if (kept != t) {
                // Replacing the text sends the cursor to the start, hence the move to the end.
                // Doing this only when the filter removed something leaves the cursor alone during
                // ordinary typing.
                multi_->setPlainText(kept);
                multi_->moveCursor(QTextCursor::End);
            }
            controller_->setText(kept);
            syncing_ = false;
        });
        multi_->installEventFilter(this);
        inner->addWidget(multi_);
    }
    // Takes both editor pointers, one of them null, so it has to come after the branch that
    // creates the editor.
    KvFieldStyle::bindEditors(this, controller_, line_, multi_, syncing_);
    setFocusProxy(editor());
    restyle();
}

QWidget* BrutalistTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_); }

QString BrutalistTextField::text() const { return controller_->text(); }

void BrutalistTextField::setEditable(bool editable) {
    if (line_) line_->setReadOnly(!editable);
    if (multi_) multi_->setReadOnly(!editable);
}

// With no validator the value passes and an earlier error is cleared. The validator returns a
// message on failure and nothing on success.
bool BrutalistTextField::validate() {
    error_ = options_.validator ? options_.validator(text()) : std::nullopt;
    refresh();
    return !error_;
}

QColor BrutalistTextField::borderColor() const {
    // Tested before the focus, so a failed field keeps the error colour while it is being
    // corrected, until validate() runs again.
    if (error_) return options_.errorColor.value_or(tokens().red);
    if (isFocused()) return BrutalistStyle::accent();
    return KorvaneTheme::getBorderColor(this);
}

double BrutalistTextField::borderWidth() const { return isFocused() ? 2 : 1; }

void BrutalistTextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Follows box_, not the whole widget, so the message stays outside the border.
    const QRectF r = QRectF(box_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, BrutalistStyle::kRadius, tokens().color(options_.fill), borderColor(), borderWidth());
}

void BrutalistTextField::themeChanged() { restyle(); }

// The editor's colours are worked out from the current tokens, so a theme change has to run this
// again.
void BrutalistTextField::restyle() {
    const KvTokens& t = tokens();
    KvFieldStyle::styleEditor(editor(), t, t.ink, t.color(options_.fill));
    refresh();
}

void BrutalistTextField::refresh() {
    message_->setVisible(error_.has_value());
    message_->setText(error_.value_or(QString()));
    // Without a custom colour the label keeps the red it was built with. A custom one is fitted to
    // the surface here, again after each theme change.
    if (options_.errorColor) message_->setFixedColor(tokens().readable(*options_.errorColor, tokens().surface));
    // Showing or hiding the message changes the height, and with a Fixed policy the parent layout
    // must ask for the size hint again.
    updateGeometry();
    update();
}

} // namespace kv
