/*
 * Shows the settings for exporting one session and runs that export. The format and segment
 * choices live in settings_, which is loaded once when the sheet is built and saved at the start
 * of an export, while the units go straight to the application's providers. showState copies the
 * state into the widgets, so the state and not the widgets decides what is exported. loadConfig
 * and exportSession are coroutines that may outlast the sheet, so they hold it through a QPointer
 * and test it after each co_await.
 */
#include "app/pages/sessions/sheets/export_settings_sheet.h"

#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_switch.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/team_model.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/services/export_actions.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QDir>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace kv {

namespace {

QString exportSheetFormatValue(ExportFileFormat f) { return exportFileFormatName(f); }

KvLabel* exportSheetText(const QString& text, double size, KvColor color) {
    auto* label = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = size, .height = 1.4}), color);
    label->setReadableOn(KvColor::surface);
    return label;
}

// What the export needs, read when Export is pressed.
struct ExportSheetRun {
    ExportColumnConfig settings;
    DistanceUnit distance = DistanceUnit::meters;
    SpeedUnit speed = SpeedUnit::kmh;
    MetricColumns columns;
};

} // namespace

// container is kept as a reference and must outlive the sheet; the session and its id are the
// sheet's own. The empty QWidget is a placeholder until showState puts the real content into the
// dialog's scroll area.
ExportSettingsSheet::ExportSettingsSheet(ProviderContainer& container, SessionModel session, QString sessionId, QWidget* parent)
    : KvDialog(QStringLiteral("Export Settings"), new QWidget, {.width = 480}, parent), container_(container), session_(std::move(session)),
      sessionId_(std::move(sessionId)) {
    setObjectName(QStringLiteral("exportSettingsSheet"));
    // The column choices load while the sheet is open, so Export reads them as stored.
    watches_.push_back(container_.listen(sessionMetricSelectionProvider(sessionId_), [](const MetricKeySet&) {}));
    watches_.push_back(container_.listen(visibleMetricsProvider, [](const MetricKeySet&) {}));
    // Generic because the two unit providers deliver different types. The delivered value is
    // ignored, since showState reads both units again.
    auto again = [this](const auto&) { showState(); };
    watches_.push_back(container_.listen(speedUnitProvider, again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    showState();
    spawn(loadConfig(QPointer<ExportSettingsSheet>(this)), "ExportSettingsSheet.loadConfig");
}

ExportSettingsSheet::~ExportSettingsSheet() = default;

QWidget* ExportSettingsSheet::buildForm() {
    auto* form = new QWidget;
    KvFormBuilder v(form, QMargins(20, 18, 20, 18), 8);

    v.add(new BrutalistSectionLabel(QStringLiteral("File Format")));
    format_ = new BrutalistSegmented({{QStringLiteral("xlsx"), QStringLiteral(".xlsx")}, {QStringLiteral("csv"), QStringLiteral(".csv")},
                                      {QStringLiteral("pdf"), QStringLiteral(".pdf")}},
                                     exportSheetFormatValue(settings_.format));
    format_->setObjectName(QStringLiteral("exportFormat"));
    connect(format_, &BrutalistSegmented::changed, this, [this](const QString& value) {
        // pdf and csv are matched by name and any other value becomes xlsx, so a new segment needs
        // its own case here.
        const ExportFileFormat f = value == QLatin1String("pdf") ? ExportFileFormat::pdf
                                   : value == QLatin1String("csv") ? ExportFileFormat::csv
                                                                   : ExportFileFormat::xlsx;
        // settings_ must follow the control: a later unit change runs showState, which sets the
        // control from settings_ and would otherwise bring the old format back.
        settings_ = settings_.copyWith({.format = f});
        format_->setSelected(value);
    });
    v.add(format_);
    v.gap(10);

    auto* segmentsRow = new QHBoxLayout;
    segmentsRow->setSpacing(12);
    auto* segmentsText = new QVBoxLayout;
    segmentsText->setSpacing(2);
    segmentsText->addWidget(exportSheetText(QStringLiteral("Include Segments"), 14, KvColor::ink));
    segmentsText->addWidget(exportSheetText(QStringLiteral("Include drill and match period breakdowns"), 12, KvColor::inkMuted));
    segmentsRow->addLayout(segmentsText, 1);
    segments_ = new KvSwitch(settings_.includeSegments);
    segments_->setObjectName(QStringLiteral("exportIncludeSegments"));
    segments_->setAccessibleName(QStringLiteral("Include Segments"));
    // Changes the choice in memory; exportSession writes it to the store, so closing the sheet
    // without exporting drops it.
    connect(segments_, &KvSwitch::toggled, this, [this](bool on) { settings_ = settings_.copyWith({.includeSegments = on}); });
    segmentsRow->addWidget(segments_, 0, Qt::AlignVCenter);
    v.add(segmentsRow);
    v.gap(10);

    v.add(new BrutalistSectionLabel(QStringLiteral("Speed Unit")));
    speed_ = new BrutalistSegmented({{QStringLiteral("kmh"), QStringLiteral("km/h")}, {QStringLiteral("ms"), QStringLiteral("m/s")}},
                                    container_.read(speedUnitProvider) == SpeedUnit::ms ? QStringLiteral("ms") : QStringLiteral("kmh"));
    speed_->setObjectName(QStringLiteral("exportSpeedUnit"));
    connect(speed_, &BrutalistSegmented::changed, this, [this](const QString& value) {
        // The control is not moved here. The changed provider calls the listener set up in the
        // constructor, and showState then selects the segment for the value the provider holds.
        spawn(container_.notifier(speedUnitProvider).set(value == QLatin1String("ms") ? SpeedUnit::ms : SpeedUnit::kmh), "ExportSettingsSheet.speedUnit");
    });
    v.add(speed_);
    v.gap(10);

    v.add(new BrutalistSectionLabel(QStringLiteral("Distance Unit")));
    distance_ = new BrutalistSegmented({{QStringLiteral("m"), QStringLiteral("m")}, {QStringLiteral("km"), QStringLiteral("km")}},
                                       container_.read(distanceUnitProvider) == DistanceUnit::kilometers ? QStringLiteral("km") : QStringLiteral("m"));
    distance_->setObjectName(QStringLiteral("exportDistanceUnit"));
    connect(distance_, &BrutalistSegmented::changed, this, [this](const QString& value) {
        spawn(container_.notifier(distanceUnitProvider).set(value == QLatin1String("km") ? DistanceUnit::kilometers : DistanceUnit::meters),
              "ExportSettingsSheet.distanceUnit");
    });
    v.add(distance_);
    v.gap(6);

    v.add(exportSheetText(QStringLiteral("Distance and speed values in the export will use these units (your saved app preferences)."), 12,
                                 KvColor::inkMuted));
    errorLabel_ = exportSheetText(QString(), 12, KvColor::red);
    errorLabel_->setObjectName(QStringLiteral("exportError"));
    errorLabel_->hide();
    v.add(errorLabel_);
    v.gap(10);

    export_ = KvButton::primary(QStringLiteral("Export"), KvIcon::material(char32_t(0xe2c4)));
    export_->setObjectName(QStringLiteral("exportButton"));
    export_->setSizePolicy(QSizePolicy::Expanding, export_->sizePolicy().verticalPolicy());
    connect(export_, &KvButtonBase::tapped, this, &ExportSettingsSheet::startExport);
    v.add(export_);
    return form;
}

// Can be called repeatedly: after loading, on a unit change, and when an export starts or fails.
// The first call, from the constructor, also builds the widgets, and form_ being set marks that as
// done.
void ExportSettingsSheet::showState() {
    if (!form_) {
        auto* holder = new QWidget;
        KvFormBuilder v(holder, {}, -1);
        spinner_ = new KvSpinner(28);
        v.add(spinner_, 0, Qt::AlignCenter);
        form_ = buildForm();
        v.add(form_);
        // QScrollArea takes ownership of holder and deletes the widget it held before, so no
        // pointer into the old content may be kept.
        if (auto* area = findChild<QScrollArea*>()) area->setWidget(holder);
        QList<QWidget*> chain;
        for (auto* s : format_->segments()) chain.push_back(s);
        chain.push_back(segments_);
        for (auto* s : speed_->segments()) chain.push_back(s);
        for (auto* s : distance_->segments()) chain.push_back(s);
        chain.push_back(export_);
        // setTabOrder links two widgets at a time, so neighbours are linked in pairs, n widgets
        // giving n - 1 links. Starting at 1 keeps chain[i - 1] in range.
        for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
    }
    spinner_->setVisible(loading_);
    form_->setVisible(!loading_);
    format_->setSelected(exportSheetFormatValue(settings_.format));
    segments_->setChecked(settings_.includeSegments);
    speed_->setSelected(container_.read(speedUnitProvider) == SpeedUnit::ms ? QStringLiteral("ms") : QStringLiteral("kmh"));
    distance_->setSelected(container_.read(distanceUnitProvider) == DistanceUnit::kilometers ? QStringLiteral("km") : QStringLiteral("m"));
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    export_->setLabel(exporting_ ? QStringLiteral("Exporting...") : QStringLiteral("Export"));
    export_->setBusy(exporting_);
}

void ExportSettingsSheet::focusFirst() {
    if (QWidget* first = format_->segment(format_->selected())) first->setFocus(Qt::OtherFocusReason);
}

// The zero timer runs focusFirst once control is back in the event loop, and having the sheet as
// its context drops it if the sheet is destroyed first. While loading hides the form, this focus
// is not enough, so loadConfig asks for it again.
void ExportSettingsSheet::showEvent(QShowEvent* e) {
    KvDialog::showEvent(e);
    // After the route has given the focus to its first child.
    QTimer::singleShot(0, this, [this] { focusFirst(); });
}

QString ExportSettingsSheet::errorText() const { return error_.value_or(QString()); }

void ExportSettingsSheet::startExport() {
    // An export during loading would save the starting settings over the stored ones.
    // exportSession sets exporting_ before its first suspension, so a second press already finds
    // it set.
    if (loading_ || exporting_) return;
    spawn(exportSession(QPointer<ExportSettingsSheet>(this)), "ExportSettingsSheet.export");
}

void ExportSettingsSheet::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        startExport();
        e->accept();
        return;
    }
    KvDialog::keyPressEvent(e);
}

