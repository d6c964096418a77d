/*
 * Lets the coach pair a session's players with pods in a sheet and stores the result on request.
 * The pairing lives in two maps, player to pod and pod to player, which have to mirror each other.
 * The constructor builds the fixed top part, and rebuild() renews the rest whenever the session,
 * the pods, the roster rules or the maps change. Stored assignments are loaded once at the start;
 * manual and automatic pairing then change only the maps until saveAssignments writes them. Both
 * coroutines hold the sheet through a QPointer and test it after each wait, because it can be
 * closed and deleted meanwhile.
 */
#include "app/pages/sessions/sheets/assign_pods_sheet.h"
#include "app/design_system/kv_form_builder.h"
#include "app/pages/sessions/sheets/assign_pods_sheet_parts.h"
#include "app/pages/sessions/sheets/sheet_top_path.h"

namespace kv {

// ---- the sheet ------------------------------------------------------------------------------

AssignPodsSheet::AssignPodsSheet(ProviderContainer& container, QString sessionId,
                                 std::optional<std::set<QString>> preselectedPlayerIds, QString hint, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), hint_(std::move(hint)),
      column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("assignPodsSheet"));
    setAccessibleName(QStringLiteral("Assign Pods"));
    // The sheet has to be able to take the keyboard focus, or keyPressEvent would not see Escape
    // while no child has it.
    setFocusPolicy(Qt::StrongFocus);
    // An empty set is treated like none at all, so a preselected_ that is set holds at least one
    // player.
    if (preselectedPlayerIds && !preselectedPlayerIds->empty()) preselected_ = std::move(preselectedPlayerIds);
    column_->setContentsMargins(20, 0, 20, 16);
    column_->setSpacing(12);

    // 1. drag handle (none on tablet-sized windows)
    auto* handle = new AssignPodsFrame(KvColor::lineStrong, 1.0, std::nullopt, 0, 2);
    handle->setFixedSize(36, 4);
    auto* handleBox = new QWidget;
    KvFormBuilder handleRow(KvFormBuilder::rowLayout(handleBox, QMargins(0, 10, 0, 0), -1));
    handleRow.add(handle, 0, Qt::AlignHCenter);
    column_->addWidget(new HideOnTablet(handleBox, this));

    // 2. hint banner
    if (!hint_.isEmpty()) {
        auto* banner = new AssignPodsFrame(KvColor::accent, 0.12, KvColor::accent, 1, 8, this);
        banner->setObjectName(QStringLiteral("autoAssignHintBanner"));
        KvFormBuilder row(KvFormBuilder::rowLayout(banner, QMargins(12, 10, 12, 10), 10));
        row.add(new KvIconView(assignPodsIcon(kAssignPodsBolt), 18, KvColor::accent, banner), 0, Qt::AlignTop);
        auto* text = KvLabel::wrapping(hint_, AppTypography::small(this), KvColor::ink, banner);
        text->setObjectName(QStringLiteral("hintText"));
        row.add(text, 1);
        column_->addWidget(banner);
    } else {
        // Stands in for the banner, so that the header keeps some distance from the top when there
        // is no hint.
        column_->addSpacing(8);
    }

    // 3. header
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new KvIconView(assignPodsIcon(kAssignPodsSensors), 24, KvColor::accent, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(assignPodsLabel(QStringLiteral("Assign Pods"), KvTheme::sans(18, 700), KvColor::ink, this));
    titles->addWidget(assignPodsLabel(QStringLiteral("Tap a pod to assign it to a player"), AppTypography::small(this),
                                      KvColor::inkMuted, this));
    header->addLayout(titles, 1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, this);
    close->setObjectName(QStringLiteral("closeSheet"));
    // The local button named close hides the method of that name in this scope, hence the explicit
    // this->. With the sheet as the context object, the connection ends when the sheet is
    // destroyed.
    connect(close, &KvButtonBase::tapped, this, [this] { this->close(); });
    header->addWidget(close, 0, Qt::AlignTop);
    column_->addLayout(header);

    // 4 and 5 are rebuilt with the state.
    auto watch = [this](const auto&) { rebuild(); };
    // The subscriptions are kept in a member so that they last as long as the sheet; the callback
    // uses `this` and must not outlive it.
    subscriptions_.push_back(container_.listen(sessionContextProvider(sessionId_), watch));
    subscriptions_.push_back(container_.listen(podProvider, watch));
    subscriptions_.push_back(container_.listen(genericRosterConfigProvider, watch));
    rebuild();
    // Started after the first rebuild(), so the sheet is drawn while the stored assignments are
    // still being read. The coroutine gets a QPointer because nobody awaits it and the sheet may
    // be gone when it resumes.
    spawn(loadExistingAssignments(QPointer<AssignPodsSheet>(this)), "AssignPodsSheet.loadExistingAssignments");
}

