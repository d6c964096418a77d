#pragma once
// "/profile/metrics-glossary": search the built-in glossary, narrow it to a category and read
// an entry. From 900 wide a list beside the entry's detail, from 600 a grid of cards opening
// the detail in a sheet, below that cards that expand in place.

#include "app/config/metric_definition.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QPointer>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kv {

class KvButtonBase;
class KvSearchInput;

class MetricsGlossaryPage : public KvWidget {
    Q_OBJECT
public:
    enum class Layout { desktop, tablet, mobile };
    static Layout layoutFor(int width);

    explicit MetricsGlossaryPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~MetricsGlossaryPage() override;

    Layout currentLayout() const { return layout_; }
    KvSearchInput* searchInput() const { return search_; }
    // The category chips in order, the "Clear" action (shown with filters).
    const std::vector<KvButtonBase*>& categoryChips() const { return chips_; }
    KvButtonBase* clearAction() const { return clear_; }
    // The entries shown by the list, grid or cards, in order.
    QStringList shownKeys() const;
    // The key of the entry in the detail pane (desktop), if any.
    QString detailKey() const;
    // What a tap on an entry does in the current layout.
    void activate(const QString& key);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildChips();
    void rebuildBody();
    void rebuildDetail();
    void clearAll();
    QWidget* emptyState();

    ProviderContainer& container_;
    Layout layout_ = Layout::desktop;
    KvSearchInput* search_ = nullptr;
    KvButtonBase* clear_ = nullptr;
    std::vector<KvButtonBase*> chips_;
    QWidget* chipRow_ = nullptr;
    QVBoxLayout* bodyHost_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QVBoxLayout> detailHost_;
    QPointer<QWidget> detail_;
    QStringList shown_;
    std::vector<ProviderSubscription> watches_;
};

// The detail of one entry: header, descriptions, the three explanation boxes, the typical
// range, related metrics, sport notes and the complexity.
class MetricDetailPanel : public KvWidget {
    Q_OBJECT
public:
    MetricDetailPanel(const MetricDefinition& metric, bool closeButton, QWidget* parent = nullptr);
    QString metricKey() const { return key_; }

private:
    QString key_;
};

// "distance_per_min" reads "Distance Per Min".
QString glossaryRelatedLabel(const QString& key);
// A range value: shortest decimal form with at least one digit after the point.
QString glossaryRangeValue(double v);

} // namespace kv
