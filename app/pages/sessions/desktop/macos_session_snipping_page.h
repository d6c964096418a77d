#pragma once
// The segment editor: one player's recording of one session cut into named segments on a speed
// chart, stored with recomputed metrics for that player (or started for every player), or the
// recording trimmed to one segment or split at a marker. Points that are the chart cache's
// thinned copy of the recording store segments only: the metric flows are refused, and the
// bottom bar says why.

#include "app/design_system/kv_widget.h"
#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_model.h"
#include "app/models/session_segment_model.h"
#include "app/pages/sessions/desktop/components/snipping_editor.h"
#include "app/design_system/kv_navigator.h"
#include "app/models/drill_segment_mapper.h"
#include "app/providers/sessions/segment_edit_provider.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

struct SegmentEditOutcome;
class SnippingBottomBar;
class SnippingDetailsPanel;
class SnippingSidebar;
class SnippingTimelineChart;
class SnippingToolbar;

struct SnippingPageInputs {
    QString sessionId;
    QString dataId;
    SharedGpsPoints points;
    // The points are the chart cache's one sample in ten, not the recording.
    bool pointsFromChartCache = false;
    std::optional<SessionModel> session;
    std::optional<QString> playerId;
    std::optional<double> playerMaxSpeed;
    std::optional<double> playerWeight;
    std::optional<std::vector<SegmentModel>> existingSegments;
    bool applyToAll = false;
};

class MacOSSessionSnippingPage : public KvWidget {
    Q_OBJECT
public:
    static inline const QString kCacheNote =
        QStringLiteral("Only the chart preview of this recording could be read (one sample in ten): segments are stored without "
                       "metrics; trim, split and full-session figures need the recording.");
    static constexpr int kErrorTextLimit = 120;

    MacOSSessionSnippingPage(ProviderContainer& container, SnippingPageInputs inputs, KvNavigator& navigation,
                             QWidget* parent = nullptr);
    ~MacOSSessionSnippingPage() override;

    const SnippingPageInputs& inputs() const { return inputs_; }
    const SnippingEditor& editor() const { return editor_; }
    const SnippingPointStats& stats() const { return stats_; }
    bool processing() const { return processing_; }
    bool autoDetecting() const { return autoDetecting_; }
    bool canAutoDetect() const;
    // Points and a player, and the points are the recording itself.
    bool canCalculateMetrics() const;

    SnippingSidebar* sidebar() const { return sidebar_; }
    SnippingToolbar* toolbar() const { return toolbar_; }
    SnippingTimelineChart* chart() const { return chart_; }
    SnippingBottomBar* bottomBar() const { return bottom_; }
    // Shown only while a segment is selected.
    SnippingDetailsPanel* detailsPanel() const { return details_; }

    // The page's operations, as the components start them.
    void handleChartTap(double percent);
    void addSegment();
    void handleDragStart(int index, double dx, double width);
    void handleDragEnd(int index, double dx, double width);
    void handleSegmentDrag(int index, double dx, double width);
    void selectFromSidebar(int index);
    void toggleSplitMode();
    void setKeptHalf(const QString& half);
    QCoro::Task<void> deleteSegment(int index);
    QCoro::Task<void> editSegmentName(int index);
    QCoro::Task<void> clearAllSegments();
    QCoro::Task<void> autoDetectSegments();
    QCoro::Task<void> saveSegments(bool applyToAll);
    QCoro::Task<void> saveFullSession();
    QCoro::Task<void> trimSession();
    QCoro::Task<void> applySplit();
    // Replaces the recording with kept and works its figures out again: empty when done, else
    // failed (nothing came back) or "Error <action>"; none when the page left before it was sent.
    QCoro::Task<std::optional<QString>> replaceRecording(std::vector<GPSDataPoint> kept, QString failed, QString action);
    // Replaces the recording with `kept` unless `failure` is set already, then reports: the
    // failure, nothing when cancelled, else `done`, and the editor closes.
    // The store job has ended: the editor takes input again. False when it was cancelled.
    bool endJob(const SegmentEditOutcome& out);
    QCoro::Task<void> finishReplacing(std::vector<GPSDataPoint> kept, QString failure, QString replaceFailed, QString action, QString done);

    // The indexes a trim keeps ([from, to)) and the split point k of n points.
    static std::pair<int64_t, int64_t> trimRange(int64_t n, double start, double end);
    // None when the clamp range 1..n-1 is empty (fewer than 2 points).
    static std::optional<int64_t> splitIndex(int64_t n, double marker);
    // "Error saving segments: " + the text, cut to 120 characters + "...".
    static QString saveErrorText(const QString& error);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void applyUnits();
    void rebuild();
    void close();
    bool shown() const { return isVisible(); }
    // What a write job needs, copied from the inputs.
    SegmentEditContext editContext() const;
    std::shared_ptr<SegmentEditJob> startJob();
    void cancelJob();
    QCoro::Task<bool> confirm(QString title, QString message, QString action);
    void error(const QString& text);
    void success(const QString& text);
    void info(const QString& text);

    ProviderContainer& container_;
    SnippingPageInputs inputs_;
    KvNavigator& navigation_;
    SnippingEditor editor_;
    SnippingPointStats stats_;
    DrillSegmentMapper mapper_;
    bool processing_ = false;
    bool autoDetecting_ = false;
    // The write this page waits for, if any.
    std::shared_ptr<SegmentEditJob> job_;
    SnippingSidebar* sidebar_;
    SnippingToolbar* toolbar_;
    SnippingTimelineChart* chart_;
    ProviderSubscription speedUnitWatch_, distanceUnitWatch_;
    SnippingBottomBar* bottom_;
    SnippingDetailsPanel* details_;
};

} // namespace kv