AssignPodsSheet::~AssignPodsSheet() = default;

QCoro::Task<void> AssignPodsSheet::showModal(const QWidget* context, AssignPodsSheet* sheet) {
    RouteStyle s;
    s.kind = RouteStyle::Kind::sheet;
    // paintEvent draws the surface itself with a rounded top; an opaque route background would
    // fill in the corners.
    s.background = Qt::transparent;
    s.maxWidth = 720;
    s.maxHeightFactor = 0.85;
    s.dragDismissible = true;
    s.enterMs = 250;
    auto* route = new OverlayRoute(sheet, s);
    co_await showRoute<bool>(context, route);
}

// Inside a route the route decides, since the widget can still be visible while a closed route is
// on its way out. Without a route, visibility is all there is to go by.
bool AssignPodsSheet::isOpen() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

// A sheet shown without a route has nothing to pop and is only hidden, so it can be shown again.
void AssignPodsSheet::close() {
    if (OverlayRoute::of(this)) closeRouteOf(this, true);
    else hide();
}

void AssignPodsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawPath(sheetTopPath(QRectF(rect()), 16));
}

void AssignPodsSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    KvWidget::keyPressEvent(e);
}

// Gives the session's players after the roster limit for its sport and activity. A session that is
// not loaded, or has no player list, gives an empty list.
std::vector<SessionPlayerModel> AssignPodsSheet::effectiveSessionPlayers() const {
    const AsyncValue<SessionModel> sv = container_.read(sessionContextProvider(sessionId_));
    const SessionModel* session = sv.valueOrNull();
    if (!session) return {};
    const std::vector<SessionPlayerModel> players = session->session_players.value_or(std::vector<SessionPlayerModel>{});
    const AsyncValue<std::vector<GenericRosterConfigModel>> rv = container_.read(genericRosterConfigProvider);
    // An async value can carry an error together with an older value. The rules count only when
    // there is a value and no error; otherwise the limit is worked out from an empty rule list.
    const std::vector<GenericRosterConfigModel> rules =
        rv.valueOrNull() && !rv.hasError() ? *rv.valueOrNull() : std::vector<GenericRosterConfigModel>{};
    const std::optional<int64_t> max = GenericRosterConfigModel::resolveMaxPlayers(rules, session->sport, session->activity);
    return applyGenericRosterLimit(players, max ? std::optional<int>(int(*max)) : std::nullopt);
}

std::vector<PodModel> AssignPodsSheet::currentPods() const { return kv::currentPods(container_); }

// Fills the maps from the stored rows, then ends the loading state whether or not the read
// succeeded. The failure text is carried out of the catch block so that the test for a deleted
// sheet comes before either outcome touches a member.
QCoro::Task<void> AssignPodsSheet::loadExistingAssignments(QPointer<AssignPodsSheet> self) {
    if (!self) co_return;
    const QString sessionId = self->sessionId_;
    std::vector<PlayerPodAssignmentModel> rows;
    std::optional<QString> failure;
    try {
        rows = co_await readSessionPodAssignments(&self->container_, sessionId);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error loading existing pod assignments: ") + *failure;
    } else {
        for (const auto& a : rows) {
            // A row with unassigned_at records an assignment that has ended; taking it in would
            // bring back a pairing that no longer holds.
            if (a.unassigned_at) continue;
            assignPodsSet(self->playerToPod_, a.player_id, a.pod_id);
            assignPodsSet(self->podToPlayer_, a.pod_id, a.player_id);
        }
    }
    self->loading_ = false;
    self->rebuild();
}

