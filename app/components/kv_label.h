#pragma once

#include "app/design_system/kv_text.h"
#include "app/design_system/kv_widget.h"

#include <optional>

class QHelpEvent;

namespace kv {

// A text in a design-system style whose colour is a token (so it follows the theme), or fixed.
class KvLabel : public KvWidget {
    Q_OBJECT
public:
    KvLabel(const QString& text, const TextStyle& style, KvColor color = KvColor::ink, QWidget* parent = nullptr);
    // A label that wraps onto as many lines as its text needs.
    static KvLabel* wrapping(const QString& text, const TextStyle& style, KvColor color, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setStyle(const TextStyle& style);
    const TextStyle& style() const { return style_; }
    void setColorRole(KvColor color, double opacity = 1.0);
    void setFixedColor(std::optional<QColor> color);
    // The colour is adjusted (KvTokens::readable) to read on this token fill.
    void setReadableOn(std::optional<KvColor> fill);
    QColor resolvedColor() const;
    // 0: wrap onto as many lines as needed.
    void setMaxLines(int lines);
    void setEllipsis(bool on);
    void setAlignment(Qt::Alignment a);
    void setMaxTextWidth(double w);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int w) const override;
    // Whether the text is cut with an ellipsis at the current size; a cut label shows its whole
    // text as its tooltip (unless it has one of its own).
    bool isCut() const;
    // For a widget whose labels let mouse events through (so tooltip requests reach the widget,
    // not them): shows the whole text of the cut label of `within` under the event's point.
    // True when it showed one.
    static bool showCutTextAt(QWidget* within, const QHelpEvent& e);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void refresh();
    QString text_;
    TextStyle style_;
    KvColor role_;
    double opacity_ = 1;
    std::optional<QColor> fixed_;
    std::optional<KvColor> readableOn_;
    int maxLines_ = 1;
    bool ellipsis_ = false;
    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
    double maxTextWidth_ = KvText::kUnbounded;
};

} // namespace kv
