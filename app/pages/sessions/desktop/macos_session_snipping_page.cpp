/*
 * Runs the page on which a recording is cut into segments, trimmed to one range or split at a
 * marker. Signals from the panels reach handlers that change one shared editor state and then call
 * rebuild(), which pushes that state back into the panels. Actions that write are coroutines: they
 * set the processing flag, start a job with segmentEditProvider and resume with its outcome,
 * except that deleting a stored segment goes through sessionProvider without a job. The page may
 * be destroyed during a wait, so these flows check a QPointer to it before they touch members
 * again.
 */
#include "app/pages/sessions/desktop/macos_session_snipping_page.h"

#include "app/config/route_paths.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/snipping_panels.h"
#include "app/pages/sessions/desktop/components/snipping_timeline_chart.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/segment_edit_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

// The threshold leaves debug and info messages off by default, so snipLog() writes at warning
// level to be seen.
Q_LOGGING_CATEGORY(kvSnipping, "kv.snipping", QtWarningMsg)

namespace {

void snipLog(const QString& line) { qCWarning(kvSnipping).noquote() << line; }

} // namespace

// The parameter is moved from, so the body reads inputs_ instead. stats_ is built from
// inputs_.points, so the class must declare inputs_ before stats_, because members are initialised
// in declaration order.
MacOSSessionSnippingPage::MacOSSessionSnippingPage(ProviderContainer& container, SnippingPageInputs inputs,
                                                   KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), inputs_(std::move(inputs)), navigation_(navigation), stats_(inputs_.points) {
    setObjectName(QStringLiteral("MacOSSessionSnippingPage"));
    // Without a focus policy that accepts the keyboard, the page would not get the Escape key that
    // closes it.
    setFocusPolicy(Qt::StrongFocus);
    // Loaded before the first rebuild(), so the panels open with the stored segments. With none,
    // the editor keeps its initial state.
    if (inputs_.existingSegments && !inputs_.existingSegments->empty()) editor_.load(*inputs_.existingSegments);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new SnippingSidebar(this);
    sidebar_->setRecording(inputs_.points, stats_);
    row->addWidget(sidebar_);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    toolbar_ = new SnippingToolbar(this);
    chart_ = new SnippingTimelineChart(this);
    chart_->setPoints(inputs_.points);
    bottom_ = new SnippingBottomBar(this);
    column->addWidget(toolbar_);
    column->addWidget(chart_, 1);
    column->addWidget(bottom_);
    row->addLayout(column, 1);
    details_ = new SnippingDetailsPanel(this);
    details_->setVisible(false);
    row->addWidget(details_);
    // Either unit changing sends both again. The callbacks capture this, so the watches are held
    // as members and must not outlive the page. The direct applyUnits() call below gives the
    // panels their first units.
    speedUnitWatch_ = container_.listen(speedUnitProvider, [this](const SpeedUnit&) { applyUnits(); });
    distanceUnitWatch_ = container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { applyUnits(); });
    applyUnits();

    connect(sidebar_, &SnippingSidebar::segmentTapped, this, &MacOSSessionSnippingPage::selectFromSidebar);
    // A slot cannot await, so the actions that are coroutines are started through spawn() with a
    // name for the task.
    connect(sidebar_, &SnippingSidebar::deleteRequested, this,
            [this](int i) { spawn(deleteSegment(i), "MacOSSessionSnippingPage.deleteSegment"); });
    connect(sidebar_, &SnippingSidebar::renameRequested, this,
            [this](int i) { spawn(editSegmentName(i), "MacOSSessionSnippingPage.editSegmentName"); });
    connect(sidebar_, &SnippingSidebar::addRequested, this, &MacOSSessionSnippingPage::addSegment);
    connect(toolbar_, &SnippingToolbar::closeRequested, this, &MacOSSessionSnippingPage::close);
    connect(toolbar_, &SnippingToolbar::autoDetectRequested, this,
            [this] { spawn(autoDetectSegments(), "MacOSSessionSnippingPage.autoDetect"); });
    connect(toolbar_, &SnippingToolbar::splitToggled, this, &MacOSSessionSnippingPage::toggleSplitMode);
    connect(toolbar_, &SnippingToolbar::clearAllRequested, this,
            [this] { spawn(clearAllSegments(), "MacOSSessionSnippingPage.clearAll"); });
    connect(chart_, &SnippingTimelineChart::chartTapped, this, &MacOSSessionSnippingPage::handleChartTap);
    connect(chart_, &SnippingTimelineChart::segmentSelected, this, [this](int i) {
        editor_.selectFromChart(i);
        rebuild();
    });
    connect(chart_, &SnippingTimelineChart::startHandleDragged, this, &MacOSSessionSnippingPage::handleDragStart);
    connect(chart_, &SnippingTimelineChart::endHandleDragged, this, &MacOSSessionSnippingPage::handleDragEnd);
    connect(chart_, &SnippingTimelineChart::segmentDragged, this, &MacOSSessionSnippingPage::handleSegmentDrag);
    connect(bottom_, &SnippingBottomBar::closeRequested, this, &MacOSSessionSnippingPage::close);
    connect(bottom_, &SnippingBottomBar::saveFullSessionRequested, this,
            [this] { spawn(saveFullSession(), "MacOSSessionSnippingPage.saveFullSession"); });
    connect(bottom_, &SnippingBottomBar::storeForPlayerRequested, this,
            [this] { spawn(saveSegments(false), "MacOSSessionSnippingPage.saveSegments"); });
    connect(bottom_, &SnippingBottomBar::storeForAllRequested, this,
            [this] { spawn(saveSegments(true), "MacOSSessionSnippingPage.saveSegments"); });
    connect(bottom_, &SnippingBottomBar::keptHalfChosen, this, &MacOSSessionSnippingPage::setKeptHalf);
    connect(bottom_, &SnippingBottomBar::applySplitRequested, this, [this] { spawn(applySplit(), "MacOSSessionSnippingPage.applySplit"); });
    connect(bottom_, &SnippingBottomBar::trimRequested, this, [this] { spawn(trimSession(), "MacOSSessionSnippingPage.trim"); });
    connect(details_, &SnippingDetailsPanel::closeRequested, this, [this] {
        // The panel is not hidden here: rebuild() derives its visibility from the selection.
        editor_.selected.reset();
        rebuild();
    });
    connect(details_, &SnippingDetailsPanel::rangeChanged, this, [this](double start, double end) {
        // The panel names no index, so its edits go to the current selection. A signal that
        // arrives without one is dropped, as reading the empty optional would be undefined.
        if (!editor_.selected) return;
        editor_.setRange(*editor_.selected, start, end);
        rebuild();
    });
    connect(details_, &SnippingDetailsPanel::nameChanged, this, [this](std::optional<QString> title) {
        if (!editor_.selected) return;
        editor_.setTitle(*editor_.selected, std::move(title));
        rebuild();
    });
    rebuild();
}

