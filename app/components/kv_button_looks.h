#pragma once

#include "app/theme/kv/kv_design_enums.h"
#include "app/theme/kv/text_style.h"
#include "app/theme/kv/kv_tokens.h"

#include <QColor>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

// A colour taken from the theme when the button paints: a role, a fixed colour, or one derived
// from others. The default is transparent.
class KvTone {
public:
    using Resolver = std::function<QColor(const QWidget*, const KvTokens&)>;
    KvTone() = default;
    KvTone(KvColor role); // NOLINT(google-explicit-constructor)
    KvTone(const QColor& fixed); // NOLINT(google-explicit-constructor)
    explicit KvTone(Resolver resolver) : resolve_(std::move(resolver)) {}
    KvTone opacity(double opacity) const;
    // White or the dark candidate, whichever reads on fill.
    static KvTone onFill(const KvTone& fill);
    // tone, blended towards the ink just far enough to read on bg.
    static KvTone readableOn(const KvTone& tone, const KvTone& bg);
    static KvTone mix(const KvTone& a, const KvTone& b, double t);
    // The page border of the older screens (dark or light grey by the widget's theme).
    static KvTone pageBorder();
    QColor resolve(const QWidget* widget, const KvTokens& tokens) const;

private:
    Resolver resolve_;
};

// Short forms of the common tones: a role at an opacity, a role mixed towards another, a role made
// readable on a fill, the text colour on a fill.
inline KvTone kvTone(KvColor role, double opacity = 1.0) { return opacity < 1.0 ? KvTone(role).opacity(opacity) : KvTone(role); }
inline KvTone kvMix(KvColor from, KvColor to, double t) { return KvTone::mix(from, to, t); }
inline KvTone kvReadable(KvColor role, KvColor on) { return KvTone::readableOn(role, on); }
inline KvTone kvOnFill(KvColor fill) { return KvTone::onFill(fill); }

// What a busy button's size follows: its content, the spinner alone, or the larger of the two.
enum class KvBusySize { content, spinner, atLeastSpinner };

// Fill, border and content (label and icon) of one state.
struct KvButtonColors {
    KvTone fill{}, border{}, ink{};
};

// How a KvButton paints: colours per state, box, label, icon and sizing. A state that is not set
// takes the one it falls back to: pressed → hover → normal, selectedHover (hovered or pressed
// while selected) → selected, disabled → normal; focused (keyboard focus) comes before hover.
struct KvButtonLook {
    KvButtonColors normal{};
    std::optional<KvButtonColors> hover{}, pressed{}, selected{}, selectedHover{}, disabled{}, focused{};
    // The box: corner radius, border width and how far it sits inside the widget's edge.
    double radius = 6;
    double borderWidth = 1;
    double inset = 0;
    // The ink response: a box of the content colour at this opacity (times the hover value) over
    // the fill while hovered or pressed.
    double hoverInk = 0, pressedInk = 0;
    // Keyboard focus ring: radius (negative: the box's), inset from the edge and colour (the
    // selected one while selected); off when the colour is unset.
    double focusRadius = -1;
    double focusInset = 0;
    std::optional<KvTone> focusColor = KvTone(KvColor::accent);
    std::optional<KvTone> selectedFocusColor{};
    // Label font (its colour is ignored) and case.
    TextStyle text{};
    bool uppercase = false;
    // Icon size and its gap to the label.
    double iconSize = 14, iconGap = 6;
    // Content centred (else starting at the left padding, the label elided at the right one). A lone
    // label is centred by its laid-out lines, or, with placeByMeasure, placed by its measured
    // width as a label beside an icon is.
    bool centred = true;
    bool placeByMeasure = false;
    // Centred content placed this far inside the edges (else within the whole box); a lone label
    // ellipsised to fit there when asked.
    std::optional<QSizeF> contentInset{};
    bool ellipsis = false;
    // The icon, or the spinner while busy, leads the label: the two centred together within the
    // horizontal padding, the label ellipsised (the label stays while busy).
    bool leadSlot = false;
    // Padding around the content; a height above 0 fixes it; the width is at least minWidth.
    double padX = 14, padY = 8;
    double height = 0, minWidth = 0, minHeight = 0;
    // The minimum size: a fixed one, else the size hint (or, without minimumIsHint, the widget's
    // own, so a stretched button may shrink).
    std::optional<QSize> minimum{};
    bool minimumIsHint = true;
    // Side of the square an icon-only button takes (0: the height).
    double iconOnlySide = 0;
    // The whole button is painted at this opacity while disabled.
    double disabledOpacity = 1;
    // Above 0, colour transitions of that length (the hover value itself is KvButtonBase's), of
    // the content colour too unless animateInk is off.
    int colorMs = 0;
    bool animateInk = true;
    // Antialiased painting of the content and focus ring (the box always is).
    bool antialias = true;
    // The content colour is the text colour that reads on the fill as painted over the surface
    // (then the focus ring takes it too with focusInInk).
    bool inkOnShownFill = false;
    bool focusInInk = false;
    // Busy: a spinner of that size in the content colour (or spinnerColor) replaces the content;
    // without busySpinner a busy button only takes no press.
    double spinnerSize = 16;
    std::optional<KvTone> spinnerColor{};
    bool busySpinner = true;
    KvBusySize busySize = KvBusySize::content;
};

// The design system's buttons: a page's main action (filled accent) and the outlined one beside
// it (compact for bars), the text-only button (bold or not), the footer buttons of a dialog
// (primary, destructive, secondary), and the template sheets' main and plain actions.
enum class KvButtonStyle {
    primary,
    secondary,
    secondaryCompact,
    text,
    textBold,
    dialogPrimary,
    dialogDestructive,
    dialogSecondary,
    brutalistPrimary,
    brutalistSecondary
};

// The design system's looks; a page's own look is built where its factory function is.
namespace KvButtonLooks {
// KvButton's variants: compact, radius 8, bold sans capitals with an ink response.
KvButtonLook variant(KvButtonVariant variant);
KvButtonLook style(KvButtonStyle style);
} // namespace KvButtonLooks

} // namespace kv
