#pragma once
// The strip across the top of the session details page: breadcrumbs back to the session list on
// the left, the session's eight action buttons on the right (the last opens a menu of further
// actions). Every whole-session action of the page starts here.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

class KvLabel;
class SessionModel;
class SessionRowMenu;
struct MetricThresholds;

class MacOSSessionDetailsToolbar : public KvWidget {
    Q_OBJECT
public:
    // The sheets and dialogs the toolbar opens that other screens provide.
    struct Openers {
        std::function<QCoro::Task<void>(const QWidget*, const SessionModel&)> edit;
        std::function<QCoro::Task<void>(const QWidget*, const SessionModel&, const QString&)> duplicate;
        // The exported file's path, or none.
        std::function<QCoro::Task<std::optional<QString>>(const QWidget*, const SessionModel&, QString sessionId)> exportSession;
        // The threshold editor's content for a team (or none) and the session; it reports the
        // saved thresholds through the callback and closes itself.
        std::function<QWidget*(ProviderContainer&, std::optional<QString> teamId, QString sessionId,
                               std::function<void(const MetricThresholds&)> onSaved)>
            thresholdEditor;
        std::function<QCoro::Task<void>(const QWidget*, QString sessionId, QString userId)> metricVisibility;
        // The save-as-template sheet's content.
        std::function<QWidget*(const SessionModel&, KvNavigator&)> saveTemplate;
        // The GPS import sheet over the prepared import state; true when data was imported.
        std::function<QCoro::Task<std::optional<bool>>(const QWidget*, ProviderContainer&, QString sessionId, KvNavigator&)> importGps;
    };
    static Openers defaultOpeners();

    MacOSSessionDetailsToolbar(ProviderContainer& container, const SessionModel& session, QString sessionId,
                               KvNavigator& navigation, Openers openers = defaultOpeners(), QWidget* parent = nullptr);
    ~MacOSSessionDetailsToolbar() override;

    // The page's rebuild: the session record it shows now.
    void setSession(const SessionModel& session);
    const SessionModel& session() const { return *session_; }
    QString sessionId() const { return sessionId_; }
    // The team of the first session team row; none without team rows.
    std::optional<QString> teamId() const;
    // "MAR 2025" from the start time, else the date; none with neither.
    static std::optional<QString> monthYearOf(const SessionModel& session);

    // The button of a label ("EDIT" … "MORE"), the labels in order, the breadcrumb texts.
    QWidget* button(const QString& label) const;
    QStringList buttonLabels() const;
    QWidget* backCrumb() const { return back_; }
    QStringList breadcrumbTexts() const;

    // The actions, as their controls run them.
    void showMoreActionsMenu();
    SessionRowMenu* moreActionsMenu() const;
    void handleMenuAction(const QString& value);

    // The buttons show their icons alone (the window is too narrow for the labels).
    bool isCompact() const;
    // As narrow as the compact row allows: the window may go below the full row's width.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void fitButtons();
    void runAction(const QString& label);
    void fillBreadcrumbs();
    static QCoro::Task<void> showEditSheet(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> showDuplicateSheet(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> showExport(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> showThresholdSettings(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> showMetricVisibility(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> showSaveTemplate(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> importGpsData(QPointer<MacOSSessionDetailsToolbar> self);
    static QCoro::Task<void> confirmDelete(QPointer<MacOSSessionDetailsToolbar> self);

    ProviderContainer& container_;
    std::unique_ptr<SessionModel> session_;
    QString sessionId_;
    KvNavigator& navigation_;
    Openers openers_;
    QWidget* back_ = nullptr;
    KvLabel* monthSeparator_ = nullptr;
    KvLabel* month_ = nullptr;
    KvLabel* name_ = nullptr;
    QList<QWidget*> buttons_;
    QPointer<QWidget> menu_;
};

} // namespace kv