// Covers a page that is destroyed without close(). After close() no job is held and this does
// nothing.
MacOSSessionSnippingPage::~MacOSSessionSnippingPage() { cancelJob(); }

bool MacOSSessionSnippingPage::canAutoDetect() const { return inputs_.session && mapper_.canAutoMapSession(*inputs_.session); }

// Metrics need points, a player and a recording that did not come from the chart cache.
// trimSession() and applySplit() dereference inputs_.points on the strength of this check, so the
// test for null must stay part of it.
bool MacOSSessionSnippingPage::canCalculateMetrics() const {
    return inputs_.points && !inputs_.points->empty() && inputs_.playerId.has_value() && !inputs_.pointsFromChartCache;
}

void MacOSSessionSnippingPage::applyUnits() {
    const MetricUnits units{container_.read(distanceUnitProvider), container_.read(speedUnitProvider)};
    chart_->setSpeedUnit(units.speed);
    sidebar_->setUnits(units);
    details_->setUnits(units);
}

// Derives what the panels show from editor_, processing_ and autoDetecting_. Call it after any
// change to one of them, or the buttons and the chart keep showing the old state.
void MacOSSessionSnippingPage::rebuild() {
    const int count = int(editor_.segments.size());
    sidebar_->setSegments(editor_.segments, editor_.selected, SnippingEditor::kMaxSegments);
    toolbar_->setInputs({.canAutoDetect = canAutoDetect() && !autoDetecting_,
                         .autoDetecting = autoDetecting_,
                         .isMatch = inputs_.session && inputs_.session->isMatch(),
                         .splitMode = editor_.splitMode,
                         .canClearAll = count > 0});
    chart_->setSegments(editor_.segments, editor_.selected);
    chart_->setSplitMarker(editor_.splitMarker);
    const bool metrics = canCalculateMetrics();
    SnippingBottomBar::Inputs b;
    b.segmentCount = count;
    b.processing = processing_;
    b.canCalculateMetrics = metrics;
    b.applyToAllMode = inputs_.applyToAll;
    // Saving the full session is offered while there are no segments; the first segment replaces
    // it with the store buttons.
    b.canSaveFullSession = count == 0 && metrics;
    // With two segments, metrics and applyToAll off, both stores are offered. With applyToAll on,
    // the one for all players remains.
    b.canStoreForPlayer = count > 0 && !inputs_.applyToAll;
    b.canStoreForAll = count > 0 && metrics;
    // On cache points the one store left is the segments alone, for this player.
    if (inputs_.pointsFromChartCache) b.canStoreForPlayer = count > 0;
    b.splitMode = editor_.splitMode;
    b.splitMarker = editor_.splitMarker;
    b.keptHalf = editor_.keptHalf;
    b.canApplySplit = editor_.splitMarker.has_value() && metrics && !processing_;
    // Trimming keeps a single range, so it is offered for exactly one segment; with two it would
    // be unclear which to keep.
    b.canTrim = count == 1 && metrics && !processing_;
    if (inputs_.pointsFromChartCache) b.metricsNote = kCacheNote;
    bottom_->setInputs(b);
    // The bound matters when the list has become shorter than the selected index: the panel is
    // then hidden instead of reading past the end.
    if (editor_.selected && *editor_.selected < count) {
        details_->setSegment(editor_.segments[size_t(*editor_.selected)], *editor_.selected, &stats_);
        details_->setVisible(true);
    } else {
        details_->setVisible(false);
    }
}

