#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

enum class KeyboardType { text, emailAddress, number, phone, multiline, visiblePassword };

// The input box the fields share: radius 6, 1-pixel border red on error, the focus colour while
// focused, lineStrong otherwise.
class KvInputBox : public KvWidget {
    Q_OBJECT
public:
    explicit KvInputBox(QWidget* parent = nullptr);
    void setError(bool error);
    void setFocused(bool focused);
    void setFill(KvColor fill);
    QColor borderColor() const;
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool error_ = false;
    bool focused_ = false;
    KvColor fill_ = KvColor::background;
};

// A field around a text editor that follows the editor's keyboard focus.
class KvEditorField : public KvWidget {
    Q_OBJECT
public:
    bool isFocused() const { return focused_; }

protected:
    using KvWidget::KvWidget;
    // The editor whose focus the field follows (its events must reach this field's event filter).
    virtual QWidget* focusEditor() const = 0;
    // After the editor gained or lost the focus; repaints by default.
    virtual void focusChanged() { update(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool focused_ = false;
};

// A text field drawn in an input box: the box shows the editor's focus, and the editor takes the
// theme's colours on the box's fill. Every edit by the user is reported by changed().
class KvBoxedField : public KvEditorField {
    Q_OBJECT
public:
    KvInputBox* box() const { return box_; }

signals:
    void changed(const QString& text);

protected:
    explicit KvBoxedField(QWidget* parent);
    virtual QColor editorInk(const KvTokens& t) const { return t.ink; }
    void focusChanged() override;
    void themeChanged() override;

    KvInputBox* const box_;
};

// The texts and editor colours the fields share.
namespace KvFieldStyle {
TextStyle caption();
TextStyle message();
TextStyle input();
int lineHeightPx(const TextStyle& s);
// Colours of a text editor on a fill: transparent, no frame, the text colour and the hint
// colour every field shares (KvTokens::hint).
void styleEditor(QWidget* editor, const KvTokens& t, const QColor& text, const QColor& fill);
} // namespace KvFieldStyle

} // namespace kv
