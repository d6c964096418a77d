#pragma once
// Stand-ins for the sheets the session toolbar opens that other screens provide and that do not
// exist yet: export settings, the threshold editor, the metric picker, save as template and the
// GPS import. Each takes the real sheet's inputs and completes as the real one does.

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
class SessionModel;

// Export of a session: the format dialog; CSV and XLSX run the session exports with the
// application's units (PDF is not available yet), SAVE offers the file through shareFile. The
// written file's path, or none.
struct ExportSettingsSheetStandIn {
    static QCoro::Task<std::optional<QString>> show(const QWidget* context, const SessionModel& session, QString sessionId);
};

// The threshold editor of a session (and its team): applies the session's current thresholds
// (as the editor's save would report them) through the saved callback, then closes itself; a
// failure is shown in the dialog, which stays open.
class ThresholdSettingsPageStandIn : public KvDialog {
    Q_OBJECT
public:
    using Saved = std::function<void(const MetricThresholds&)>;
    ThresholdSettingsPageStandIn(std::optional<QString> teamId, QString sessionId, Saved onSaved, QWidget* parent = nullptr);
    std::optional<QString> teamId() const { return teamId_; }
    QString sessionId() const { return sessionId_; }
    QString errorText() const;

private:
    static QCoro::Task<void> apply(QPointer<ThresholdSettingsPageStandIn> self);
    std::optional<QString> teamId_;
    QString sessionId_;
    Saved onSaved_;
    KvLabel* error_ = nullptr;
};

// The GPS import sheet; completes with true only when data was imported (never, here).
struct ImportGpsDataSheetStandIn {
    static QCoro::Task<std::optional<bool>> show(const QWidget* context, QString sessionId);
};

} // namespace kv
