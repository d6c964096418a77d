#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

class KvLabel;

// The error line at the top of a console panel: the text in red in a rounded red frame. Hidden
// while it has no text.
class AdminErrorStrip : public KvWidget {
    Q_OBJECT
public:
    explicit AdminErrorStrip(QWidget* parent = nullptr);
    // Shows the text; none hides the strip.
    void setError(const std::optional<QString>& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvLabel* label_;
};

} // namespace kv
