#pragma once

#include "app/components/kv_dialog.h"
#include "app/models/export_column_config.h"
#include "app/models/session_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace kv {

class BrutalistSegmented;
class KvLabel;
class KvButton;
class KvSpinner;
class KvSwitch;

// The export of one session: file format, split lines and the application's units, then Export
// runs the export of the format, offers the file to the save dialog and closes with its path.
// The format and split choice are stored for next time, also when the export fails.
class ExportSettingsSheet : public KvDialog {
    Q_OBJECT
public:
    ExportSettingsSheet(ProviderContainer& container, SessionModel session, QString sessionId, QWidget* parent = nullptr);
    ~ExportSettingsSheet() override;

    // Opens the sheet over context (at most 480 × 600); the exported file's path, or none when
    // it closes otherwise.
    static QCoro::Task<std::optional<QString>> show(const QWidget* context, const SessionModel& session, QString sessionId);
    // The same with a sheet made by the caller.
    static QCoro::Task<std::optional<QString>> showSheet(const QWidget* context, ExportSettingsSheet* sheet);

    const QString& sessionId() const { return sessionId_; }
    const ExportColumnConfig& settings() const { return settings_; }
    bool isLoading() const { return loading_; }
    bool isExporting() const { return exporting_; }
    QString errorText() const;

    BrutalistSegmented* formatChoice() const { return format_; }
    KvSwitch* segmentsSwitch() const { return segments_; }
    BrutalistSegmented* speedChoice() const { return speed_; }
    BrutalistSegmented* distanceChoice() const { return distance_; }
    KvButton* exportButton() const { return export_; }

    // Runs the export (the Export button, Enter).
    void startExport();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    static QCoro::Task<void> loadConfig(QPointer<ExportSettingsSheet> self);
    static QCoro::Task<void> exportSession(QPointer<ExportSettingsSheet> self);
    QWidget* buildForm();
    void showState();
    void focusFirst();

    ProviderContainer& container_;
    SessionModel session_;
    QString sessionId_;
    ExportColumnConfig settings_;
    bool loading_ = true;
    bool exporting_ = false;
    std::optional<QString> error_;
    std::vector<ProviderSubscription> watches_;
    KvSpinner* spinner_ = nullptr;
    QWidget* form_ = nullptr;
    BrutalistSegmented* format_ = nullptr;
    KvSwitch* segments_ = nullptr;
    BrutalistSegmented* speed_ = nullptr;
    BrutalistSegmented* distance_ = nullptr;
    KvLabel* errorLabel_ = nullptr;
    KvButton* export_ = nullptr;
};

} // namespace kv
