/*
 * Builds the bar above a session's details: breadcrumbs on the left, a row of action buttons on
 * the right. A tapped button hands its label to runAction, and a More menu entry hands its value
 * to handleMenuAction; both navigate or spawn a coroutine for the dialog or job. Those coroutines
 * take a QPointer to the toolbar and copy what they need before they wait, because the toolbar can
 * be destroyed while a dialog is open. Several emit a signal instead of opening their own dialog
 * when it has a listener. Resizing or showing the bar decides whether the buttons keep their
 * labels.
 */
#include "app/pages/sessions/desktop/components/macos_session_details_toolbar.h"
#include "app/config/route_paths.h"

#include "app/pages/sessions/desktop/components/macos_session_info_panel.h"
#include "app/pages/sessions/desktop/components/metric_visibility_sheet.h"

#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/macos_duplicate_session_dialog.h"
#include "app/pages/sessions/desktop/components/macos_edit_session_dialog.h"
#include "app/pages/sessions/desktop/components/save_template_sheet.h"
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/sessions/desktop/components/session_toolbar_stand_ins.h"
#include "app/pages/sessions/sheets/export_settings_sheet.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"
#include "app/providers/feature_flags.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/session_data/session_recalculation.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle toolbarLabelStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0}); }
TextStyle crumbStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }

// An icon and an upper-case label in a bordered box; accent border, ink and a 7 % accent fill
// under the pointer. Icon only (the label stays in the tooltip) when the row is short of room.
KvButton* detailsToolbarButton(KvIcon icon, const QString& label, QWidget* parent) {
    // The hover fill is a translucent accent, so the ink is picked against the opaque colour that
    // results: the surface with 7 % accent mixed in. Keep this 0.07 equal to the fill's opacity
    // below.
    const KvTone hoverInk = KvTone::readableOn(KvColor::accent, KvTone::mix(KvColor::surface, KvColor::accent, 0.07));
    auto* b = new KvButton({.normal = {{}, KvColor::lineStrong, KvColor::inkMuted},
                            .hover = KvButtonColors{KvTone(KvColor::accent).opacity(0.07), KvColor::accent, hoverInk},
                            .radius = 0,
                            .inset = 0.5,
                            .text = toolbarLabelStyle(),
                            .iconSize = 14,
                            .iconGap = 6,
                            .centred = false,
                            .padX = 10,
                            .height = 32,
                            .colorMs = 120},
                           label, icon, parent);
    b->setObjectName(QStringLiteral("toolbarButton"));
    // The tooltip is set whether or not the label is showing, so fitButtons can switch to icons
    // without touching it.
    b->setToolTip(label);
    return b;
}

// Room the breadcrumbs keep before the buttons drop their labels.
constexpr int kToolbarCrumbRoom = 240;

// A bordered dialog action in ink (red when destructive), filled with that colour under the
// pointer.
KvButton* deleteDialogButton(const QString& label, bool destructive, QWidget* parent) {
    // One tone serves as border and text at rest and as the fill under the pointer; there the text
    // changes to whatever onFill gives for that tone.
    const KvTone tone = destructive ? KvTone::readableOn(KvColor::red, KvColor::surface) : KvTone(KvColor::ink);
    auto* b = new KvButton({.normal = {{}, tone, tone},
                            .hover = KvButtonColors{tone, tone, KvTone::onFill(tone)},
                            .radius = 0,
                            .inset = 0.5,
                            .text = toolbarLabelStyle(),
                            .padX = 18,
                            .height = 36,
                            .colorMs = 120},
                           label, {}, parent);
    b->setObjectName(label);
    return b;
}