// Static and given a QPointer because the sheet can be destroyed during the wait: a member
// coroutine would resume with a dangling this, whereas the pointer turns null.
QCoro::Task<void> ExportSettingsSheet::loadConfig(QPointer<ExportSettingsSheet> self) {
    std::shared_ptr<PreferencesStore> store = self->container_.read(preferencesStoreProvider);
    std::optional<ExportColumnConfig> loaded;
    try {
        auto load = ExportColumnConfig::load(store);
        loaded = co_await std::move(load);
    } catch (const std::exception&) {
        // the starting settings stay
    }
    if (!self) co_return;
    // loaded is empty after an exception, and settings_ then keeps its initial values. Loading
    // ends either way, so a failed read does not leave the spinner up.
    if (loaded) self->settings_ = *loaded;
    self->loading_ = false;
    self->showState();
    self->focusFirst();
}

QCoro::Task<void> ExportSettingsSheet::exportSession(QPointer<ExportSettingsSheet> self) {
    self->exporting_ = true;
    self->error_.reset();
    self->showState();
    ProviderContainer& c = self->container_;
    const SessionModel session = self->session_;
    const QString sessionId = self->sessionId_;
    // Filled in steps: the settings as they are at the press, the units after the save, the
    // columns once the profile is known. A unit changed while the save is pending therefore still
    // counts, but a changed format does not.
    ExportSheetRun run;
    run.settings = self->settings_;
    std::exception_ptr failure;
    std::optional<QString> path;
    std::optional<QString> saved; // where the coach chose to keep it
    try {
        // Comes before the export steps so that the choice is kept when one of them throws. If the
        // save itself throws, no export file is written and the sheet shows the error.
        auto save = run.settings.save(c.read(preferencesStoreProvider));
        co_await std::move(save);
        if (!self) co_return;
        run.speed = c.read(speedUnitProvider);
        run.distance = c.read(distanceUnitProvider);
        auto resolve = sessionExportProfile(&c, session, sessionId);
        const MetricProfile profile = co_await std::move(resolve);
        if (!self) co_return;
        const MetricKeySet selected = c.read(sessionMetricSelectionProvider(sessionId));
        // The key set alone does not tell where it came from, so these two flags tell
        // effectiveMetricColumns whether the session or the user has a choice of its own.
        const bool sessionChoice = c.notifier(sessionMetricSelectionProvider(sessionId)).hasExplicitSelection();
        const bool userChoice = c.notifier(visibleMetricsProvider).hasUserPreference();
        run.columns = effectiveMetricColumns(profile, QSet<QString>(selected.keys().begin(), selected.keys().end()), sessionChoice, userChoice);
        auto write = exportSessionFile(&c, run.settings, run.distance, run.speed, run.columns, session, sessionId);
        path = co_await std::move(write);
        if (!self) co_return;
        auto share = shareExportFile(&c, *path);
        saved = co_await std::move(share);
    } catch (...) {
        // The exception is just recorded here, so that one test of self below covers both outcomes
        // before the sheet is touched.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        self->error_ = friendlyMessage(failure, QStringLiteral("Export failed. Please try again."));
        // Cleared after a failure so that the user can try again. After success it stays set, and
        // startExport refuses another run while the route closes.
        self->exporting_ = false;
        self->showState();
        co_return;
    }
    // Only a completed save is reported, naming the file the coach chose; a cancelled one says nothing.
    if (saved) StandardSnackbarVariants::success(self, QStringLiteral("Exported ") + QDir::toNativeSeparators(*saved));
    // path is set by now, because the failure branch has returned. The route closes with this path
    // even when the save dialog was cancelled; saved decides just whether the message appears.
    closeRouteOf(self, *path);
}

// Not a coroutine itself: it returns the task of the new route. maxWidth matches the width of 480
// that the constructor gives KvDialog, so change the two together.
QCoro::Task<std::optional<QString>> ExportSettingsSheet::showSheet(const QWidget* context, ExportSettingsSheet* sheet) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.maxWidth = 480;
    style.maxHeight = 600;
    return showRoute<QString>(context, new OverlayRoute(sheet, style));
}

QCoro::Task<std::optional<QString>> ExportSettingsSheet::show(const QWidget* context, const SessionModel& session, QString sessionId) {
    ProviderContainer* container = ProviderContainer::of(context);
    // Without a container the caller gets a finished task holding nullopt, and no sheet is made.
    // The lambda captures nothing, so its temporary closure may go before the task does.
    if (!container) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
    return showSheet(context, new ExportSettingsSheet(*container, session, std::move(sessionId)));
}

} // namespace kv
