#include "app/pages/sessions/sheets/assign_pods_sheet.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_button.h"
#include "app/components/kv_dialog_footer_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/generic_roster_config_model.h"
#include "app/models/player_model.h"
#include "app/providers/pods/pods_provider.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/generic_roster_config_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// Glyphs of the icon font that the shared list does not name.
constexpr char32_t kAssignPodsSensors = 0xe51e, kAssignPodsBolt = 0xea0b, kAssignPodsBattery = 0xe1a4,
                   kAssignPodsWifi = 0xe63e, kAssignPodsPersonAdd = 0xe7fe, kAssignPodsSwap = 0xe8d4,
                   kAssignPodsMagic = 0xe663, kAssignPodsClearAll = 0xe0b8;

KvIcon assignPodsIcon(char32_t cp) { return KvIcon::material(cp); }

const QString* assignPodsFind(const AssignPodsPairs& pairs, const QString& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return &v;
    return nullptr;
}

void assignPodsSet(AssignPodsPairs& pairs, const QString& key, const QString& value) {
    for (auto& [k, v] : pairs)
        if (k == key) {
            v = value;
            return;
        }
    pairs.emplace_back(key, value);
}

void assignPodsErase(AssignPodsPairs& pairs, const QString& key) {
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const auto& e) { return e.first == key; }), pairs.end());
}

KvColor assignPodsStatusRole(PodStatusColor c) {
    switch (c) {
    case PodStatusColor::green: return KvColor::green;
    case PodStatusColor::red: return KvColor::red;
    case PodStatusColor::yellow:
    case PodStatusColor::orange: return KvColor::amber;
    case PodStatusColor::grey: break;
    }
    return KvColor::inkSubtle;
}

bool assignPodsCritical(const PodModel& pod) {
    return (pod.batteryPercentage && *pod.batteryPercentage < 20) ||
           pod.connectionStatus() == PodConnectionStatus::disconnected;
}

QString assignPodsPlural(int n, const QString& one, const QString& many) { return n == 1 ? one : many; }

QString assignPodsPlayerName(const SessionPlayerModel& p) {
    return p.player ? p.player->displayName() : QStringLiteral("Player");
}

QString assignPodsInitial(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

// A rounded box in theme colours holding a layout.
class AssignPodsFrame : public KvWidget {
public:
    AssignPodsFrame(KvColor fill, double fillOpacity, std::optional<KvColor> border, double borderWidth, double radius,
                    QWidget* parent = nullptr)
        : KvWidget(parent), fill_(fill), fillOpacity_(fillOpacity), border_(border), borderWidth_(borderWidth),
          radius_(radius) {}
    void setColors(KvColor fill, double fillOpacity, std::optional<KvColor> border, double borderWidth) {
        fill_ = fill;
        fillOpacity_ = fillOpacity;
        border_ = border;
        borderWidth_ = borderWidth;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        QColor fill = t.color(fill_);
        if (fillOpacity_ < 1.0) fill = mixColor(t.surface, fill, fillOpacity_);
        const double inset = border_ ? borderWidth_ / 2 : 0;
        p.setPen(border_ ? QPen(t.color(*border_), borderWidth_) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    }

private:
    KvColor fill_;
    double fillOpacity_;
    std::optional<KvColor> border_;
    double borderWidth_;
    double radius_;
};

// A filled action in one theme colour (the confirmation's "Continue").
class AssignPodsFilledButton : public KvButtonBase {
public:
    AssignPodsFilledButton(const QString& label, KvColor fill, QWidget* parent = nullptr)
        : KvButtonBase(parent), label_(label), fill_(fill) {
        setAccessibleName(label);
        setFixedHeight(34);
    }
    QSize sizeHint() const override {
        const TextStyle style = KvButtonContent::labelStyle(12, 0.6);
        return QSize(int(KvButtonContent::width(this, style, label_, {}, 0, 0)) + 32, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = mixColor(tokens().color(fill_), tokens().ink, 0.12 * hoverValue());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        KvButtonContent::paint(p, QRectF(rect()), KvButtonContent::labelStyle(12, 0.6), label_, {}, 0, 0,
                               tokens().onFill(fill), textScale());
    }

private:
    QString label_;
    KvColor fill_;
};

// A tappable row or card: a frame whose press runs the tap, and (when given) a held press the
// long-press action.
class AssignPodsTappable : public KvButtonBase {
public:
    explicit AssignPodsTappable(QWidget* parent = nullptr) : KvButtonBase(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        trackHover(120);
        setClickable(true);
        hold_.setSingleShot(true);
        hold_.setInterval(500);
        QObject::connect(&hold_, &QTimer::timeout, this, [this] {
            if (!onLongPress) return;
            held_ = true;
            onLongPress();
        });
    }
    KvColor fill = KvColor::raised;
    double fillOpacity = 1.0;
    std::optional<KvColor> border = KvColor::line;
    double borderWidth = 1;
    double radius = 8;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        held_ = false;
        if (e->button() == Qt::LeftButton) hold_.start();
        KvButtonBase::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        hold_.stop();
        if (held_) {
            held_ = false;
            setDown(false);
            return;
        }
        KvButtonBase::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        QColor f = t.color(fill);
        if (fillOpacity < 1.0) f = mixColor(t.raised, f, fillOpacity);
        f = mixColor(f, t.ink, 0.05 * hoverValue());
        const double inset = border ? borderWidth / 2 : 0;
        p.setPen(border ? QPen(t.color(*border), borderWidth) : QPen(Qt::NoPen));
        p.setBrush(f);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }

private:
    QTimer hold_;
    bool held_ = false;
};

// A round initial in a colour.
class AssignPodsAvatar : public KvWidget {
public:
    AssignPodsAvatar(const QString& initial, KvColor color, double size, QWidget* parent = nullptr)
        : KvWidget(parent), initial_(initial), color_(color) {
        setFixedSize(int(size), int(size));
        setAccessibleName(initial);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = tokens().color(color_);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        const TextStyle style = KvTheme::sans(height() * 0.45, 700, tokens().onFill(fill));
        KvText::draw(p, QRectF(rect()), style, initial_, {.alignment = Qt::AlignCenter, .maxLines = 1, .textScale = 1.0});
    }

private:
    QString initial_;
    KvColor color_;
};

KvLabel* assignPodsLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setEllipsis(true);
    return l;
}

// The status colour of a session player's avatar.
KvColor assignPodsStatusColor(SessionPlayerStatus s) {
    switch (s) {
    case SessionPlayerStatus::confirmed: return KvColor::blue;
    case SessionPlayerStatus::attended: return KvColor::green;
    case SessionPlayerStatus::absent: return KvColor::red;
    case SessionPlayerStatus::injured: return KvColor::violet;
    }
    return KvColor::blue;
}

} // namespace

