#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <optional>

namespace kv {

// The colour family of a badge; a fixed colour (a status palette, an overlay) can stand in for it.
enum class KvBadgeTone { neutral, accent, success, warning, danger, info, violet, teal };

enum class KvBadgeSize {
    small,   // 20 high, the sans face: categories, units, short tags
    regular, // 22 high, the mono face: roles, identities, states
};

// A static label in a tone: filled with the tone (its text white or dark, whichever reads), or
// outlined (a tint of the tone, its border and its text in the tone). The text is shown as given.
class KvBadge : public KvWidget {
    Q_OBJECT
public:
    KvBadge(QString text, KvBadgeTone tone = KvBadgeTone::neutral, KvBadgeSize size = KvBadgeSize::regular, bool outline = false,
            QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    KvBadgeTone tone() const { return tone_; }
    void setTone(KvBadgeTone tone);
    // A theme colour in place of the tone's (a category's, a state's); follows the theme.
    void setRole(std::optional<KvColor> role);
    std::optional<KvColor> role() const { return role_; }
    // A fixed colour of its own in place of the tone's (none goes back to the tone).
    void setColor(std::optional<QColor> color);
    // A glyph before the text, in the text's colour.
    void setIcon(std::optional<KvIcon> icon);
    KvBadgeSize badgeSize() const { return size_; }
    bool isOutline() const { return outline_; }

    // The theme's colour of a tone.
    static QColor toneColor(const KvTokens& t, KvBadgeTone tone);
    QColor baseColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextStyle style() const;
    QString text_;
    KvBadgeTone tone_;
    KvBadgeSize size_;
    bool outline_;
    std::optional<KvIcon> icon_;
    std::optional<KvColor> role_;
    std::optional<QColor> color_;
};

} // namespace kv