// Keeps the pairing one to one by releasing both old partners before writing the new pair. Say A
// has pod 1 and B has pod 2: pairing pod 1 with B erases A's entry and the entry of pod 2, then
// writes B and pod 1 in both maps, leaving A without a pod and pod 2 free. It does not rebuild, so
// a caller can pair several and rebuild once.
void AssignPodsSheet::pairPodWithPlayer(const QString& podId, const QString& playerId) {
    if (const QString* r = assignPodsFind(podToPlayer_, podId)) assignPodsErase(playerToPod_, QString(*r));
    if (const QString* s = assignPodsFind(playerToPod_, playerId)) assignPodsErase(podToPlayer_, QString(*s));
    assignPodsSet(playerToPod_, playerId, podId);
    assignPodsSet(podToPlayer_, podId, playerId);
}

void AssignPodsSheet::assignPodToPlayer(const QString& podId, const QString& playerId) {
    pairPodWithPlayer(podId, playerId);
    rebuild();
}

void AssignPodsSheet::unassignPod(const QString& podId) {
    // The player is found through podToPlayer_, so that map's entry must be erased last; the other
    // way round, the player would keep pointing at the pod.
    if (const QString* r = assignPodsFind(podToPlayer_, podId)) assignPodsErase(playerToPod_, QString(*r));
    assignPodsErase(podToPlayer_, podId);
    rebuild();
}

// Clears only what the sheet holds. The stored assignments go when the empty maps are saved.
void AssignPodsSheet::clearAllAssignments() {
    playerToPod_.clear();
    podToPlayer_.clear();
    rebuild();
    StandardSnackbar::show(this, QStringLiteral("All assignments cleared"));
}

// Adds battery percent, connection and health into one number, with an unknown battery counting as
// 0. A healthy connected pod at 80% gets 80 + 50 + 100 = 230, ahead of a healthy stale one at 100%
// with 220. Health weighs as much as a full battery.
int AssignPodsSheet::calculatePodScore(const PodModel& pod) {
    int score = int(pod.batteryPercentage.value_or(0));
    const PodConnectionStatus status = pod.connectionStatus();
    if (status == PodConnectionStatus::connected) score += 50;
    if (status == PodConnectionStatus::stale) score += 20;
    if (pod.isHealthy()) score += 100;
    return score;
}

// Gives the best free pods to the players without one, in the order of the player list; existing
// pairs stay untouched. With free pods at 90% and 40%, otherwise equal, the first waiting player
// gets the 90% pod.
void AssignPodsSheet::smartAssign(const std::vector<PodModel>& pods, const std::vector<SessionPlayerModel>& players) {
    std::vector<PodModel> sorted = pods;
    // Sorts a copy, and stably, so pods with equal scores keep the order they came in and the
    // result is repeatable.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PodModel& a, const PodModel& b) { return calculatePodScore(a) > calculatePodScore(b); });
    std::vector<QString> candidates;
    for (const auto& p : players) {
        if (!p.player || !p.player->id) continue;
        if (!assignPodsFind(playerToPod_, *p.player->id)) candidates.push_back(*p.player->id);
    }
    int count = 0;
    for (const auto& pod : sorted) {
        if (candidates.empty()) break;
        if (!pod.id || assignPodsFind(podToPlayer_, *pod.id)) continue;
        // A pod at 29% is skipped and one at 30% is taken. An unknown battery level does not rule
        // a pod out, though it earns no points in the score and so tends to come late.
        if (pod.batteryPercentage && *pod.batteryPercentage < 30) continue;
        if (pod.connectionStatus() != PodConnectionStatus::connected) continue;
        const QString player = candidates.front();
        candidates.erase(candidates.begin());
        pairPodWithPlayer(*pod.id, player);
        ++count;
    }
    rebuild();
    if (count == 0) StandardSnackbar::show(this, QStringLiteral("No pods available to assign"));
    else
        StandardSnackbarVariants::success(this, QStringLiteral("Assigned ") + QString::number(count) + QStringLiteral(" pod") +
                                                    assignPodsPlural(count, QString(), QStringLiteral("s")) +
                                                    QStringLiteral(" automatically"));
}