// ---- the sheet ------------------------------------------------------------------------------

AssignPodsSheet::AssignPodsSheet(ProviderContainer& container, QString sessionId,
                                 std::optional<std::set<QString>> preselectedPlayerIds, QString hint, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), hint_(std::move(hint)),
      column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("assignPodsSheet"));
    setAccessibleName(QStringLiteral("Assign Pods"));
    setFocusPolicy(Qt::StrongFocus);
    if (preselectedPlayerIds && !preselectedPlayerIds->empty()) preselected_ = std::move(preselectedPlayerIds);
    column_->setContentsMargins(20, 0, 20, 16);
    column_->setSpacing(12);

    // 1. drag handle (none on tablet-sized windows)
    auto* handle = new AssignPodsFrame(KvColor::lineStrong, 1.0, std::nullopt, 0, 2);
    handle->setFixedSize(36, 4);
    auto* handleBox = new QWidget;
    auto* handleRow = new QHBoxLayout(handleBox);
    handleRow->setContentsMargins(0, 10, 0, 0);
    handleRow->addWidget(handle, 0, Qt::AlignHCenter);
    column_->addWidget(new HideOnTablet(handleBox, this));

    // 2. hint banner
    if (!hint_.isEmpty()) {
        auto* banner = new AssignPodsFrame(KvColor::accent, 0.12, KvColor::accent, 1, 8, this);
        banner->setObjectName(QStringLiteral("autoAssignHintBanner"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(new KvIconView(assignPodsIcon(kAssignPodsBolt), 18, KvColor::accent, banner), 0, Qt::AlignTop);
        auto* text = KvLabel::wrapping(hint_, AppTypography::small(this), KvColor::ink, banner);
        text->setObjectName(QStringLiteral("hintText"));
        row->addWidget(text, 1);
        column_->addWidget(banner);
    } else {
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
    connect(close, &KvButtonBase::tapped, this, [this] { this->close(); });
    header->addWidget(close, 0, Qt::AlignTop);
    column_->addLayout(header);

    // 4 and 5 are rebuilt with the state.
    auto watch = [this](const auto&) { rebuild(); };
    subscriptions_.push_back(container_.listen(sessionContextProvider(sessionId_), watch));
    subscriptions_.push_back(container_.listen(podProvider, watch));
    subscriptions_.push_back(container_.listen(genericRosterConfigProvider, watch));
    rebuild();
    spawn(loadExistingAssignments(QPointer<AssignPodsSheet>(this)), "AssignPodsSheet.loadExistingAssignments");
}

AssignPodsSheet::~AssignPodsSheet() = default;

QCoro::Task<void> AssignPodsSheet::showModal(const QWidget* context, AssignPodsSheet* sheet) {
    RouteStyle s;
    s.kind = RouteStyle::Kind::sheet;
    s.background = Qt::transparent;
    s.maxWidth = 720;
    s.maxHeightFactor = 0.85;
    s.dragDismissible = true;
    s.enterMs = 250;
    auto* route = new OverlayRoute(sheet, s);
    co_await showRoute<bool>(context, route);
}

bool AssignPodsSheet::isOpen() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

void AssignPodsSheet::close() {
    if (OverlayRoute::of(this)) closeRouteOf(this, true);
    else hide();
}

void AssignPodsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double radius = 16;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawPath(path);
}

void AssignPodsSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    KvWidget::keyPressEvent(e);
}