void MacOSSessionSnippingPage::close() {
    // Leaving while a write waits: one not yet sent is not sent at all.
    cancelJob();
    // The session's details page is the target if there is nothing to go back to.
    navigation_.backOr(paths::sessionDetails(inputs_.sessionId));
}

void MacOSSessionSnippingPage::error(const QString& text) {
    // A flow can finish after the page has left the screen; its message is then dropped. success()
    // and info() follow the same rule.
    if (shown()) StandardSnackbarVariants::error(this, text);
}
void MacOSSessionSnippingPage::success(const QString& text) {
    if (shown()) StandardSnackbarVariants::success(this, text);
}
void MacOSSessionSnippingPage::info(const QString& text) {
    if (shown()) StandardSnackbar::show(this, text, SnackbarType::info, std::chrono::seconds(4));
}

// Editing ---------------------------------------------------------------------------------------

void MacOSSessionSnippingPage::handleChartTap(double percent) {
    const QString refusal = editor_.tapChart(percent);
    // An empty string means the editor had no objection. The panels are rebuilt either way.
    if (!refusal.isEmpty()) error(refusal);
    rebuild();
}

void MacOSSessionSnippingPage::addSegment() {
    const QString refusal = editor_.add();
    if (!refusal.isEmpty()) error(refusal);
    rebuild();
}

void MacOSSessionSnippingPage::handleDragStart(int index, double dx, double width) {
    editor_.dragStartHandle(index, dx, width);
    rebuild();
}

void MacOSSessionSnippingPage::handleDragEnd(int index, double dx, double width) {
    editor_.dragEndHandle(index, dx, width);
    rebuild();
}

void MacOSSessionSnippingPage::handleSegmentDrag(int index, double dx, double width) {
    editor_.dragBody(index, dx, width);
    rebuild();
}

void MacOSSessionSnippingPage::selectFromSidebar(int index) {
    editor_.tapSidebar(index);
    rebuild();
}