// The back crumb "← SESSIONS": accent under the pointer, a hand cursor.
QString toolbarBackCrumbText() { return QStringLiteral("\u2190 SESSIONS"); }
// Its text comes from toolbarBackCrumbText, which breadcrumbTexts uses too, so the reported crumb
// and the shown one stay the same.
KvButton* toolbarBackCrumb(QWidget* parent) {
    auto* b = new KvButton({.normal = {{}, {}, KvColor::inkMuted},
                            .hover = KvButtonColors{{}, {}, KvTone::readableOn(KvColor::accent, KvColor::surface)},
                            .focusRadius = 2,
                            .text = crumbStyle(700),
                            .padX = 2,
                            .height = 28},
                           toolbarBackCrumbText(), {}, parent);
    b->setObjectName(QStringLiteral("toolbarBackCrumb"));
    return b;
}

// A one-line crumb whose colour is adjusted to be readable on the surface that paintEvent fills
// behind it.
KvLabel* crumbLabel(const QString& text, int weight, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, crumbStyle(weight), color, parent);
    l->setReadableOn(KvColor::surface);
    l->setMaxLines(1);
    return l;
}

// The eight buttons, left to right.
struct ToolbarButtonSpec {
    QString label;
    KvIcon icon;
};
// The labels are also keys: button() finds a button by its label and runAction compares against
// the same strings. A label changed here has to be changed in runAction too, or the tap matches no
// branch and does nothing.
std::vector<ToolbarButtonSpec> toolbarButtonSpecs() {
    return {
        {QStringLiteral("EDIT"), DesktopIcons::edit()},
        {QStringLiteral("DUPLICATE"), DesktopIcons::copy()},
        {QStringLiteral("EXPORT"), DesktopIcons::export_()},
        {QStringLiteral("SEGMENT"), DesktopIcons::scissors()},
        {QStringLiteral("THRESHOLDS"), DesktopIcons::settings()},
        {QStringLiteral("COMPARE"), DesktopIcons::compare()},
        {QStringLiteral("METRICS"), KvIcon::material(0xe429)}, // tune
        {QStringLiteral("MORE"), DesktopIcons::more()},
    };
}

// A plain snack bar in a window (the window's messenger replaces the current one).
void toolbarSnack(QWidget* window, const QString& message, SnackbarType type) {
    // Callers pass a QPointer to the window, which turns into null once the window is destroyed;
    // the message is then dropped.
    if (!window) return;
    SnackbarMessenger::of(window)->show(new KvSnackBar(message, type, std::chrono::seconds(4), window));
}

// The parameters are taken by value so that they live in the coroutine's frame for as long as the
// flow runs, even after the toolbar that spawned it has gone.
QCoro::Task<void> toolbarRecalculate(QPointer<QWidget> screen, ProviderContainer* container, QString sessionId) {
    auto run = SessionRecalculationFlows::recalculateMetrics(screen, container, sessionId);
    co_await std::move(run);
}

// The session is a copy owned by this frame, moved on into the flow. The navigator is only a
// reference, so it has to outlive the run.
QCoro::Task<void> toolbarSegment(QPointer<QWidget> screen, ProviderContainer* container, SessionModel session, QString sessionId,
                                 KvNavigator& navigation) {
    auto run = SessionRecalculationFlows::segmentAllPlayers(screen, container, std::move(session), sessionId, navigation);
    co_await std::move(run);
}

// Not a coroutine itself: it passes on the dialog's task. The session reference stays valid
// because showEditSheet keeps its copy in its own frame until that task is done.
QCoro::Task<void> toolbarEditDefault(const QWidget* context, const SessionModel& session) {
    return MacOSEditSessionDialog::show(context, session);
}
QCoro::Task<void> toolbarDuplicateDefault(const QWidget* context, const SessionModel& session, const QString& sessionId) {
    return MacOSDuplicateSessionDialog::show(context, session, sessionId);
}

} // namespace

