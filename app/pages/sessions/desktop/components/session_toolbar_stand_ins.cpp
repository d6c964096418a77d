#include "app/pages/sessions/desktop/components/session_toolbar_stand_ins.h"

#include "app/components/export_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/models/metric_thresholds.h"
#include "app/config/metric_catalog.h"
#include "app/models/export_column_config.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/services/excel_export_service.h"
#include "app/services/export_service.h"
#include "app/services/session_data_service.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

namespace kv {

namespace {

KvLabel* standInText(const QString& text) {
    auto* label = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    label->setReadableOn(KvColor::surface);
    return label;
}

// A dialog that says what is not available yet and closes with false.
KvDialog* standInNotice(const QString& title, const QString& text, const char* name) {
    auto* dialog = new KvDialog(title, KvDialog::body(standInText(text)), {.width = 420, .secondary = KvDialogAction{QStringLiteral("CLOSE")}});
    dialog->setObjectName(QString::fromLatin1(name));
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, false); });
    return dialog;
}

struct ExportStandInUnits {
    DistanceUnit distance = DistanceUnit::meters;
    SpeedUnit speed = SpeedUnit::kmh;
};

// The real exports with the application's units, every catalogue column and split lines; the
// export settings sheet will choose these.
QCoro::Task<QString> exportStandInWrite(ExportFormat format, SessionModel session, QString sessionId, ExportStandInUnits units) {
    ExportColumnConfig config;
    config.includeSegments = true;
    if (format == ExportFormat::csv) {
        config.format = ExportFileFormat::csv;
        ExportService service;
        auto run = service.exportSessionCSV(sessionId, config, units.distance, allMetricColumns(), std::move(session), units.speed);
        co_return co_await std::move(run);
    }
    if (format == ExportFormat::xlsx) {
        ExcelExportService service;
        auto run = service.exportSessionExcel(config, units.distance, allMetricColumns(), std::move(session), sessionId, units.speed);
        co_return co_await std::move(run);
    }
    throw std::runtime_error("PDF export is not available here yet.");
}

QCoro::Task<QString> exportStandInRun(ExportFormat format, SessionModel session, QString sessionId, ExportStandInUnits units,
                                      std::shared_ptr<std::optional<QString>> written) {
    auto write = exportStandInWrite(format, std::move(session), std::move(sessionId), units);
    QString path = co_await std::move(write);
    *written = path;
    co_return path;
}

QCoro::Task<std::optional<QString>> exportStandInShow(const QWidget* context, SessionModel session, QString sessionId) {
    auto written = std::make_shared<std::optional<QString>>();
    ProviderContainer* container = ProviderContainer::of(context);
    auto* dialog = new ExportDialog(QStringLiteral("Export Session"), [session, sessionId, written, container](ExportFormat format) {
        ExportStandInUnits units;
        if (container) units = {container->read(distanceUnitProvider), container->read(speedUnitProvider)};
        return exportStandInRun(format, session, sessionId, units, written);
    });
    dialog->setObjectName(QStringLiteral("exportSettingsSheet"));
    auto shown = dialog->show(context);
    co_await std::move(shown);
    co_return *written;
}

QWidget* thresholdStandInBody() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(standInText(QStringLiteral("Editing thresholds is not available here yet. APPLY CURRENT recalculates the "
                                            "session's metrics with the thresholds it uses now.")));
    auto* error = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::red);
    error->setReadableOn(KvColor::surface);
    error->setObjectName(QStringLiteral("thresholdSettingsError"));
    error->hide();
    v->addWidget(error);
    return KvDialog::body(content);
}

} // namespace

QCoro::Task<std::optional<QString>> ExportSettingsSheetStandIn::show(const QWidget* context, const SessionModel& session,
                                                                     QString sessionId) {
    return exportStandInShow(context, session, std::move(sessionId));
}

ThresholdSettingsPageStandIn::ThresholdSettingsPageStandIn(std::optional<QString> teamId, QString sessionId, Saved onSaved,
                                                           QWidget* parent)
    : KvDialog(QStringLiteral("Thresholds"), thresholdStandInBody(),
               {.width = 460,
                .primary = KvDialogAction{QStringLiteral("APPLY CURRENT")},
                .secondary = KvDialogAction{QStringLiteral("CLOSE")}},
               parent),
      teamId_(std::move(teamId)), sessionId_(std::move(sessionId)), onSaved_(std::move(onSaved)) {
    setObjectName(QStringLiteral("thresholdSettingsPage"));
    error_ = findChild<KvLabel*>(QStringLiteral("thresholdSettingsError"));
    connect(this, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(this); });
    connect(this, &KvDialog::primaryPressed, this,
            [this] { spawn(apply(QPointer<ThresholdSettingsPageStandIn>(this)), "ThresholdSettingsPageStandIn.apply"); });
}

QString ThresholdSettingsPageStandIn::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

QCoro::Task<void> ThresholdSettingsPageStandIn::apply(QPointer<ThresholdSettingsPageStandIn> self) {
    if (!self || self->isBusy()) co_return;
    self->setBusy(true);
    const QString sessionId = self->sessionId_;
    SessionDataService data;
    std::optional<MetricThresholds> thresholds;
    QString failure;
    try {
        auto resolve = data.resolveSessionThresholds(sessionId);
        thresholds = co_await std::move(resolve);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    if (!thresholds) {
        self->error_->setText(QStringLiteral("Failed to save thresholds: ") + failure);
        self->error_->show();
        co_return;
    }
    Saved saved = self->onSaved_;
    if (saved) saved(*thresholds);
    closeRouteOf(self);
}

QCoro::Task<std::optional<bool>> ImportGpsDataSheetStandIn::show(const QWidget* context, QString sessionId) {
    KvDialog* dialog = standInNotice(QStringLiteral("Import GPS data"), QStringLiteral("Importing GPS files is not available here yet."),
                                     "importGpsDataSheet");
    dialog->setProperty("sessionId", sessionId);
    auto shown = dialog->show<bool>(context);
    co_return co_await std::move(shown);
}

} // namespace kv