void MacOSSessionSnippingPage::toggleSplitMode() {
    editor_.toggleSplitMode();
    rebuild();
}

void MacOSSessionSnippingPage::setKeptHalf(const QString& half) {
    // Anything other than "right" becomes "left", so this setter cannot store a third value that
    // applySplit() would have to interpret.
    editor_.keptHalf = half == QLatin1String("right") ? QStringLiteral("right") : QStringLiteral("left");
    rebuild();
}

// The texts are taken by value because the coroutine outlives the call that passes them:
// references to the caller's temporaries could dangle while the dialog is open.
QCoro::Task<bool> MacOSSessionSnippingPage::confirm(QString title, QString message, QString action) {
    KvConfirmQuestion question{.title = title, .text = message, .confirm = action, .objectName = QStringLiteral("snippingConfirm"),
                               .cancel = QStringLiteral("Cancel")};
    // The local shared pointer keeps the desktop object alive until the answer is in.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    co_return co_await desktop->confirm(this, std::move(question));
}

// Removes an unstored segment on the page alone. A stored one is confirmed first, then removed
// from the page before the backend answers, and put back at its place if the backend call throws.
QCoro::Task<void> MacOSSessionSnippingPage::deleteSegment(int index) {
    QPointer<MacOSSessionSnippingPage> self(this);
    if (index < 0 || index >= int(editor_.segments.size())) co_return;
    // A copy, since a reference into the list could dangle once the dialog lets other code change
    // it. It is also what restore() puts back after a failure.
    const SnippingSegment target = editor_.segments[size_t(index)];
    if (!target.id) {
        // Never stored: nothing to ask or send.
        editor_.remove(index);
        rebuild();
        success(QStringLiteral("Segment deleted"));
        co_return;
    }
    // A stored segment goes from the backend at once, so the coach confirms it first.
    auto ask = confirm(QStringLiteral("Delete Segment?"),
                       QStringLiteral("\"") + snippingSegmentName(target, index) +
                           QStringLiteral("\" is removed from the stored segments now, even if you leave without storing."),
                       QStringLiteral("Delete"));
    const bool yes = co_await std::move(ask);
    if (!self || !yes) co_return;
    // The list may have changed while the dialog was open.
    auto at = std::find(editor_.segments.begin(), editor_.segments.end(), target);
    // If no equal segment is left, nothing is removed and nothing is sent.
    if (at == editor_.segments.end()) co_return;
    // The index is worked out afresh: a segment that was at 3 when the dialog opened is at 2 if
    // one before it has gone since.
    const int position = int(at - editor_.segments.begin());
    // Noted before the removal, which may change the selection. An empty selection compares
    // unequal to any position.
    const bool wasSelected = editor_.selected == position;
    editor_.remove(position);
    rebuild();
    QString failure;
    try {
        auto removal = container_.notifier(sessionProvider).deleteSegment(*target.id);
        co_await std::move(removal);
    } catch (const std::exception& e) {
        snipLog(QStringLiteral("Error deleting segment: ") + friendlyGraphQLError(e));
        // The handler just records the text. The page is touched further down, after the check
        // that it still exists.
        failure = friendlyMessage(e, QStringLiteral("Couldn't delete the segment. Please try again."));
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        // The segment returns to its old index, and to being selected if it was, so a failed
        // delete leaves the page as the coach had it.
        editor_.restore(position, target);
        if (wasSelected) editor_.selected = position;
        rebuild();
        error(failure);
        co_return;
    }
    success(QStringLiteral("Segment deleted"));
}

