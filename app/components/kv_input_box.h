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
