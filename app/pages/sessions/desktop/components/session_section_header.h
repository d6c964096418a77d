#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_button_looks.h"

#include <QString>
#include <functional>
#include <optional>

namespace kv {

class SessionSectionHeader;

// How a section header paints: the chevron (centred at chevronX), the texts from textX, each
// followed by gap, and what it asks for.
struct SessionSectionHeaderLook {
    TextStyle titleStyle{};
    std::optional<TextStyle> countStyle{}; // the title's when unset
    KvTone chevronColor{};
    KvTone titleColor{};
    KvTone dotColor{};
    double chevronX = 9;
    double chevronSize = 18;
    double textX = 26;
    double gap = 7;
    // Texts take their measured width rounded up to whole pixels.
    bool wholePixels = true;
    // A lone title fills the rest of the width, elided.
    bool elideTitle = false;
    // A line along the bottom edge; the content sits above it.
    bool rule = false;
    double ringRadius = 3;
    int height = 32;
    // The preferred width.
    std::function<double(const SessionSectionHeader&)> width{};
};

// The folding header of a session section: a chevron (pointing right while folded), the title,
// and with a count a "·" and the count (ink above zero, muted at zero). A click, Enter or Space
// emits tapped(); the owner decides what folds.
class SessionSectionHeader : public KvButtonBase {
    Q_OBJECT
public:
    SessionSectionHeader(SessionSectionHeaderLook look, QString title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    void setCount(const QString& text, bool aboveZero);
    bool hasCount() const { return countText_.has_value(); }
    QString countText() const { return countText_.value_or(QString()); }
    KvColor countColor() const { return aboveZero_ ? KvColor::ink : KvColor::inkMuted; }
    void setFolded(bool folded, bool animate = true);
    bool isFolded() const;
    // The chevron's turn: 0 pointing down, -90 pointing right.
    double chevronAngle() const;
    // The width of a text in the title's (or the count's) style.
    double measure(const QString& text, bool count = false) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    SessionSectionHeaderLook look_;
    QString title_;
    std::optional<QString> countText_;
    bool aboveZero_ = false;
    KvTween* turn_;
};

// The looks of the session pages' headers.
namespace SessionSectionHeaderLooks {
// The information panel's and the events' sections: a small subtle chevron and count.
SessionSectionHeaderLook infoSection();
// The key metrics: a brand-red chevron, the lone title elided, a rule below.
SessionSectionHeaderLook keyMetrics();
// Team analytics: title, "·" and "<n> PLAYERS".
SessionSectionHeaderLook teamAnalytics();
// The player metrics: the title in ink, "·" and "<logged> / <total> LOGGED".
SessionSectionHeaderLook playerMetrics();
} // namespace SessionSectionHeaderLooks

// An information section's header (object name "collapsibleHeader:<title>"), with the count when
// given.
SessionSectionHeader* infoSectionHeader(const QString& title, std::optional<int> count, QWidget* parent);

} // namespace kv