// Keeps its own copy of the session but only references to the container and the navigator, which
// must outlive the toolbar. The breadcrumbs get the stretch, so the buttons sit at the right and
// spare width goes to the session name.
MacOSSessionDetailsToolbar::MacOSSessionDetailsToolbar(ProviderContainer& container, const SessionModel& session, QString sessionId,
                                                       KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), session_(std::make_unique<SessionModel>(session)), sessionId_(std::move(sessionId)),
      navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSSessionDetailsToolbar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* h = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one to leave room for the line that
    // paintEvent draws there. With 32-pixel buttons the row is 10 + 32 + 11 = 53 high.
    h->setContentsMargins(16, 10, 16, 11);
    h->setSpacing(8);

    auto* crumbs = new QWidget(this);
    crumbs->setObjectName(QStringLiteral("toolbarBreadcrumbs"));
    auto* c = new QHBoxLayout(crumbs);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto* back = toolbarBackCrumb(crumbs);
    back_ = back;
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.go(paths::sessions()); });
    c->addWidget(back);
    // This separator is kept as a member because it is hidden together with the month; the one
    // before the name is always shown and needs no pointer.
    monthSeparator_ = crumbLabel(QStringLiteral("/"), 600, KvColor::inkSubtle, crumbs);
    month_ = crumbLabel(QString(), 600, KvColor::inkMuted, crumbs);
    c->addWidget(monthSeparator_);
    c->addWidget(month_);
    c->addWidget(crumbLabel(QStringLiteral("/"), 600, KvColor::inkMuted, crumbs));
    name_ = crumbLabel(QString(), 700, KvColor::ink, crumbs);
    name_->setObjectName(QStringLiteral("toolbarSessionName"));
    name_->setEllipsis(true);
    // With an ignored width the label asks for no room of its own: it takes what is left over and
    // ends in an ellipsis, so a long session name can't push the buttons out or widen the bar.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    c->addWidget(name_, 1);
    h->addWidget(crumbs, 1);

    h->addSpacing(8);
    for (const ToolbarButtonSpec& spec : toolbarButtonSpecs()) {
        auto* b = detailsToolbarButton(spec.icon, spec.label, this);
        // Copied for the lambda, since the spec belongs to a temporary list that is gone after the
        // loop.
        const QString label = spec.label;
        connect(b, &KvButtonBase::tapped, this, [this, label] { runAction(label); });
        buttons_ << b;
        h->addWidget(b);
    }
    // Comes after the labels are created, as it writes to the month, its separator and the name.
    fillBreadcrumbs();
}

MacOSSessionDetailsToolbar::~MacOSSessionDetailsToolbar() {
    // Runs before the base class destroys the child widgets, so a menu still open is closed while
    // the toolbar is intact.
    if (menu_) menu_->close();
}

// Replaces the toolbar's copy and refreshes the crumbs. Dialogs already open go on with the copy
// they took at their start, and sessionId_ stays as constructed.
void MacOSSessionDetailsToolbar::setSession(const SessionModel& session) {
    *session_ = session;
    fillBreadcrumbs();
}

// The first team stands for the session; a missing list and an empty one both give no id. The
// threshold editor receives the result.
std::optional<QString> MacOSSessionDetailsToolbar::teamId() const {
    if (!session_->session_teams || session_->session_teams->empty()) return std::nullopt;
    return session_->session_teams->front().team_id;
}

// The start time wins over the date, which is used only when there is no start time. With neither,
// the result is empty and the month crumb disappears.
std::optional<QString> MacOSSessionDetailsToolbar::monthYearOf(const SessionModel& session) {
    const std::optional<DateTime>& when = session.start_time ? session.start_time : session.date;
    if (!when) return std::nullopt;
    return formatMonth(*when).toUpper();
}

void MacOSSessionDetailsToolbar::fillBreadcrumbs() {
    const std::optional<QString> month = monthYearOf(*session_);
    // Separator and month are hidden as a pair; otherwise an undated session would show two
    // slashes in a row before its name.
    monthSeparator_->setVisible(month.has_value());
    month_->setVisible(month.has_value());
    month_->setText(month.value_or(QString()));
    const QString name = session_->name.value_or(QString());
    // A missing name and an empty one are treated alike.
    name_->setText(name.isEmpty() ? QStringLiteral("UNTITLED SESSION") : name.toUpper());
}

