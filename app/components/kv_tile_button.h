#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_button_looks.h"
#include "app/design_system/kv_icon.h"
#include "app/theme/kv/text_style.h"
#include "app/theme/kv/kv_tokens.h"

#include <QMargins>
#include <functional>
#include <optional>

class QKeyEvent;
class QLayout;

namespace kv {

// How a tile shows keyboard focus.
enum class KvTileFocus { ring, border, none };

// A text the tile paints: style, colours and where it sits.
struct KvTileText {
    TextStyle style{};
    KvTone color = kvTone(KvColor::ink);
    std::optional<KvTone> selectedColor{};
    std::optional<TextStyle> selectedStyle{};
    double top = -1;  // below the top edge; negative: the full height
    double height = 20;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool ellipsis = true;
    int maxLines = 1;
};

// An icon the tile paints: at x from the left edge (the leading icon) or from the right edge (the
// trailing one), in a box of the full height (top negative) or a square at top.
struct KvTileIconSlot {
    double x = 12;
    double top = -1;
    double box = 20;
    double size = 18;
    KvTone color = kvTone(KvColor::inkMuted);
    std::optional<KvTone> selectedColor{};
};

// The look of a tile: fill and border for each state, corners, focus and the places of the
// painted content. A state without a tone of its own shows the normal one (selected and hovered
// shows the selected one).
struct KvTileLook {
    KvTone fill = kvTone(KvColor::surface);
    std::optional<KvTone> hoverFill{}, pressedFill{}, selectedFill{}, selectedHoverFill{}, disabledFill{};
    KvTone border = kvTone(KvColor::line);
    std::optional<KvTone> hoverBorder{}, selectedBorder{}, selectedHoverBorder{}, focusBorder{}, disabledBorder{};
    // Hover tones blend in with the animated hover value instead of switching at once.
    bool blendHover = false;
    // The fill and the border also take the focus tones while the tile has focus by any means.
    bool focusTonesOnAnyFocus = false;
    int colorMs = 0;  // fill and border changes animate over this
    double radius = 6;
    double borderWidth = 1;
    std::optional<double> selectedBorderWidth{};
    std::optional<double> inset{};  // of the box from the edge; half the border width when unset
    KvTileFocus focus = KvTileFocus::ring;
    double ringInset = 0;
    std::optional<double> ringRadius{};
    KvTone ringColor = kvTone(KvColor::accent);
    std::optional<KvTone> selectedRingColor{};
    // A bar at the left edge while selected (0: none).
    double accentBar = 0;
    KvTone accentBarColor = kvTone(KvColor::accent);
    // Margins of a hosted layout.
    QMargins padding{12, 8, 12, 8};
    // The painted content: leading icon, title and subtitle from textX to textRight before the
    // right edge, trailing icon.
    KvTileIconSlot icon{};
    KvTileIconSlot trailing{.x = 32};
    double textX = 12;
    double textRight = 12;
    KvTileText title{};
    KvTileText subtitle{};
    // Off: the title and subtitle only name the tile (its painter shows the content).
    bool paintsContent = true;
};

// Named looks of the recurring kinds.
namespace KvTileLooks {
// A raised card with a line border that takes the accent when selected.
KvTileLook card();
// A full-width row on the surface: hover raises its fill, focus shows a ring.
KvTileLook listRow();
// A tile of a small set of options: accent border and faint accent tint when selected.
KvTileLook optionTile();
// A choice filled with the accent when selected.
KvTileLook choice();
// Nothing painted by the look (no fill, border or focus ring): the tile's painter draws it all.
KvTileLook bare();
} // namespace KvTileLooks

// A clickable card, row or tile: a rounded box with a border in its look's tones for each state
// (normal, hover, pressed, selected, disabled, keyboard focus). It either hosts a layout of child
// widgets (hostLayout; a title or subtitle set then only names it) or paints the content set on
// it: a leading icon, a title and a subtitle, and a trailing icon. A painter given to it draws
// over the content, under the focus ring.
// Selection is a state of the look, not Qt's checked state.
class KvTileButton : public KvButtonBase {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const KvTileButton&)>;
    explicit KvTileButton(KvTileLook look, QWidget* parent = nullptr);

    const KvTileLook& look() const { return look_; }
    // Focused from the keyboard (for painters).
    using KvButtonBase::keyboardFocused;
    // Off: the default arrow cursor (a tile that only shows something).
    using KvWidgetCore::setClickable;
    void setLook(KvTileLook look);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return subtitle_; }
    void setIcon(std::optional<KvIcon> icon);
    void setTrailingIcon(std::optional<KvIcon> icon);
    void setPainter(Painter painter);
    // Runs first on a key press; a handler that returns true has taken the key.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler_ = std::move(handler); }

    // A layout of child widgets inside the look's padding (made on first call).
    template <class L> L* hostLayout() {
        if (!layout()) applyPadding(new L(this));
        return static_cast<L*>(layout());
    }

    // A click in the last `width` pixels runs action instead of a tap (a control of its own
    // inside the tile); Delete and Backspace run it too when keys is set. Width 0 switches it off.
    void setTrailingAction(int width, std::function<void()> action, bool keys = false);
    void setTrailingActionWidth(int width);
    QRect trailingActionRect() const;

    // The preferred size, fixed or worked out when asked (for texts measured at the text scale);
    // the hosted layout's (or Qt's) when unset.
    void setSizeHint(QSize hint);
    void setSizeHint(std::function<QSize(const KvTileButton&)> hint);
    void setMinimumSizeHint(std::function<QSize(const KvTileButton&)> hint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A height that follows the width (for content that wraps or reflows).
    void setHeightForWidth(std::function<int(const KvTileButton&, int)> height);
    bool hasHeightForWidth() const override { return bool(heightForWidth_); }
    int heightForWidth(int width) const override;

    // The tones in effect now (what paints, before any animation).
    QColor fillColor() const;
    QColor borderColor() const;
    // What the painted texts and icons are drawn in now.
    QColor titleColor() const;
    QColor subtitleColor() const;
    // The box the look paints in.
    QRectF boxRect() const;

signals:
    // The pointer came onto the tile or left it.
    void hoverToggled(bool hovered);
    // The theme in effect changed (each step of a theme animation too).
    void themeSwitched();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void hoverChanged() override;
    void themeChanged() override;
    void keyPressEvent(QKeyEvent*) override;
    // The trailing action's area.
    int partAt(const QPoint& pos) const override;

private:
    void applyPadding(QLayout* layout);
    double hoverAmount() const;
    QColor tone(const KvTone& normal, const std::optional<KvTone>& hover, const std::optional<KvTone>& pressed,
                const std::optional<KvTone>& selected, const std::optional<KvTone>& selectedHover,
                const std::optional<KvTone>& focus, const std::optional<KvTone>& disabled) const;
    QColor textColor(const KvTileText& text) const;
    void paintText(QPainter& p, const KvTileText& text, const QString& value, double top) const;

    KvTileLook look_;
    bool selected_ = false;
    QString title_, subtitle_;
    std::optional<KvIcon> icon_{}, trailingIcon_{};
    Painter painter_;
    std::function<bool(QKeyEvent*)> keyHandler_;
    int actionWidth_ = 0;
    std::function<void()> action_;
    bool actionKeys_ = false;
    std::function<QSize(const KvTileButton&)> hint_, minimumHint_;
    std::function<int(const KvTileButton&, int)> heightForWidth_;
    KvColorAnim* fillAnim_ = nullptr;
    KvColorAnim* borderAnim_ = nullptr;
};

} // namespace kv
