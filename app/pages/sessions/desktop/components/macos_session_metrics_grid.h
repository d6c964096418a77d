#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/session_data_model.h"
#include "platform/state/provider.h"

#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace kv {

class MetricCard;
class SessionSectionHeader;

// "KEY METRICS" of a session: four cards (average distance, average speed, average load score,
// high-intensity events) from the session figures of the full-session rows, each shown unless
// the session's card visibility hides it. Nothing at all without rows. The collapsed flag belongs to the host.
class MacOSSessionMetricsGrid : public KvWidget {
    Q_OBJECT
public:
    MacOSSessionMetricsGrid(ProviderContainer& container, QString sessionId, QString userId, std::vector<SessionDataModel> rows,
                            bool isCollapsed, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return isCollapsed_; }
    // Null when there are no rows.
    SessionSectionHeader* header() const { return header_; }
    // The visible cards, in order.
    QList<MetricCard*> cards() const;

signals:
    // The header was tapped; the host flips the collapsed flag.
    void collapseToggled();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuildCards();

    ProviderContainer& container_;
    QString sessionId_, userId_;
    std::vector<SessionDataModel> rows_;
    bool isCollapsed_;
    SessionSectionHeader* header_ = nullptr;
    QWidget* cardsHost_ = nullptr;
    QList<MetricCard*> cards_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