std::vector<SessionPlayerModel> AssignPodsSheet::effectiveSessionPlayers() const {
    const AsyncValue<SessionModel> sv = container_.read(sessionContextProvider(sessionId_));
    const SessionModel* session = sv.valueOrNull();
    if (!session) return {};
    const std::vector<SessionPlayerModel> players = session->session_players.value_or(std::vector<SessionPlayerModel>{});
    const AsyncValue<std::vector<GenericRosterConfigModel>> rv = container_.read(genericRosterConfigProvider);
    const std::vector<GenericRosterConfigModel> rules =
        rv.valueOrNull() && !rv.hasError() ? *rv.valueOrNull() : std::vector<GenericRosterConfigModel>{};
    const std::optional<int64_t> max = GenericRosterConfigModel::resolveMaxPlayers(rules, session->sport, session->activity);
    return applyGenericRosterLimit(players, max ? std::optional<int>(int(*max)) : std::nullopt);
}

std::vector<PodModel> AssignPodsSheet::currentPods() const { return kv::currentPods(container_); }

QCoro::Task<void> AssignPodsSheet::loadExistingAssignments(QPointer<AssignPodsSheet> self) {
    if (!self) co_return;
    const QString sessionId = self->sessionId_;
    std::vector<PlayerPodAssignmentModel> rows;
    std::optional<QString> failure;
    try {
        rows = co_await readSessionPodAssignments(sessionId);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error loading existing pod assignments: ") + *failure;
    } else {
        for (const auto& a : rows) {
            if (a.unassigned_at) continue;
            assignPodsSet(self->playerToPod_, a.player_id, a.pod_id);
            assignPodsSet(self->podToPlayer_, a.pod_id, a.player_id);
        }
    }
    self->loading_ = false;
    self->rebuild();
}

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
    if (const QString* r = assignPodsFind(podToPlayer_, podId)) assignPodsErase(playerToPod_, QString(*r));
    assignPodsErase(podToPlayer_, podId);
    rebuild();
}

void AssignPodsSheet::clearAllAssignments() {
    playerToPod_.clear();
    podToPlayer_.clear();
    rebuild();
    StandardSnackbar::show(this, QStringLiteral("All assignments cleared"));
}

int AssignPodsSheet::calculatePodScore(const PodModel& pod) {
    int score = int(pod.batteryPercentage.value_or(0));
    const PodConnectionStatus status = pod.connectionStatus();
    if (status == PodConnectionStatus::connected) score += 50;
    if (status == PodConnectionStatus::stale) score += 20;
    if (pod.isHealthy()) score += 100;
    return score;
}

