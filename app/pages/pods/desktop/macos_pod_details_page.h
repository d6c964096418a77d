#pragma once
// One pod: toolbar with its tabs, the information panel, the tab's content and quick actions;
// rename and unlink. The Overview, History, Diagnostic, Notifications and Auto-sync parts are
// fixed content, not the pod's data.

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "app/models/pod_model.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/pages/pods/desktop/pod_plain_page.h"
#include "platform/state/provider.h"

#include <QCoroTask>

class QStackedWidget;

namespace kv {

class BrutalistSegmented;
class KvLabel;
class KvButton;

// The pod id a details path names: without a leading ":".
QString podDetailsId(const QString& pathId);
// "Never", "Mar 5, 2026 3:30 PM", or the text unchanged when it is not a time.
QString podDetailsDate(const std::optional<QString>& text);

class MacOSPodDetailsPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, pod };

    MacOSPodDetailsPage(ProviderContainer& container, QString podId, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPodDetailsPage() override;

    Content content() const { return content_; }
    const PodModel& pod() const { return pod_; }
    QString tab() const { return tab_; }
    void setTab(const QString& tab);
    QString titleText() const;
    // The information panel's value of a row ("Connection", "Battery", "Health", "Last Synced",
    // "Linked", "Status"), empty when the panel is hidden.
    QString infoValue(const QString& label) const;
    bool showsInfoPanel() const;
    bool showsActionsPanel() const;
    QWidget* syncButton() const;
    QWidget* findAction(const QString& label) const;

    QCoro::Task<void> showRenameDialog();
    QCoro::Task<void> showUnlinkDialog();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void layoutPanels();
    // "‹ Pods": back to the list.
    QWidget* backItem(QWidget* parent);
    QWidget* buildInfoPanel();
    QWidget* buildActionsPanel();
    QWidget* buildTab();

    ProviderContainer& container_;
    QString id_;
    KvNavigator& navigation_;
    PodModel pod_;
    QString tab_ = QStringLiteral("overview");
    Content content_ = Content::loading;
    QStackedWidget* stack_;
    QWidget* loading_;
    QWidget* errorView_;
    KvLabel* errorText_;
    QWidget* screen_;
    ProviderSubscription watch_;
};

// The plain read-only view of one pod; it shows the lines "Name: …", or the status view's message.
class PodDetailsPage : public PodPlainPage {
    Q_OBJECT
public:
    PodDetailsPage(ProviderContainer& container, std::optional<QString> podId, KvNavigator& navigation, QWidget* parent = nullptr);
    ~PodDetailsPage() override;

private:
    void rebuild();
    ProviderSubscription watch_;
};

} // namespace kv