// The match is exact and case-sensitive; an unknown label gives null. The static_cast relies on
// buttons_ holding nothing but KvButton objects, which is what the constructor puts in.
QWidget* MacOSSessionDetailsToolbar::button(const QString& label) const {
    for (QWidget* b : buttons_)
        if (static_cast<KvButton*>(b)->label() == label) return b;
    return nullptr;
}

QStringList MacOSSessionDetailsToolbar::buttonLabels() const {
    QStringList out;
    for (QWidget* b : buttons_) out << static_cast<KvButton*>(b)->label();
    return out;
}

QStringList MacOSSessionDetailsToolbar::breadcrumbTexts() const {
    // The back crumb is a button and not a KvLabel, so the search below is not relied on for it
    // and its text is put in first.
    QStringList out{toolbarBackCrumbText()};
    // isHidden is true only for a label hidden explicitly, as the month is without a date. Testing
    // isVisible instead would drop every crumb while the toolbar itself is not yet shown.
    for (KvLabel* l : findChildren<KvLabel*>())
        if (!l->isHidden()) out << l->text();
    return out;
}

// Spawned work outlives this call, so it gets a guarded pointer or its own copies and never a bare
// this. COMPARE and MORE act at once; a label that matches no branch is ignored.
void MacOSSessionDetailsToolbar::runAction(const QString& label) {
    QPointer<MacOSSessionDetailsToolbar> self(this);
    if (label == QLatin1String("EDIT")) spawn(showEditSheet(self), "MacOSSessionDetailsToolbar.edit");
    else if (label == QLatin1String("DUPLICATE")) spawn(showDuplicateSheet(self), "MacOSSessionDetailsToolbar.duplicate");
    else if (label == QLatin1String("EXPORT")) spawn(showExport(self), "MacOSSessionDetailsToolbar.export");
    else if (label == QLatin1String("SEGMENT"))
        spawn(toolbarSegment(QPointer<QWidget>(this), &container_, *session_, sessionId_, navigation_),
              "MacOSSessionDetailsToolbar.segmentAllPlayers");
    else if (label == QLatin1String("THRESHOLDS")) spawn(showThresholdSettings(self), "MacOSSessionDetailsToolbar.thresholds");
    else if (label == QLatin1String("COMPARE")) navigation_.push(paths::sessionCompare(sessionId_));
    else if (label == QLatin1String("METRICS")) spawn(showMetricVisibility(self), "MacOSSessionDetailsToolbar.metrics");
    else if (label == QLatin1String("MORE")) showMoreActionsMenu();
}

void MacOSSessionDetailsToolbar::showMoreActionsMenu() {
    // Tapping MORE again replaces the open menu, so menu_ refers to the newest one.
    if (menu_) menu_->close();
    std::vector<SessionRowMenu::Entry> entries;
    // The flag is read each time the menu opens, so a change shows at the next opening without
    // rebuilding the toolbar.
    if (container_.read(templatesEnabledProvider))
        entries.push_back({QStringLiteral("template"), QStringLiteral("SAVE AS TEMPLATE"), DesktopIcons::bookmark()});
    entries.push_back({QStringLiteral("tracker"), QStringLiteral("START TRACKING"), DesktopIcons::play()});
    entries.push_back({{}, {}, {}, false, true});
    entries.push_back({QStringLiteral("import"), QStringLiteral("IMPORT GPS DATA"), KvIcon::material(0xe2c6)}); // file upload
    entries.push_back({QStringLiteral("recalculate"), QStringLiteral("RECALCULATE METRICS"), DesktopIcons::refresh()});
    entries.push_back({{}, {}, {}, false, true});
    entries.push_back({QStringLiteral("delete"), QStringLiteral("DELETE SESSION"), DesktopIcons::delete_(), true});
    QPointer<MacOSSessionDetailsToolbar> self(this);
    // The menu calls back later, when an entry is chosen, so the callback checks that the toolbar
    // still exists. The value it passes is the first string of the chosen entry.
    auto* menu = new SessionRowMenu(std::move(entries), [self](const QString& value) {
        if (self) self->handleMenuAction(value);
    }, this);
    menu->setObjectName(QStringLiteral("toolbarMoreMenu"));
    menu_ = menu;
    // Its top 60 below the window's top, its right edge 16 from the window's right edge.
    QWidget* w = window();
    const QSize size = menu->sizeHint();
    // In a window 1200 wide, a menu 220 wide starts at x = 1200 - 16 - 220 = 964 and y = 60; the
    // point is then mapped from window to screen coordinates.
    menu->popupAt(w->mapToGlobal(QPoint(w->width() - 16 - size.width(), 60)));
}