void AssignPodsSheet::smartAssign(const std::vector<PodModel>& pods, const std::vector<SessionPlayerModel>& players) {
    std::vector<PodModel> sorted = pods;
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

std::vector<QString> AssignPodsSheet::getCriticalIssues(const std::vector<PodModel>& pods) const {
    std::vector<QString> issues;
    for (const auto& [podId, playerId] : podToPlayer_) {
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

QCoro::Task<bool> AssignPodsSheet::showCriticalIssuesConfirmation(QPointer<AssignPodsSheet> self, std::vector<QString> issues) {
    if (!self) co_return false;
    auto* alert = new AssignPodsFrame(KvColor::surface, 1.0, KvColor::line, 1, 12);
    alert->setObjectName(QStringLiteral("podIssuesDialog"));
    alert->setAccessibleName(QStringLiteral("Pod Issues Detected"));
    auto* column = new QVBoxLayout(alert);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(new KvIconView(KvIcon::material(MaterialIcons::warning), 24, KvColor::red, alert));
    title->addWidget(assignPodsLabel(QStringLiteral("Pod Issues Detected"), KvTheme::sans(18, 700), KvColor::ink, alert), 1);
    column->addLayout(title);
    column->addWidget(assignPodsLabel(QStringLiteral("Some assigned pods have issues:"), AppTypography::body(alert),
                                      KvColor::ink, alert));
    for (size_t i = 0; i < issues.size() && i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new KvIconView(KvIcon::material(MaterialIcons::error), 16, KvColor::red, alert));
        auto* line = assignPodsLabel(issues[i], AppTypography::small(alert), KvColor::ink, alert);
        line->setObjectName(QStringLiteral("issueLine"));
        row->addWidget(line, 1);
        column->addLayout(row);
    }
    if (issues.size() > 3) {
        // The text styles have no italic face: the line is set apart by its muted colour.
        column->addWidget(assignPodsLabel(QStringLiteral("+") + QString::number(issues.size() - 3) + QStringLiteral(" more issues"),
                                          AppTypography::small(alert), KvColor::inkMuted, alert));
    }
    column->addWidget(assignPodsLabel(QStringLiteral("Continue anyway?"), AppTypography::body(alert), KvColor::ink, alert));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new KvButton(QStringLiteral("Cancel"), KvButtonVariant::ghost, {}, alert);
    auto* go = new AssignPodsFilledButton(QStringLiteral("Continue"), KvColor::amber, alert);
    actions->addWidget(cancel);
    actions->addWidget(go);
    column->addLayout(actions);
    QObject::connect(cancel, &KvButtonBase::tapped, alert, [alert] { closeRouteOf(alert, false); });
    QObject::connect(go, &KvButtonBase::tapped, alert, [alert] { closeRouteOf(alert, true); });

    RouteStyle s;
    s.kind = RouteStyle::Kind::dialog;
    s.insets = QMargins(40, 24, 40, 24);
    s.maxWidth = 420;
    auto* route = new OverlayRoute(alert, s);
    const std::optional<bool> answer = co_await showRoute<bool>(self.data(), route);
    co_return answer.value_or(false);
}

QCoro::Task<void> AssignPodsSheet::saveAssignments(QPointer<AssignPodsSheet> self) {
    if (!self) co_return;
    const std::vector<QString> issues = self->getCriticalIssues(self->currentPods());
    if (!issues.empty()) {
        const bool go = co_await showCriticalIssuesConfirmation(self, issues);
        if (!go || !self) co_return;
    }
    self->saving_ = true;
    self->rebuild();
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
        QPointer<QWidget> anchor = self->window();
        self->close();
        if (anchor) StandardSnackbarVariants::success(anchor, message);
    }
    if (self && self->isOpen()) {
        self->saving_ = false;
        self->rebuild();
    }
}

QCoro::Task<void> AssignPodsSheet::showPlayerSelector(QPointer<AssignPodsSheet> self, PodModel pod,
                                                     std::vector<SessionPlayerModel> players) {
    if (!self || !pod.id) co_return;
    const QString podId = *pod.id;
    auto* content = new KvWidget;
    content->setObjectName(QStringLiteral("playerSelector"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new KvIconView(assignPodsIcon(kAssignPodsSensors), 24, assignPodsStatusRole(pod.healthColor()), content));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(assignPodsLabel(QStringLiteral("Assign ") + pod.name.value_or(QStringLiteral("Pod")),
                                      KvTheme::sans(16, 700), KvColor::ink, content));
    titles->addWidget(assignPodsLabel(QStringLiteral("Select a player"), AppTypography::small(content), KvColor::inkMuted, content));
    header->addLayout(titles, 1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, content);
    QObject::connect(close, &KvButtonBase::tapped, content, [content] { closeRouteOf(content); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(6);
    const auto addRow = [&](AssignPodsTappable* row) {
        rows->addWidget(row);
        return row;
    };
    {
        auto* row = addRow(new AssignPodsTappable(list));
        row->setObjectName(QStringLiteral("unassignPod"));
        row->setAccessibleName(QStringLiteral("Unassign pod"));
        auto* l = new QVBoxLayout(row);
        l->setContentsMargins(12, 8, 12, 8);
        l->setSpacing(2);
        l->addWidget(assignPodsLabel(QStringLiteral("Unassign pod"), AppTypography::bodyBold(row), KvColor::ink, row));
        l->addWidget(assignPodsLabel(QStringLiteral("Remove current assignment"), AppTypography::small(row), KvColor::inkMuted, row));
        QObject::connect(row, &KvButtonBase::tapped, row, [self, podId, row] {
            if (self) self->unassignPod(podId);
            closeRouteOf(row);
        });
    }
    std::vector<SessionPlayerModel> ordered;
    for (const auto& p : players)
        if (p.player && p.player->id) ordered.push_back(p);
    const std::set<QString> pre = self->preselected_.value_or(std::set<QString>{});
    std::stable_sort(ordered.begin(), ordered.end(), [&pre](const SessionPlayerModel& a, const SessionPlayerModel& b) {
        return pre.count(*a.player->id) > pre.count(*b.player->id);
    });
    for (const auto& p : ordered) {
        const QString playerId = *p.player->id;
        const QString name = assignPodsPlayerName(p);
        const QString* held = assignPodsFind(self->playerToPod_, playerId);
        const bool isThis = held && *held == podId;
        const bool other = held && !isThis;
        const bool matched = pre.count(playerId) != 0;
        auto* row = addRow(new AssignPodsTappable(list));
        row->setObjectName(matched ? QStringLiteral("prehighlighted-") + playerId : QStringLiteral("player-") + playerId);
        row->setAccessibleName(name);
        row->border = matched ? std::optional<KvColor>(KvColor::accent) : std::nullopt;
        row->fill = KvColor::surface;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(12, 8, 12, 8);
        l->setSpacing(10);
        l->addWidget(new AssignPodsAvatar(assignPodsInitial(name), isThis ? KvColor::accent : assignPodsStatusColor(p.status), 32, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        nameRow->addWidget(assignPodsLabel(name, isThis ? AppTypography::bodyBold(row) : AppTypography::body(row), KvColor::ink, row));
        if (matched) {
            auto* bolt = new KvIconView(assignPodsIcon(kAssignPodsBolt), 14, KvColor::accent, row);
            bolt->setAccessibleName(QStringLiteral("Auto-matched"));
            nameRow->addWidget(bolt);
        }
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        KvLabel* sub = other ? assignPodsLabel(QStringLiteral("Has another pod assigned"), AppTypography::small(row), KvColor::amber, row)
                             : assignPodsLabel(p.player->position.value_or(QStringLiteral("No position")), AppTypography::small(row),
                                               KvColor::inkMuted, row);
        sub->setReadableOn(KvColor::surface);
        texts->addWidget(sub);
        l->addLayout(texts, 1);
        if (isThis) l->addWidget(new KvIconView(KvIcon::material(MaterialIcons::check), 20, KvColor::accent, row));
        else if (other) l->addWidget(new KvIconView(assignPodsIcon(kAssignPodsSwap), 20, KvColor::amber, row));
        QObject::connect(row, &KvButtonBase::tapped, row, [self, podId, playerId, row] {
            if (self) self->assignPodToPlayer(podId, playerId);
            closeRouteOf(row);
        });
    }
    rows->addStretch(1);
    column->addWidget(new KvScrollArea(list, Qt::Vertical, content), 1);

    AdaptiveSheetOptions options;
    options.backgroundColor = KvTokens::of(self).surface;
    options.maxHeight = 0.6 * displaySize(self).height();
    options.isScrollControlled = true;
    WidgetBuilder builder = [content] { return content; };
    co_await showAdaptiveSheet<bool>(self.data(), builder, options);
}

QWidget* AssignPodsSheet::podCard(const QString& podId) const {
    return findChild<QWidget*>(QStringLiteral("podCard-") + podId);
}

// ---- drawing the state ----------------------------------------------------------------------

void AssignPodsSheet::rebuild() {
    // Old parts go at the next turn: a handler of one of them may still be running.
    for (QWidget* old : {body_, actions_}) {
        if (!old) continue;
        old->hide();
        column_->removeWidget(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
    toolStrip_ = nullptr;
    body_ = buildBody();
    actions_ = buildActions();
    column_->addWidget(body_, 1);
    column_->addWidget(actions_);
    emit stateChanged();
}

QWidget* AssignPodsSheet::buildError(const QString& text) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 48, KvColor::red, box), 0, Qt::AlignHCenter);
    auto* label = KvLabel::wrapping(text, AppTypography::body(box), KvColor::ink, box);
    label->setAlignment(Qt::AlignHCenter);
    label->setObjectName(QStringLiteral("errorText"));
    column->addWidget(label);
    column->addStretch(1);
    return box;
}

QWidget* AssignPodsSheet::buildEmptyPods() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emptyPods"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    column->addWidget(new KvIconView(KvIcon::material(MaterialIcons::sensorsOff), 48, KvColor::inkSubtle, box), 0, Qt::AlignHCenter);
    auto* title = assignPodsLabel(QStringLiteral("No Pods Available"), KvTheme::sans(16, 700), KvColor::ink, box);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* text = KvLabel::wrapping(QStringLiteral("Add pods to your organization to assign them to players."),
                                   AppTypography::small(box), KvColor::inkMuted, box);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

QWidget* AssignPodsSheet::buildBody() {
    const auto loadingView = [this] {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("sheetLoading"));
        auto* l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new AdaptiveLoadingIndicator({}, {}, box), 0, Qt::AlignHCenter);
        l->addStretch(1);
        box->setMinimumHeight(120);
        return box;
    };
    if (loading_) return loadingView();
    const AsyncValue<SessionModel> sv = container_.read(sessionContextProvider(sessionId_));
    if (sv.hasError()) return buildError(QStringLiteral("Error loading session: ") + exceptionText(sv.error()));
    if (!sv.valueOrNull()) return loadingView();
    const AsyncValue<std::vector<PodModel>> pv = container_.read(podProvider);
    if (pv.hasError()) return buildError(QStringLiteral("Error loading pods: ") + exceptionText(pv.error()));
    if (!pv.valueOrNull()) return loadingView();
    return buildContent(*sv.valueOrNull(), *pv.valueOrNull());
}

namespace {

// The tool strip: chip and buttons in one row from 380 wide, else the chip above the buttons.
class AssignPodsToolStrip : public QWidget {
public:
    AssignPodsToolStrip(QWidget* chip, std::vector<QWidget*> buttons, QWidget* parent = nullptr)
        : QWidget(parent), chip_(chip), buttons_(std::move(buttons)) {
        chip_->setParent(this);
        for (QWidget* b : buttons_) b->setParent(this);
    }
    bool isOneRow() const { return width() >= 380; }
    QSize sizeHint() const override { return QSize(380, heightFor(width() > 0 ? width() : 380)); }
    QSize minimumSizeHint() const override { return QSize(0, heightFor(width())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }

protected:
    void resizeEvent(QResizeEvent*) override {
        place();
        updateGeometry();
    }

private:
    int buttonsHeight() const {
        int h = 0;
        for (QWidget* b : buttons_) h = std::max(h, b->sizeHint().height());
        return h;
    }
    int heightFor(int w) const {
        const int row = std::max(chip_->sizeHint().height(), buttonsHeight());
        return w >= 380 ? row : chip_->sizeHint().height() + 8 + buttonsHeight();
    }
    void place() {
        const int w = width();
        int x = w;
        const int top = isOneRow() ? 0 : chip_->sizeHint().height() + 8;
        const int rowH = isOneRow() ? height() : buttonsHeight();
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
            const QSize s = (*it)->sizeHint();
            x -= s.width();
            (*it)->setGeometry(std::max(0, x), top + (rowH - s.height()) / 2, s.width(), s.height());
            x -= 8;
        }
        const QSize c = chip_->sizeHint();
        chip_->setGeometry(0, isOneRow() ? (height() - c.height()) / 2 : 0, std::min(c.width(), w), c.height());
    }
    QWidget* chip_;
    std::vector<QWidget*> buttons_;
};

// Two columns of cards, each 1.4 times as wide as high.
class AssignPodsCardGrid : public QWidget {
public:
    explicit AssignPodsCardGrid(QWidget* parent = nullptr) : QWidget(parent) {}
    void add(QWidget* card) {
        card->setParent(this);
        cards_.push_back(card);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int rows = int((cards_.size() + 1) / 2);
        return rows == 0 ? 0 : rows * cardHeight(w) + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }
    QSize minimumSizeHint() const override { return QSize(200, heightForWidth(width() > 0 ? width() : 400)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int cw = (width() - kGap) / 2, ch = cardHeight(width());
        if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
        for (size_t i = 0; i < cards_.size(); ++i)
            cards_[i]->setGeometry(int(i % 2) * (cw + kGap), int(i / 2) * (ch + kGap), cw, ch);
    }

private:
    static constexpr int kGap = 12;
    static int cardHeight(int w) { return std::max(96, int(((w - kGap) / 2) / 1.4)); }
    std::vector<QWidget*> cards_;
};

// Wraps chips onto as many rows as they need.
class AssignPodsWrap : public QWidget {
public:
    explicit AssignPodsWrap(QWidget* parent = nullptr) : QWidget(parent) {}
    void add(QWidget* w) {
        w->setParent(this);
        items_.push_back(w);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layoutFor(w, false); }
    QSize sizeHint() const override { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 400)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int h = layoutFor(width(), true);
        if (minimumHeight() != h) setMinimumHeight(h);
    }

private:
    int layoutFor(int w, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* item : items_) {
            const QSize s = item->sizeHint();
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
            if (apply) item->setGeometry(x, y, std::min(s.width(), w), s.height());
            x += s.width() + 8;
            rowH = std::max(rowH, s.height());
        }
        return items_.empty() ? 0 : y + rowH;
    }
    std::vector<QWidget*> items_;
};

} // namespace

QWidget* AssignPodsSheet::buildContent(const SessionModel&, const std::vector<PodModel>& pods) {
    const std::vector<SessionPlayerModel> players = effectiveSessionPlayers();
    int withRecord = 0;
    for (const auto& p : players)
        if (p.player) ++withRecord;
    const int assigned = int(podToPlayer_.size());

    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* chip = new AssignPodsFrame(assigned > 0 ? KvColor::green : KvColor::raised2, assigned > 0 ? 0.14 : 1.0,
                                     assigned > 0 ? KvColor::green : KvColor::line, 1, 14);
    chip->setObjectName(QStringLiteral("assignedCount"));
    {
        auto* l = new QHBoxLayout(chip);
        l->setContentsMargins(12, 6, 12, 6);
        auto* text = assignPodsLabel(QString::number(assigned) + QStringLiteral(" / ") + QString::number(withRecord) +
                                         QStringLiteral(" assigned"),
                                     AppTypography::small(chip), KvColor::ink, chip);
        text->setObjectName(QStringLiteral("assignedCountText"));
        chip->setAccessibleName(text->text());
        l->addWidget(text);
    }
    std::vector<QWidget*> buttons;
    QPointer<AssignPodsSheet> self(this);
    if (assigned > 0) {
        auto* clear = new KvButton(QStringLiteral("Clear"), KvButtonVariant::ghost, assignPodsIcon(kAssignPodsClearAll));
        clear->setObjectName(QStringLiteral("clearAssignments"));
        connect(clear, &KvButtonBase::tapped, this, [this] { clearAllAssignments(); });
        buttons.push_back(clear);
    }
    auto* smart = new KvButton(QStringLiteral("Smart Assign"), KvButtonVariant::primary, assignPodsIcon(kAssignPodsMagic));
    smart->setObjectName(QStringLiteral("smartAssign"));
    connect(smart, &KvButtonBase::tapped, this, [this] { smartAssign(currentPods(), effectiveSessionPlayers()); });
    buttons.push_back(smart);
    auto* strip = new AssignPodsToolStrip(chip, std::move(buttons), box);
    strip->setObjectName(QStringLiteral("toolStrip"));
    toolStrip_ = strip;
    column->addWidget(strip);

    if (pods.empty()) {
        column->addWidget(buildEmptyPods(), 1);
        return box;
    }
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(12);
    list->addWidget(assignPodsLabel(QStringLiteral("Available Pods"), KvTheme::sans(14, 700), KvColor::ink, inner));
    auto* grid = new AssignPodsCardGrid(inner);
    for (const auto& pod : pods) grid->add(buildPodCard(pod, players));
    list->addWidget(grid);
    if (QWidget* section = buildUnassignedPlayersSection(players)) list->addWidget(section);
    list->addStretch(1);
    column->addWidget(new KvScrollArea(inner, Qt::Vertical, box), 1);
    return box;
}

QWidget* AssignPodsSheet::buildPodCard(const PodModel& pod, const std::vector<SessionPlayerModel>& players) {
    const QString podId = pod.id.value_or(QString());
    const SessionPlayerModel* player = nullptr;
    if (const QString* pid = assignPodsFind(podToPlayer_, podId))
        for (const auto& p : players)
            if (p.player_id == *pid) {
                player = &p;
                break;
            }
    const bool critical = assignPodsCritical(pod);
    const bool attention = !pod.isHealthy();
    const QString name = pod.name ? *pod.name : QStringLiteral("Pod ") + podId.left(6);

    auto* card = new AssignPodsTappable;
    card->setObjectName(QStringLiteral("podCard-") + podId);
    card->setAccessibleName(name);
    card->setFocusPolicy(Qt::StrongFocus);
    if (player) {
        card->fill = KvColor::accent;
        card->fillOpacity = 0.10;
        card->border = KvColor::accent;
        card->borderWidth = 2;
    } else {
        card->fill = KvColor::surface;
        card->border = critical ? KvColor::red : attention ? KvColor::amber : KvColor::line;
        card->borderWidth = 1;
    }
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(12, 10, 12, 10);
    l->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* dot = new AssignPodsFrame(critical ? KvColor::red : attention ? KvColor::amber : KvColor::green, 1.0, std::nullopt, 0, 4, card);
    dot->setFixedSize(8, 8);
    first->addWidget(dot);
    first->addWidget(assignPodsLabel(name, AppTypography::bodyBold(card), KvColor::ink, card), 1);
    if (player) {
        auto* x = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Unassign"), 16, KvColor::inkMuted, card);
        x->setObjectName(QStringLiteral("unassign"));
        connect(x, &KvButtonBase::tapped, this, [this, podId] { unassignPod(podId); });
        first->addWidget(x);
    }
    l->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    const KvColor batteryColor = !pod.batteryPercentage        ? KvColor::inkSubtle
                                 : *pod.batteryPercentage < 30 ? KvColor::red
                                 : *pod.batteryPercentage < 70 ? KvColor::amber
                                                               : KvColor::green;
    second->addWidget(new KvIconView(assignPodsIcon(kAssignPodsBattery), 16, batteryColor, card));
    // On the tinted card of an assigned pod the text keeps to the ink; the icon carries the colour.
    auto* battery = assignPodsLabel(pod.batteryLevelText(), AppTypography::small(card),
                                    player ? KvColor::ink : pod.batteryPercentage ? batteryColor : KvColor::inkMuted, card);
    if (!player) battery->setReadableOn(KvColor::surface);
    second->addWidget(battery);
    second->addStretch(1);
    const bool connected = pod.connectionStatus() == PodConnectionStatus::connected;
    second->addWidget(new KvIconView(connected ? assignPodsIcon(kAssignPodsWifi) : KvIcon::material(MaterialIcons::wifiOff), 16,
                                     assignPodsStatusRole(pod.connectionStatusColor()), card));
    l->addLayout(second);

    auto* third = new QHBoxLayout;
    third->setSpacing(6);
    if (player) {
        third->addWidget(new KvIconView(KvIcon::material(MaterialIcons::person), 16, KvColor::accent, card));
        auto* who = assignPodsLabel(assignPodsPlayerName(*player), AppTypography::bodyBold(card), KvColor::ink, card);
        who->setObjectName(QStringLiteral("cardPlayer"));
        third->addWidget(who, 1);
    } else {
        third->addWidget(new KvIconView(assignPodsIcon(kAssignPodsPersonAdd), 16, KvColor::inkMuted, card));
        auto* tap = assignPodsLabel(QStringLiteral("Tap to assign"), AppTypography::small(card), KvColor::inkMuted, card);
        tap->setObjectName(QStringLiteral("cardPlayer"));
        third->addWidget(tap, 1);
    }
    l->addLayout(third);
    l->addStretch(1);

    QPointer<AssignPodsSheet> self(this);
    connect(card, &KvButtonBase::tapped, this, [self, pod] {
        if (self) spawn(showPlayerSelector(self, pod, self->effectiveSessionPlayers()), "AssignPodsSheet.showPlayerSelector");
    });
    if (player) card->onLongPress = [self, podId] {
        if (self) self->unassignPod(podId);
    };
    return card;
}

QWidget* AssignPodsSheet::buildUnassignedPlayersSection(const std::vector<SessionPlayerModel>& players) {
    std::vector<const SessionPlayerModel*> free;
    for (const auto& p : players)
        if (p.player && p.player->id && !assignPodsFind(playerToPod_, *p.player->id)) free.push_back(&p);
    if (free.empty()) return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("playersWithoutPods"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto* title = assignPodsLabel(QStringLiteral("Players without pods (") + QString::number(free.size()) + QStringLiteral(")"),
                                  KvTheme::sans(14, 700), KvColor::ink, box);
    title->setObjectName(QStringLiteral("playersWithoutPodsTitle"));
    column->addWidget(title);
    auto* wrap = new AssignPodsWrap(box);
    for (const SessionPlayerModel* p : free) {
        const QString name = assignPodsPlayerName(*p);
        auto* chip = new AssignPodsFrame(KvColor::raised2, 1.0, KvColor::line, 1, 14);
        chip->setObjectName(QStringLiteral("freePlayer-") + *p->player->id);
        chip->setAccessibleName(name);
        auto* l = new QHBoxLayout(chip);
        l->setContentsMargins(4, 4, 10, 4);
        l->setSpacing(6);
        l->addWidget(new AssignPodsAvatar(assignPodsInitial(name), KvColor::accentDim, 20, chip));
        l->addWidget(assignPodsLabel(name, AppTypography::small(chip), KvColor::ink, chip));
        wrap->add(chip);
    }
    column->addWidget(wrap);
    return box;
}

QWidget* AssignPodsSheet::buildActions() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    const std::vector<QString> issues = getCriticalIssues(currentPods());
    if (!issues.empty()) {
        const int n = int(issues.size());
        auto* banner = new AssignPodsFrame(KvColor::amber, 0.14, KvColor::amber, 1, 8, box);
        banner->setObjectName(QStringLiteral("issuesBanner"));
        auto* l = new QHBoxLayout(banner);
        l->setContentsMargins(12, 8, 12, 8);
        l->setSpacing(8);
        l->addWidget(new KvIconView(KvIcon::material(MaterialIcons::warning), 18, KvColor::amber, banner));
        auto* text = assignPodsLabel(QString::number(n) + QStringLiteral(" pod") +
                                         assignPodsPlural(n, QStringLiteral(" has"), QStringLiteral("s have")) +
                                         QStringLiteral(" issues"),
                                     AppTypography::small(banner), KvColor::ink, banner);
        text->setObjectName(QStringLiteral("issuesText"));
        l->addWidget(text, 1);
        column->addWidget(banner);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    KvDialogAction cancelAction{QStringLiteral("Cancel")};
    auto* cancel = new KvDialogFooterButton(cancelAction, false, box);
    cancel->setObjectName(QStringLiteral("cancelSheet"));
    cancel->setActive(!saving_);
    KvDialogAction saveAction{QStringLiteral("Save (") + QString::number(podToPlayer_.size()) + QStringLiteral(" assigned)")};
    auto* save = new KvDialogFooterButton(saveAction, true, box);
    save->setObjectName(QStringLiteral("saveAssignments"));
    save->setBusy(saving_);
    save->setActive(!saving_);
    for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(save)})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(cancel, 1);
    row->addWidget(save, 2);
    column->addLayout(row);
    connect(cancel, &KvButtonBase::tapped, this, [this] { close(); });
    QPointer<AssignPodsSheet> self(this);
    connect(save, &KvButtonBase::tapped, this, [self] {
        if (self && !self->saving_) spawn(saveAssignments(self), "AssignPodsSheet.saveAssignments");
    });
    return box;
}

} // namespace kv