// Lists the problems of the paired pods only. One pod can add two lines, for instance when it is
// at 15% and disconnected as well. The battery limit is lower than in smartAssign: a pod paired by
// hand at 25% raises no warning although smartAssign would have passed over it.
std::vector<QString> AssignPodsSheet::getCriticalIssues(const std::vector<PodModel>& pods) const {
    std::vector<QString> issues;
    for (const auto& [podId, playerId] : podToPlayer_) {
        // Starts from an empty model, so a paired pod that is absent from the list is still
        // checked and is called "Pod".
        PodModel pod;
        for (const auto& p : pods)
            if (p.id == podId) pod = p;
        const QString name = pod.name.value_or(QStringLiteral("Pod"));
        if (pod.batteryPercentage && *pod.batteryPercentage < 20)
            issues.push_back(name + QStringLiteral(" has critical battery (") + QString::number(*pod.batteryPercentage) +
                             QStringLiteral("%)"));
        if (pod.connectionStatus() == PodConnectionStatus::disconnected) issues.push_back(name + QStringLiteral(" is disconnected"));
    }
    return issues;
}

QCoro::Task<void> AssignPodsSheet::saveAssignments(QPointer<AssignPodsSheet> self) {
    if (!self) co_return;
    const std::vector<QString> issues = self->getCriticalIssues(self->currentPods());
    if (!issues.empty()) {
        const bool go = co_await showCriticalIssuesConfirmation(self, issues);
        // Declining ends the save before saving_ is set, so the sheet stays as it was and can be
        // edited further.
        if (!go || !self) co_return;
    }
    self->saving_ = true;
    self->rebuild();
    // The container, the id and the pairs are taken out of the sheet before the wait, so a save
    // under way does not need the sheet any more. The container itself has to outlive the save.
    ProviderContainer* container = &self->container_;
    const QString sessionId = self->sessionId_;
    const AssignPodsPairs pairs = self->playerToPod_;
    std::optional<QString> failure;
    QString message;
    try {
        std::vector<std::pair<QString, QString>> map;
        for (const auto& [player, pod] : pairs)
            if (!pod.isEmpty()) map.emplace_back(player, pod);
        // The stored assignments become what the sheet shows; the count is what is then stored.
        const int n = co_await saveSessionPodAssignments(container, sessionId, std::move(map));
        // The wording depends on the pairs sent, the number on what was stored: no pairs gives the
        // cleared message, 1 gives "Assigned 1 pod to players" and 3 gives "Assigned 3 pods to
        // players".
        message = pairs.empty() ? QStringLiteral("All pod assignments cleared")
                                : QStringLiteral("Assigned ") + QString::number(n) + QStringLiteral(" pod") +
                                      assignPodsPlural(n, QString(), QStringLiteral("s")) + QStringLiteral(" to players");
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error saving pod assignments: ") + *failure;
        if (self->isOpen()) StandardSnackbarVariants::error(self, QStringLiteral("Failed to save pod assignments"));
    } else if (self->isOpen()) {
        // The window is noted before closing because the sheet may not survive it; the success
        // message then appears on the window.
        QPointer<QWidget> anchor = self->window();
        self->close();
        if (anchor) StandardSnackbarVariants::success(anchor, message);
    }
    // After a successful save the sheet is closed and this is skipped. After a failure it is still
    // open, and resetting saving_ lets the coach try again with the same pairs. The pointer is
    // tested anew because close() may have ended the sheet.
    if (self && self->isOpen()) {
        self->saving_ = false;
        self->rebuild();
    }
}

// Relies on each card's object name being "podCard-" followed by the pod's id; null when no such
// card is built at the moment.
QWidget* AssignPodsSheet::podCard(const QString& podId) const {
    return findChild<QWidget*>(QStringLiteral("podCard-") + podId);
}

} // namespace kv
