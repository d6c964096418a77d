#pragma once
// One player's analytics of one session: the toolbar, the headline strip with the key figures
// against the chosen comparison, the segment chips, five tabs (BASIC or ADVANCED) and their
// scrolling body; a state of its own while loading, after a failure and without the player's row.

#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/session_data/desktop_sync_providers.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kv {

class KvButtonBase;
class KvFormSlot;
class KvScrollArea;
class MacOSAnalyticsHeroStrip;
class MacOSAnalyticsToolbar;
class MacOSSegmentOverviewChart;
class PlayerModel;
struct SessionDataModel;
class SessionModel;

class MacOSPlayerAnalyticsPage : public KvWidget {
    Q_OBJECT
public:
    static constexpr quint32 kAccent = 0xFFFF4A3D;
    enum class View { loading, error, noData, content };
    enum Tab { overview = 0, maps = 1, zones = 2, events = 3, history = 4 };

    MacOSPlayerAnalyticsPage(ProviderContainer& container, QString sessionId, QString playerId, KvNavigator& navigation,
                             QWidget* parent = nullptr);
    ~MacOSPlayerAnalyticsPage() override;

    QString sessionId() const { return sessionId_; }
    QString playerId() const { return playerId_; }
    View view() const { return view_; }

    int selectedTab() const { return selectedTab_; }
    void selectTab(int index);
    // The collapsed flags of the sections, by key ("source_data" starts collapsed).
    bool isSectionCollapsed(const QString& key) const;
    void toggleSection(const QString& key);
    // A tap on a headline figure: the tab it belongs to, scrolled to the top.
    void onHeroMetricTap(const QString& key);

    // The column keys shown for the session; none when the profile could not be resolved.
    const std::optional<QSet<QString>>& columnKeys() const { return columnKeys_; }

    MacOSAnalyticsToolbar* toolbar() const { return toolbar_; }
    MacOSAnalyticsHeroStrip* heroStrip() const { return hero_; }
    KvScrollArea* tabBody() const { return scroll_; }
    // The segment chips' labels ("FULL SESSION" first), the selected one and a chip by label.
    QStringList segmentChipLabels() const;
    QString selectedSegmentChip() const;
    KvButtonBase* segmentChip(const QString& label) const;
    // A button of the state views or of the no-data view by its label ("RETRY", "GO BACK", ...).
    KvButtonBase* stateButton(const QString& label) const;
    // The titles of the sections and card frames the tab body shows now, in order.
    QStringList tabBodyTitles() const;
    // The session timeline of the overview (ADVANCED, a row with an id), if shown.
    MacOSSegmentOverviewChart* timeline() const;

    // The toolbar's actions. A long one sets the busy flag (the menu face spins) and a request
    // while it is set is dropped.
    bool isBusy() const { return busy_; }
    // The toolbar's buttons and menu entries to the page's actions.
    void connectToolbar(MacOSAnalyticsToolbar* bar);
    void handleCompare();
    void handleExport(const SessionModel& session);
    static QCoro::Task<void> handleRecacheAndRecalculate(QPointer<MacOSPlayerAnalyticsPage> self, SessionDataModel row);
    static QCoro::Task<void> handleRecalculateAll(QPointer<MacOSPlayerAnalyticsPage> self);
    static QCoro::Task<void> handleRecalculatePB(QPointer<MacOSPlayerAnalyticsPage> self);
    // Picks the source, asks before replacing the player's data, then syncs it with force.
    static QCoro::Task<void> handleResync(QPointer<MacOSPlayerAnalyticsPage> self, SessionModel session, std::optional<PlayerModel> player);
    // Loads the row's points (the recording, else the chart cache, marked) and opens the editor.
    static QCoro::Task<void> handleSegment(QPointer<MacOSPlayerAnalyticsPage> self, SessionDataModel row);
    // The resync confirmation over context: true only when the coach confirms.
    static QCoro::Task<bool> confirmResync(const QWidget* context, QString sourceName, QString playerName);

    // The resync's source picker (DesktopDevicePickerDialog::show unless replaced).
    using DevicePicker = std::function<QCoro::Task<std::optional<DevicePickerResult>>(const QWidget* context, QString playerName)>;
    void setDevicePicker(DevicePicker picker) { picker_ = std::move(picker); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    enum Part { toolbarPart = 1, heroPart = 2, chipsPart = 4, bodyPart = 8, allParts = 15 };
    void refresh(int parts);
    void showStateView(View view);
    void buildContentFrame();
    void fillToolbar();
    void fillHero();
    void fillChips();
    void fillBody();
    void followSeasonBaseline();
    // Shown on screen: messages and navigation after a wait happen only then.
    bool isShownNow() const;
    void setBusy(bool busy);
    QWidget* loadingToolbar();
    QWidget* noDataToolbar();

    ProviderContainer& container_;
    QString sessionId_, playerId_;
    KvNavigator& navigation_;
    View view_ = View::loading;
    bool viewShown_ = false;
    int selectedTab_ = overview;
    std::map<QString, bool> collapsed_{{QStringLiteral("source_data"), true}};
    std::optional<QSet<QString>> columnKeys_;
    QString noDataSelection_;

    QVBoxLayout* root_ = nullptr;
    QWidget* stateWidget_ = nullptr;
    QWidget* content_ = nullptr;
    KvFormSlot* toolbarSlot_ = nullptr;
    KvFormSlot* heroSlot_ = nullptr;
    KvFormSlot* chipsSlot_ = nullptr;
    QWidget* tabBar_ = nullptr;
    KvScrollArea* scroll_ = nullptr;
    MacOSAnalyticsToolbar* toolbar_ = nullptr;
    MacOSAnalyticsHeroStrip* hero_ = nullptr;
    QWidget* bodyScope_ = nullptr;
    QPointer<MacOSSegmentOverviewChart> timeline_;

    std::vector<ProviderSubscription> watches_;
    ProviderSubscription baselineWatch_;
    QString baselineKey_;
    bool busy_ = false;
    DevicePicker picker_;
};

} // namespace kv