// Asks for a name in a dialog and sets it in the editor alone; the backend gets it with the next
// store. An index outside the list opens no dialog.
QCoro::Task<void> MacOSSessionSnippingPage::editSegmentName(int index) {
    QPointer<MacOSSessionSnippingPage> self(this);
    if (index < 0 || index >= int(editor_.segments.size())) co_return;
    auto* field = new QLineEdit();
    field->setObjectName(QStringLiteral("segmentNameField"));
    field->setPlaceholderText(QStringLiteral("Enter segment name"));
    field->setText(editor_.segments[size_t(index)].title.value_or(QString()));
    field->setMinimumHeight(34);
    KvDialog::Options options;
    options.width = 380;
    options.primary = KvDialogAction{.label = QStringLiteral("Save")};
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(QStringLiteral("Segment Name"), KvDialog::body(field), options);
    dialog->setObjectName(QStringLiteral("segmentNameDialog"));
    QPointer<QLineEdit> edit(field);
    // Save and the Return key share this path. The text becomes the dialog's result, and the
    // QPointer covers a field that is already destroyed.
    auto save = [dialog, edit] { closeRouteOf(dialog, edit ? edit->text() : QString()); };
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, save);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, save);
    // Closing without a value ends the wait with no result, which leaves the title as it was. That
    // differs from saving an empty text, which clears it.
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog); });
    // A zero timer runs on the next pass of the event loop, after show() below has been called, so
    // the focus goes to a field that is already on screen.
    QTimer::singleShot(0, field, [edit] {
        if (edit) edit->setFocus(Qt::OtherFocusReason);
    });
    const std::optional<QString> text = co_await dialog->show<QString>(this);
    if (!self || !text) co_return;
    // The list may have become shorter while the dialog was open. The lower bound was checked at
    // the start and index has not changed.
    if (index >= int(editor_.segments.size())) co_return;
    // An empty name is stored as no title rather than as an empty string, the same form the field
    // is filled from above.
    editor_.setTitle(index, text->isEmpty() ? std::nullopt : std::optional<QString>(*text));
    rebuild();
}

QCoro::Task<void> MacOSSessionSnippingPage::clearAllSegments() {
    QPointer<MacOSSessionSnippingPage> self(this);
    auto ask = confirm(QStringLiteral("Clear All Segments?"), QStringLiteral("This will remove all segments. This cannot be undone."),
                       QStringLiteral("Clear All"));
    const bool yes = co_await std::move(ask);
    if (!self || !yes) co_return;
    // Empties the list on the page and sends no delete request from here, unlike deleteSegment()
    // with a stored segment.
    editor_.clearAll();
    rebuild();
}

// Contains no co_await, so it runs through without a pause and needs no QPointer to the page. The
// flag keeps a second run out and shows the toolbar as busy.
QCoro::Task<void> MacOSSessionSnippingPage::autoDetectSegments() {
    if (!inputs_.session || autoDetecting_) co_return;
    autoDetecting_ = true;
    rebuild();
    try {
        // Takes the place of missing points. As it is an lvalue like the recording, the
        // conditional below makes no copy of a possibly long vector.
        static const std::vector<GPSDataPoint> none;
        const std::vector<SegmentModel> found = mapper_.mapSessionSegments(inputs_.points ? *inputs_.points : none, *inputs_.session);
        if (found.empty()) {
            error(QStringLiteral("Could not auto-detect segments"));
        } else {
            // Reached when something was found: an empty result or an exception leaves the
            // segments already on the page untouched.
            editor_.replace(found);
            success(QStringLiteral("Auto-detected ") + QString::number(found.size()) + QStringLiteral(" ") +
                    (inputs_.session->isMatch() ? QStringLiteral("periods") : QStringLiteral("drills")));
        }
    } catch (const std::exception& e) {
        snipLog(QStringLiteral("Error auto-detecting: ") + friendlyGraphQLError(e));
        error(QStringLiteral("Error during auto-detect"));
    }
    // Placed after the handler so that success and failure both pass it. Left set, the flag would
    // block each later attempt.
    autoDetecting_ = false;
    rebuild();
    co_return;
}

// Flows -----------------------------------------------------------------------------------------
// Each write runs as a job of segmentEditProvider with a copy of what it needs; the page only
// waits for its outcome and leaves a job it no longer waits for (close() cancels it).

SegmentEditContext MacOSSessionSnippingPage::editContext() const {
    SegmentEditContext c;
    c.sessionId = inputs_.sessionId;
    c.dataId = inputs_.dataId;
    c.playerId = inputs_.playerId;
    // Of several teams the first one counts. With no session or an empty team list, teamId stays
    // unset.
    if (inputs_.session && inputs_.session->session_teams && !inputs_.session->session_teams->empty())
        c.teamId = inputs_.session->session_teams->front().team_id;
    c.points = inputs_.points;
    c.playerMaxSpeed = inputs_.playerMaxSpeed;
    c.playerWeight = inputs_.playerWeight;
    return c;
}