// Null before the first opening and after the menu object has been destroyed.
SessionRowMenu* MacOSSessionDetailsToolbar::moreActionsMenu() const { return qobject_cast<SessionRowMenu*>(menu_.data()); }

// The strings must match the values given to the entries in showMoreActionsMenu; any other value
// does nothing.
void MacOSSessionDetailsToolbar::handleMenuAction(const QString& value) {
    QPointer<MacOSSessionDetailsToolbar> self(this);
    if (value == QLatin1String("template")) spawn(showSaveTemplate(self), "MacOSSessionDetailsToolbar.saveTemplate");
    else if (value == QLatin1String("tracker")) navigation_.push(paths::sessionDetails(sessionId_));
    else if (value == QLatin1String("import")) spawn(importGpsData(self), "MacOSSessionDetailsToolbar.importGpsData");
    else if (value == QLatin1String("recalculate"))
        spawn(toolbarRecalculate(QPointer<QWidget>(this), &container_, sessionId_), "MacOSSessionDetailsToolbar.recalculateMetrics");
    else if (value == QLatin1String("delete")) spawn(confirmDelete(self), "MacOSSessionDetailsToolbar.confirmDelete");
}

QCoro::Task<void> MacOSSessionDetailsToolbar::showEditSheet(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    // A copy, because setSession may replace the toolbar's session, or the toolbar may go, while
    // the dialog is open.
    const SessionModel session = *self->session_;
    // A listener takes over completely: the signal is emitted and the built-in dialog stays
    // closed. The duplicate, export, metrics and import actions follow the same pattern.
    if (self->listened(&MacOSSessionDetailsToolbar::editRequested)) {
        emit self->editRequested(session);
        co_return;
    }
    auto open = toolbarEditDefault(self, session);
    co_await std::move(open);
}

QCoro::Task<void> MacOSSessionDetailsToolbar::showDuplicateSheet(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    const SessionModel session = *self->session_;
    const QString sessionId = self->sessionId_;
    if (self->listened(&MacOSSessionDetailsToolbar::duplicateRequested)) {
        emit self->duplicateRequested(session, sessionId);
        co_return;
    }
    auto open = toolbarDuplicateDefault(self, session, sessionId);
    co_await std::move(open);
}

QCoro::Task<void> MacOSSessionDetailsToolbar::showExport(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    const SessionModel session = *self->session_;
    const QString sessionId = self->sessionId_;
    if (self->listened(&MacOSSessionDetailsToolbar::exportRequested)) {
        emit self->exportRequested(session, sessionId);
        co_return;
    }
    auto open = ExportSettingsSheet::show(self, session, sessionId);
    co_await std::move(open);
}

// Opens the threshold editor in a dialog and waits for it to close; only if thresholds were saved
// does it go on to recalculate the session with them.
QCoro::Task<void> MacOSSessionDetailsToolbar::showThresholdSettings(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    const SessionModel session = *self->session_;
    const QString sessionId = self->sessionId_;
    ProviderContainer* container = &self->container_;
    // Shared between this coroutine and the editor's callback, so it exists as long as either
    // needs it. It stays empty until a save; several saves leave the last one.
    auto saved = std::make_shared<std::optional<MetricThresholds>>();
    auto onSaved = [saved](const MetricThresholds& t) { *saved = t; };
    const ThresholdEditorFactory& registered = thresholdEditorFactory();
    QWidget* editor = registered ? registered(self->teamId(), sessionId, onSaved)
                                 : new ThresholdSettingsPageStandIn(*container, self->teamId(), sessionId, onSaved);
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.maxWidth = 500;
    style.maxHeight = 700;
    // The route's own result is not used: whether to recalculate depends only on what the callback
    // stored.
    auto shown = showRoute<bool>(self, new OverlayRoute(editor, style));
    co_await std::move(shown);
    // The editor has closed: the recalculation's progress is the only dialog open.
    if (!self || !*saved) co_return;
    auto recalc = SessionRecalculationFlows::recalculateSessionData(QPointer<QWidget>(self.data()), container, session, sessionId, **saved);
    co_await std::move(recalc);
}

