#pragma once

// The editors of the text fields and their binding to the field's controller.

#include <QFont>
#include <QString>
#include <optional>

class QLineEdit;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace kv {

class TextController;

namespace KvFieldStyle {

// A field's one-line editor in the box: frameless, in the font, one line high, with the text,
// the hint and the length limit.
QLineEdit* lineEditor(QWidget* box, const QFont& font, int lineHeight, const QString& text, const std::optional<QString>& hint,
                      std::optional<int> maxLength);
// A field's editor of `lines` lines in the box: frameless, in the font, with the text and the
// hint; Tab leaves it.
QPlainTextEdit* multiLineEditor(QWidget* box, const QFont& font, int lineHeight, int lines, const QString& text,
                                const std::optional<QString>& hint);
// Keeps the controller and the field's editor (one of the two) in step both ways; `syncing` is
// set while one side writes to the other. What the several-line editor's own changes do beyond
// that is the field's to connect.
void bindEditors(QObject* field, TextController* controller, QLineEdit* line, QPlainTextEdit* multi, bool& syncing);
// A field's column, as wide as it is given and as high as it needs: the caption, 6 pixels, the
// box, 4 pixels (the gap of the message line) and the message.
void layOutField(QWidget* field, QWidget* caption, QWidget* box, QWidget* message);

} // namespace KvFieldStyle

} // namespace kv
