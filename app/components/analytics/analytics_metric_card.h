#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QColor>
#include <QList>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvLabel;

// The frame of an analytics card: a header (accent swatch with the icon, the title upper-cased,
// an optional badge in its own letter case), the summary, and in the advanced density a line
// and the detail. Follows the analytics density of the container.
class AnalyticsMetricCard : public KvWidget {
    Q_OBJECT
public:
    struct Identity {
        QString title;
        KvIcon icon;
        KvColor accentColor = KvColor::accent;
        std::optional<QString> badge{};
        std::optional<QColor> fixedColor{}; // an identity colour of its own, over accentColor
    };
    AnalyticsMetricCard(ProviderContainer& container, Identity identity, QWidget* collapsedContent, QWidget* expandedContent,
                        QWidget* parent = nullptr);

    const Identity& identity() const { return identity_; }
    // The identity colour in the theme in effect.
    QColor identityColor() const;
    QWidget* collapsedContent() const { return collapsed_; }
    QWidget* expandedContent() const { return expanded_; }
    bool showsDetail() const;

protected:
    ProviderContainer& container() const { return container_; }
    // Replaces both contents (the old ones are deleted).
    void setContents(QWidget* collapsedContent, QWidget* expandedContent);
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    void applyDensity();
    ProviderContainer& container_;
    Identity identity_;
    QVBoxLayout* column_;
    QWidget* divider_;
    QWidget* collapsed_ = nullptr;
    QWidget* expanded_ = nullptr;
    ProviderSubscription density_;
};

// Children two by two in equal columns 16 px apart, rows 16 px apart; a last child without a
// partner keeps the left half. No children: nothing.
class AnalyticsTwoColumnGrid : public QWidget {
    Q_OBJECT
public:
    explicit AnalyticsTwoColumnGrid(const QList<QWidget*>& children, QWidget* parent = nullptr);
    int rowCount() const { return rows_; }

private:
    int rows_ = 0;
};

} // namespace kv
