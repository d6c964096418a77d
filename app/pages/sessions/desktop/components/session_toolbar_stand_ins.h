#pragma once
// Stand-in for the threshold editor the session toolbar opens, which another screen provides and
// which does not exist yet: it takes the real editor's inputs and completes as the real one does.

#include "app/components/kv_dialog.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

struct MetricThresholds;
struct SessionDataModel;
class KvLabel;
class ProviderContainer;
class SessionModel;

// The threshold editor the toolbar's THRESHOLDS opens, registered by the application (the editor
// lives with the team screens); the stand-in below while none is registered.
using ThresholdEditorFactory =
    std::function<QWidget*(std::optional<QString> teamId, QString sessionId, std::function<void(const MetricThresholds&)> onSaved)>;
void setThresholdEditorFactory(ThresholdEditorFactory factory);
const ThresholdEditorFactory& thresholdEditorFactory();

// The threshold editor of a session (and its team): applies the session's current thresholds
// (as the editor's save would report them) through the saved callback, then closes itself; a
// failure is shown in the dialog, which stays open.
class ThresholdSettingsPageStandIn : public KvDialog {
    Q_OBJECT
public:
    using Saved = std::function<void(const MetricThresholds&)>;
    ThresholdSettingsPageStandIn(ProviderContainer& container, std::optional<QString> teamId, QString sessionId, Saved onSaved,
                                 QWidget* parent = nullptr);
    std::optional<QString> teamId() const { return teamId_; }
    QString sessionId() const { return sessionId_; }
    QString errorText() const;

private:
    static QCoro::Task<void> apply(QPointer<ThresholdSettingsPageStandIn> self);
    ProviderContainer& container_;
    std::optional<QString> teamId_;
    QString sessionId_;
    Saved onSaved_;
    KvLabel* error_ = nullptr;
};

} // namespace kv