// The page and the running write share the job, which is how cancelJob() can still reach a write
// that has been started.
std::shared_ptr<SegmentEditJob> MacOSSessionSnippingPage::startJob() {
    job_ = std::make_shared<SegmentEditJob>();
    return job_;
}

// Does nothing without a job, so close() and the destructor may both call it.
void MacOSSessionSnippingPage::cancelJob() {
    if (job_) job_->cancel();
    job_.reset();
}

QString MacOSSessionSnippingPage::saveErrorText(const QString& error) {
    // A text over the limit is cut to the limit and gets three dots. With a limit of 100, an error
    // of 101 characters shows 100 and the dots, while one of 100 shows in full.
    const QString text = error.size() > kErrorTextLimit ? error.left(kErrorTextLimit) + QStringLiteral("...") : error;
    return QStringLiteral("Error saving segments: ") + text;
}

// Sends the whole list as one request and closes the page on success. An empty list or a write
// already under way ends it at once.
QCoro::Task<void> MacOSSessionSnippingPage::saveSegments(bool applyToAll) {
    QPointer<MacOSSessionSnippingPage> self(this);
    if (editor_.segments.empty() || processing_) co_return;
    processing_ = true;
    rebuild();
    SegmentStoreRequest request;
    request.context = editContext();
    for (const SnippingSegment& s : editor_.segments) {
        // Session, player, title and range are copied; the id a stored segment has is not.
        SegmentModel m;
        m.session_id = inputs_.sessionId;
        m.player_id = inputs_.playerId;
        m.title = s.title;
        m.start = s.start;
        m.end = s.end;
        request.segments.push_back(std::move(m));
    }
    request.withMetrics = canCalculateMetrics();
    // Storing for all players depends on metrics. Without them the request falls back to this
    // player's segments alone.
    request.applyToAll = applyToAll && request.withMetrics;
    // Read before the request is moved away in the next statement, because the success message
    // needs it.
    const bool metrics = request.withMetrics;
    auto store = container_.notifier(segmentEditProvider).storeSegments(startJob(), std::move(request));
    const SegmentEditOutcome out = co_await std::move(store);
    // The order matters: endJob() changes members and must not run on a destroyed page. A
    // cancelled job ends here without a message.
    if (!self || !endJob(out)) co_return;
    if (out.end == SegmentEditEnd::failed) {
        snipLog(QStringLiteral("Error saving segments: ") + out.error);
        co_return error(saveErrorText(out.error));
    }
    // The work for the other players is still going on at this point, so the message gives no
    // count of stored segments.
    if (out.applying) info(QStringLiteral("Applying segments to other players in the background\u2026"));
    else if (metrics) success(QStringLiteral("Saved ") + QString::number(out.stored) + QStringLiteral(" segments with metrics"));
    else success(QStringLiteral("Saved ") + QString::number(out.stored) + QStringLiteral(" segments"));
    // If the coach has left in the meantime, closing again would navigate away from whatever page
    // is open now.
    if (shown()) close();
}

// Releases the job and the busy flag for the store flows, whatever the outcome. Returns false for
// a cancelled job, so that the caller stays silent. Call it on a live page only.
bool MacOSSessionSnippingPage::endJob(const SegmentEditOutcome& out) {
    job_.reset();
    processing_ = false;
    rebuild();
    return out.end != SegmentEditEnd::cancelled;
}