QCoro::Task<void> MacOSSessionDetailsToolbar::showMetricVisibility(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    const QString sessionId = self->sessionId_;
    const QString userId = self->session_->user_id.value_or(QString());
    if (self->listened(&MacOSSessionDetailsToolbar::metricVisibilityRequested)) {
        emit self->metricVisibilityRequested(sessionId, userId);
        co_return;
    }
    auto open = showMetricVisibilitySheet(self, sessionId, userId);
    co_await std::move(open);
}

QCoro::Task<void> MacOSSessionDetailsToolbar::showSaveTemplate(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    const SessionModel session = *self->session_;
    KvNavigator& navigation = self->navigation_;
    // The builder holds its own copy of the session, so it does not depend on the toolbar when it
    // creates the sheet.
    auto shown = AdaptiveSheet::show<bool>(self, [session, &navigation] { return new SaveTemplateSheet(session, navigation); });
    co_await std::move(shown);
}

QCoro::Task<void> MacOSSessionDetailsToolbar::importGpsData(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    ProviderContainer* container = &self->container_;
    const QString sessionId = self->sessionId_;
    // Clears the state of an earlier import before either path starts, so a listener and the
    // built-in sheet both begin afresh.
    container->notifier(gPSImportProvider).reset();
    if (self->listened(&MacOSSessionDetailsToolbar::importRequested)) {
        // With a listener the coroutine ends here, so importFinished is not called from this path.
        emit self->importRequested(sessionId);
        co_return;
    }
    auto open = ImportGPSDataSheet::show(self, *container, sessionId, &self->navigation_);
    const std::optional<bool> imported = co_await std::move(open);
    // A sheet closed without a result counts as not imported. The toolbar may have gone during the
    // wait, hence the second check.
    if (self) self->importFinished(imported.value_or(false));
}

// Only a completed import invalidates the session and its rows; a cancelled one leaves the loaded
// data alone.
void MacOSSessionDetailsToolbar::importFinished(bool imported) {
    if (imported) invalidateSessionAndRows(&container_, sessionId_);
}

