/*
 * Builds the editors inside a field's box, stacks the field's parts in a column and links an
 * editor with its controller. A field creates its editor first and then hands it to bindEditors(),
 * with null for the other kind. From then on a one-line edit is written to the controller, and a
 * controller change to whichever editor exists.
 */
#include "app/components/kv_field_editors.h"

#include "app/components/text_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kv::KvFieldStyle {

QLineEdit* lineEditor(QWidget* box, const QFont& font, int lineHeight, const QString& text, const std::optional<QString>& hint,
                      std::optional<int> maxLength) {
    auto* line = new QLineEdit(box);
    line->setFrame(false);
    line->setFont(font);
    line->setTextMargins(0, 0, 0, 0);
    line->setFixedHeight(lineHeight);
    line->setText(text);
    if (hint) line->setPlaceholderText(*hint);
    // The limit also cuts the text set above: "abcdef" with a limit of 4 becomes "abcd".
    if (maxLength) line->setMaxLength(*maxLength);
    return line;
}

QPlainTextEdit* multiLineEditor(QWidget* box, const QFont& font, int lineHeight, int lines, const QString& text,
                                const std::optional<QString>& hint) {
    auto* multi = new QPlainTextEdit(box);
    multi->setFrameShape(QFrame::NoFrame);
    multi->setFont(font);
    multi->document()->setDocumentMargin(0);
    multi->setFixedHeight(lineHeight * lines + 2);
    multi->setPlainText(text);
    if (hint) multi->setPlaceholderText(*hint);
    multi->setTabChangesFocus(true);
    return multi;
}

// syncing is captured by reference and has to outlive these connections, which end with field at
// the latest.
void bindEditors(QObject* field, TextController* controller, QLineEdit* line, QPlainTextEdit* multi, bool& syncing) {
    if (line)
        QObject::connect(line, &QLineEdit::textChanged, field, [controller, &syncing](const QString& t) {
            if (syncing) return;
            syncing = true;
            controller->setText(t);
            syncing = false;
        });
    QObject::connect(controller, &TextController::textChanged, field, [line, multi, &syncing](const QString& t) {
        if (syncing) return;
        syncing = true;
        // Equal text is skipped, since setting it again would move the cursor and drop the undo
        // history.
        if (line && line->text() != t) line->setText(t);
        if (multi && multi->toPlainText() != t) multi->setPlainText(t);
        syncing = false;
    });
}


void layOutField(QWidget* field, QWidget* caption, QWidget* box, QWidget* message) {
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(caption);
    column->addSpacing(6);
    column->addWidget(box);
    column->addSpacing(4);
    column->addWidget(message);
}

} // namespace kv::KvFieldStyle