// Stores the recording as a whole, with the same guards and the same ending as saveSegments(). The
// detailed error goes to the log, while the coach sees a short text.
QCoro::Task<void> MacOSSessionSnippingPage::saveFullSession() {
    QPointer<MacOSSessionSnippingPage> self(this);
    if (!canCalculateMetrics() || processing_) co_return;
    processing_ = true;
    rebuild();
    auto save = container_.notifier(segmentEditProvider).saveFullSession(startJob(), editContext());
    const SegmentEditOutcome out = co_await std::move(save);
    if (!self || !endJob(out)) co_return;
    if (out.end == SegmentEditEnd::failed) {
        snipLog(QStringLiteral("Error saving full session: ") + out.error);
        co_return error(QStringLiteral("Error saving session"));
    }
    // An outcome that did not fail but carries no row id still counts as a failed save.
    if (!out.rowId) co_return error(QStringLiteral("Failed to save session"));
    success(QStringLiteral("Full session saved"));
    if (shown()) close();
}

// Turns percentages into a range of indices that includes from and excludes to. Rounding goes
// outwards: 10 points from 25 to 75 % give floor(2.5) = 2 and ceil(7.5) = 8, so points 2 to 7 are
// kept. A start of 100 % is held at 9, which leaves the last point.
std::pair<int64_t, int64_t> MacOSSessionSnippingPage::trimRange(int64_t n, double start, double end) {
    // Without points the upper bound n - 1 would be below 0, and std::clamp is undefined for
    // reversed bounds.
    if (n <= 0) return {0, 0};
    const int64_t from = std::clamp<int64_t>(int64_t(std::floor(double(n) * start / 100.0)), 0, n - 1);
    const int64_t to = std::clamp<int64_t>(int64_t(std::ceil(double(n) * end / 100.0)), 0, n);
    return {from, to};
}

// Returns how many points the left part gets. For 10 points and a marker at 33 %, 3.3 rounds to 3:
// points 0 to 2 are left and 3 to 9 right. The clamp to 1 and n - 1 keeps both parts non-empty, so
// a marker at 0 gives 1. Fewer than two points cannot be split.
std::optional<int64_t> MacOSSessionSnippingPage::splitIndex(int64_t n, double marker) {
    if (n < 2) return std::nullopt;
    return std::clamp<int64_t>(int64_t(std::round(double(n) * marker / 100.0)), 1, n - 1);
}

// Has three kinds of result: nullopt for a cancelled job, an empty string for success, and
// otherwise the error text to show. The busy flag is left to finishReplacing().
QCoro::Task<std::optional<QString>> MacOSSessionSnippingPage::replaceRecording(std::vector<GPSDataPoint> kept, QString failed,
                                                                               QString action) {
    QPointer<MacOSSessionSnippingPage> self(this);
    // The segments passed along are those the page was opened with, not the list as edited since;
    // if there were none, an empty vector goes in.
    auto replace = container_.notifier(segmentEditProvider)
                       .replaceRecording(startJob(), editContext(), std::move(kept),
                                         inputs_.existingSegments.value_or(std::vector<SegmentModel>{}));
    const SegmentEditOutcome out = co_await std::move(replace);
    // The page may be gone by now. What follows uses the outcome and the parameters, which live in
    // the coroutine's own frame.
    if (self) job_.reset();
    if (out.end == SegmentEditEnd::cancelled) co_return std::nullopt;
    if (out.end == SegmentEditEnd::failed) {
        snipLog(QStringLiteral("Error ") + action + QStringLiteral(": ") + out.error);
        co_return QStringLiteral("Error ") + action;
    }
    if (!out.rowId) co_return failed;
    co_return QString();
}

// Keeps the points inside the first segment and replaces the recording with them, once the coach
// has confirmed.
QCoro::Task<void> MacOSSessionSnippingPage::trimSession() {
    QPointer<MacOSSessionSnippingPage> self(this);
    if (editor_.segments.empty() || !canCalculateMetrics() || processing_) co_return;
    // The earlier recording's key is not kept with the row, so the dialog promises no backup.
    auto ask = confirm(QStringLiteral("Trim Session?"),
                       QStringLiteral("This will replace the session data with only the selected range. The rest of the recording "
                                      "cannot be restored from the app."),
                       QStringLiteral("Trim"));
    const bool yes = co_await std::move(ask);
    if (!self || !yes) co_return;
    // Set after the answer, so declining the dialog leaves no flag to reset.
    processing_ = true;
    rebuild();
    const SnippingSegment first = editor_.segments.front();
    const auto [from, to] = trimRange(int64_t(inputs_.points->size()), first.start, first.end);
    std::vector<GPSDataPoint> kept;
    if (to > from) kept.assign(inputs_.points->begin() + from, inputs_.points->begin() + to);
    // An empty range is not reported here but passed on, so that finishReplacing() clears the busy
    // flag in this case too.
    const QString failure = kept.empty() ? QStringLiteral("No data points in range") : QString();
    auto finish = finishReplacing(std::move(kept), failure, QStringLiteral("Failed to trim session"), QStringLiteral("trimming session"),
                                  QStringLiteral("Session trimmed successfully"));
    co_await std::move(finish);
}

