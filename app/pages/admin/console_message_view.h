#pragma once

#include "app/design_system/kv_widget.h"

#include <QString>
#include <optional>

namespace kv {

class KvLabel;
class KvButton;

// A console page's message in place of its list: a large glyph, a centred text and, with a retry,
// a "RETRY" button under them; scrolls when the page is short. Without a tone the glyph is subtle
// ink and the text muted ink.
class ConsoleMessageView : public KvWidget {
    Q_OBJECT
public:
    ConsoleMessageView(const QString& glyph, const QString& text, std::optional<KvColor> tone, bool retry, QWidget* parent = nullptr);
    QString text() const;
    KvButton* retryButton() const { return retry_; }

signals:
    void retryPressed();

private:
    KvLabel* text_;
    KvButton* retry_ = nullptr;
};

} // namespace kv
