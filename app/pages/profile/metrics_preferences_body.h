#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QSet>
#include <QString>
#include <functional>

class QVBoxLayout;

namespace kv {

class MetricsVisibilityList;

// The profile's metrics page body: the visibility list over the user's own visible metrics, with
// the sport-specific group cut to the preferred sports, and the team profile editor below it.
class MetricsPreferencesBody : public KvWidget {
    Q_OBJECT
public:
    // Builds the team profile editor placed 28 below the list; none leaves the space empty.
    using PanelFactory = std::function<QWidget*(QWidget* parent)>;
    // page: its own scroll and margins; embedded: inside a panel that scrolls.
    enum class Layout { page, embedded };
    explicit MetricsPreferencesBody(ProviderContainer& container, PanelFactory overridePanel = {}, Layout layout = Layout::page,
                                    QWidget* parent = nullptr);
    ~MetricsPreferencesBody() override;

    MetricsVisibilityList* list() const { return list_; }

    // The editor a body built without one places; the application registers the team profile editor.
    using DefaultPanelFactory = std::function<QWidget*(ProviderContainer& container, QWidget* parent)>;
    static void setDefaultPanelFactory(DefaultPanelFactory factory);
    // The registered editor, or none.
    static QWidget* defaultPanel(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void follow();

    ProviderContainer& container_;
    ProviderSubscription visibleWatch_;
    ProviderSubscription sportsWatch_;
    QVBoxLayout* column_ = nullptr;
    MetricsVisibilityList* list_ = nullptr;
    std::optional<QSet<QString>> sports_;
};

} // namespace kv