// Asks for confirmation, deletes the session and then leaves the page. Everything needed after the
// dialog is taken from the toolbar beforehand, since self is not checked again after the first
// wait.
QCoro::Task<void> MacOSSessionDetailsToolbar::confirmDelete(QPointer<MacOSSessionDetailsToolbar> self) {
    if (!self) co_return;
    const QString sessionId = self->sessionId_;
    const QString name = self->session_->name.value_or(QString());
    ProviderContainer* container = &self->container_;
    KvNavigator& navigation = self->navigation_;
    // Snack bars go to the window because it can outlast the toolbar; the guarded pointer covers
    // the case where it is closed as well.
    QPointer<QWidget> window = self->window();

    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);
    // Line separators: the wrapping layout breaks lines at them (a plain line feed it does not).
    const QString question = QStringLiteral("Delete \"") + (name.isEmpty() ? QStringLiteral("this session") : name) +
                             QStringLiteral("\"?\n\nThis action cannot be undone.");
    auto* text = KvLabel::wrapping(QString(question).replace(QLatin1Char('\n'), QChar::LineSeparator),
                                   KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setObjectName(QStringLiteral("deleteSessionText"));
    text->setReadableOn(KvColor::surface);
    v->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    auto* cancel = deleteDialogButton(QStringLiteral("CANCEL"), false, content);
    auto* remove = deleteDialogButton(QStringLiteral("DELETE"), true, content);
    actions->addWidget(cancel);
    actions->addWidget(remove);
    v->addLayout(actions);
    auto* dialog = new KvDialog(QStringLiteral("DELETE SESSION?"), KvDialog::body(content), {.width = 420});
    dialog->setObjectName(QStringLiteral("confirmDeleteSession"));
    // Closes the route without a value, which value_or(false) below reads as a refusal. Only the
    // DELETE button closes it with true.
    QObject::connect(cancel, &KvButtonBase::tapped, dialog, [dialog] { closeRouteOf(dialog); });
    QObject::connect(remove, &KvButtonBase::tapped, dialog, [dialog] { closeRouteOf(dialog, true); });
    auto shown = dialog->show<bool>(self);
    // Cancel gets the focus, so a key that activates the focused button keeps the session.
    cancel->setFocus(Qt::OtherFocusReason);
    const std::optional<bool> confirmed = co_await std::move(shown);
    if (!confirmed.value_or(false)) co_return;

    toolbarSnack(window, QStringLiteral("Deleting session\u2026"), SnackbarType::info);
    QString failure;
    // A flag of its own, not a test of the message, so a failure with an empty text still counts
    // as one.
    bool failed = false;
    try {
        co_await kv::deleteSession(container, sessionId);
    } catch (const std::exception& e) {
        failed = true;
        failure = exceptionText(e);
    }
    // The progress message goes first on success and on failure alike, before the outcome is
    // shown.
    if (window) SnackbarMessenger::of(window)->hideCurrent();
    if (failed) {
        toolbarSnack(window, QStringLiteral("Failed to delete session: ") + failure, SnackbarType::error);
        co_return;
    }
    toolbarSnack(window, QStringLiteral("Session deleted"), SnackbarType::success);
    // Reached only after a successful delete; a failure has returned above and leaves the user on
    // the page. The sessions list is the fallback destination.
    navigation.backOr(paths::sessions());
}

void MacOSSessionDetailsToolbar::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    fitButtons();
}

void MacOSSessionDetailsToolbar::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    fitButtons();
}

// Switches all buttons together between label and icon. The fixed part is 16 + 16 + 240 + 16 =
// 288, and each button adds its full width and a gap of 8. Eight buttons averaging 100 give 288 +
// 8 * 108 = 1152: at 1152 the labels stay, at 1151 they go. Measuring the full width keeps the
// threshold about labelled buttons even while icons are showing.
void MacOSSessionDetailsToolbar::fitButtons() {
    int full = 16 + 16 + kToolbarCrumbRoom + 16;
    for (QWidget* b : buttons_) full += static_cast<KvButton*>(b)->fullWidth() + 8;
    const bool compact = width() < full;
    for (QWidget* b : buttons_) static_cast<KvButton*>(b)->setIconOnly(compact);
}

// Caps the minimum at the icon-only row, so that labels don't stop the bar from getting narrow
// enough for fitButtons to drop them. With a back crumb 90 wide and eight buttons the cap is 16 +
// 16 + 90 + 16 + 8 * 40 = 458. The session name is left out, as it may shrink to nothing.
QSize MacOSSessionDetailsToolbar::minimumSizeHint() const {
    const QSize full = KvWidget::minimumSizeHint();
    const int compact = 16 + 16 + back_->sizeHint().width() + 16 + int(buttons_.size()) * (32 + 8);
    return QSize(std::min(full.width(), compact), full.height());
}

// fitButtons gives every button the same state, so the first one answers for the row; without
// buttons the answer is false.
bool MacOSSessionDetailsToolbar::isCompact() const {
    return !buttons_.isEmpty() && static_cast<KvButton*>(buttons_.front())->isIconOnly();
}

void MacOSSessionDetailsToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    // The dividing line takes the last pixel row, inside the extra pixel of the bottom margin, and
    // is drawn after the surface fill, which would otherwise cover it.
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
