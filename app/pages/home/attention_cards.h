#pragma once
// Today's coaching insights on the home page: the one-line verdict that opens (collapsed card)
// and the list of the insights, each leading to its player's page.

#include "app/design_system/kv_widget.h"
#include "app/models/coach_insight.h"
#include "app/pages/home/session_cards.h"
#include "platform/state/provider.h"

#include <vector>

class QVariantAnimation;
class QVBoxLayout;

namespace kv {

class KvTileButton;
class KvSpinner;
struct InsightCounts;

// The insight's second line: its title without the player's name.
QString attentionReason(const CoachInsight& insight);

// The row's badge: the "acwr" figure with two decimals, else "CRIT", "HIGH", "MED" or "LOW".
QString attentionBadgeText(const CoachInsight& insight);

// The verdict of the counts: its title, glyph and tone.
struct AttentionVerdict {
    QString title;
    QString glyph;
    KvColor tone;
};
AttentionVerdict attentionVerdict(const InsightCounts& counts);

class AttentionRequiredCard : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, empty, rows };
    AttentionRequiredCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~AttentionRequiredCard() override;
    Content content() const { return content_; }
    const std::vector<KvTileButton*>& rows() const { return rows_; }
    // The toggle, null when none shows.
    KvTileButton* toggle() const { return toggle_; }
    QString toggleText() const { return toggleText_; }

private:
    void refresh();
    ProviderContainer& container_;
    KvNavigator& navigation_;
    QVBoxLayout* column_;
    bool expanded_ = false;
    Content content_ = Content::loading;
    std::vector<KvTileButton*> rows_;
    KvTileButton* toggle_ = nullptr;
    QString toggleText_;
    std::vector<QWidget*> shown_;
    std::vector<ProviderSubscription> watches_;
};

class AttentionCollapsedCard : public KvWidget {
    Q_OBJECT
public:
    AttentionCollapsedCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~AttentionCollapsedCard() override;
    bool expanded() const { return expanded_; }
    KvTileButton* header() const { return header_; }
    AttentionRequiredCard* list() const { return list_; }
    const AttentionVerdict& verdict() const { return verdict_; }
    int total() const { return total_; }
    // Ends the open or close animation at once.
    void finishAnimation();

private:
    void refresh();
    void toggle();
    ProviderContainer& container_;
    KvTileButton* header_;
    QWidget* divider_;
    QWidget* reveal_;
    AttentionRequiredCard* list_;
    QVariantAnimation* animation_;
    bool expanded_ = false;
    double progress_ = 0; // 0 closed .. 1 open
    AttentionVerdict verdict_;
    int total_ = 0;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
