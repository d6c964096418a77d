#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <vector>

namespace kv {

class KvSwitch;
class MetricsVisibilityList;

// What one session shows: its metric columns (by group) and its three views. Every change goes
// at once to the session's holders; there is nothing to save or cancel. A choice of columns
// that fails to be stored is put back, with a message.
class MetricVisibilitySheet : public KvWidget {
    Q_OBJECT
public:
    struct ViewEntry {
        QString key;
        QString title;
        char32_t icon;
    };
    // "Event Timeline", "GPS Map", "Heatmap".
    static const std::vector<ViewEntry>& viewEntries();

    MetricVisibilitySheet(ProviderContainer& container, QString sessionId, QString userId, QWidget* parent = nullptr);
    ~MetricVisibilitySheet() override;

    MetricsVisibilityList* list() const { return list_; }
    KvSwitch* viewSwitch(const QString& key) const { return switches_.value(key); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void follow();
    ProviderContainer& container_;
    QString sessionId_, userId_;
    MetricsVisibilityList* list_ = nullptr;
    QHash<QString, KvSwitch*> switches_;
    std::vector<ProviderSubscription> watches_;
};

// Whether the sheet opens as a dialog over context's window: desktop (at least 1024 wide) or
// tablet (shortest side at least 600); otherwise it is a bottom sheet.
bool metricVisibilityOpensAsDialog(const QWidget* context);
// Opens the sheet over context; completes when it closes.
QCoro::Task<void> showMetricVisibilitySheet(const QWidget* context, QString sessionId, QString userId);

// The player analytics' BASIC / ADVANCED switch over playerAnalyticsUIProvider.
class AnalyticsDensityToggle : public KvWidget {
    Q_OBJECT
public:
    explicit AnalyticsDensityToggle(ProviderContainer& container, QWidget* parent = nullptr);
    ~AnalyticsDensityToggle() override;
    QList<KvButtonBase*> segments() const { return segments_; }
    QSize sizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    ProviderContainer& container_;
    QList<KvButtonBase*> segments_;
    ProviderSubscription watch_;
};

} // namespace kv
