#pragma once
// The rule-based training recommendation: title in the priority's colour, the rationale, and
// the intensity and confidence badges.

#include "app/design_system/kv_widget.h"
#include "platform/base/json.h"

#include <QString>
#include <optional>

namespace kv {

class KvLabel;

class LoadRecommendationsCard : public KvWidget {
    Q_OBJECT
public:
    // The map of LoadRecommendations::generateRecommendations.
    explicit LoadRecommendationsCard(Json recommendation, QWidget* parent = nullptr);

    // The disabled colour of these cards.
    static constexpr KvColor kDisabled = KvColor::inkSubtle;
    // "RED" red; "ORANGE", "YELLOW" amber; "GREEN" green; "BLUE" accent; "GRAY" disabled; any
    // other the muted ink.
    static KvColor _getPriorityColor(const QString& priority);
    struct Badge {
        QString text;
        char32_t icon = 0;
        KvColor color = KvColor::inkMuted;
        bool operator==(const Badge&) const = default;
    };
    static Badge _buildIntensityBadge(const QString& intensity);
    // The confidence's band: label and colour.
    static Badge _buildConfidenceBadge(double confidence);

    QString titleText() const;
    QString rationaleText() const;
    QString intensityText() const;
    QString confidenceText() const;
    QString confidenceLabel() const;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    Json map_;
    KvColor tone_;
    KvLabel* title_;
    KvLabel* rationale_;
    KvLabel* intensity_;
    KvLabel* confidence_;
    KvLabel* band_;
};

} // namespace kv