QCoro::Task<void> MacOSSessionSnippingPage::applySplit() {
    QPointer<MacOSSessionSnippingPage> self(this);
    if (!editor_.splitMarker || !canCalculateMetrics() || processing_) co_return;
    // Fixed before the dialog opens, so the half named in the question is the half that is kept.
    const QString side = editor_.keptHalf == QLatin1String("left") ? QStringLiteral("left") : QStringLiteral("right");
    auto ask = confirm(QStringLiteral("Apply Split?"),
                       QStringLiteral("This will keep only the ") + side +
                           QStringLiteral(" half and replace the session data. The other half cannot be restored from the app."),
                       QStringLiteral("Apply"));
    const bool yes = co_await std::move(ask);
    // The marker is checked again because it may have been cleared during the dialog, and it is
    // dereferenced below.
    if (!self || !yes || !editor_.splitMarker) co_return;
    processing_ = true;
    rebuild();
    const int64_t n = int64_t(inputs_.points->size());
    const std::optional<int64_t> k = splitIndex(n, *editor_.splitMarker);
    QString failure;
    std::vector<GPSDataPoint> kept;
    if (!k) {
        // One point has no split point.
        snipLog(QStringLiteral("Error applying split: ") + QStringLiteral("a single point cannot be split"));
        failure = QStringLiteral("Error applying split");
    } else {
        // Point k belongs to the right part. With 10 points and k = 3 the left keeps 3 and the
        // right 7, so no point is in both or in neither.
        if (side == QLatin1String("left")) kept.assign(inputs_.points->begin(), inputs_.points->begin() + *k);
        else kept.assign(inputs_.points->begin() + *k, inputs_.points->end());
        if (kept.empty()) failure = QStringLiteral("No data points in selection");
    }
    auto finish = finishReplacing(std::move(kept), failure, QStringLiteral("Failed to apply split"), QStringLiteral("applying split"),
                                  QStringLiteral("Session split applied"));
    co_await std::move(finish);
}

// Common ending of trim and split. A failure found beforehand skips the write; otherwise the
// recording is replaced. Both ways clear the busy flag, then show the error, or report success and
// close.
QCoro::Task<void> MacOSSessionSnippingPage::finishReplacing(std::vector<GPSDataPoint> kept, QString failure, QString replaceFailed,
                                                            QString action, QString done) {
    QPointer<MacOSSessionSnippingPage> self(this);
    bool cancelled = false;
    if (failure.isEmpty()) {
        auto replace = replaceRecording(std::move(kept), replaceFailed, action);
        const std::optional<QString> replaced = co_await std::move(replace);
        if (!self) co_return;
        // Cancelling is kept apart from failure, because it ends without any message.
        if (!replaced) cancelled = true;
        else failure = *replaced;
    }
    // endJob() is not used here, since replaceRecording() has already released the job.
    processing_ = false;
    rebuild();
    if (cancelled) co_return;
    if (!failure.isEmpty()) co_return error(failure);
    success(done);
    if (shown()) close();
}

// Frame -----------------------------------------------------------------------------------------

void MacOSSessionSnippingPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

void MacOSSessionSnippingPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Holding the key down closes the page once: the repeats are swallowed and do not reach
        // the base class either.
        if (!e->isAutoRepeat()) close();
        return;
    }
    KvWidget::keyPressEvent(e);
}

void MacOSSessionSnippingPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Taken each time the page is shown, so Escape works without a click into the page first.
    setFocus(Qt::OtherFocusReason);
}

} // namespace kv
