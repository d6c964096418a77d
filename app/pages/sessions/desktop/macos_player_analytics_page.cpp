#include "app/pages/sessions/desktop/macos_player_analytics_page.h"

#include "app/components/analytics/analytics_acceleration_card.h"
#include "app/components/analytics/analytics_distance_card.h"
#include "app/components/analytics/analytics_intensity_card.h"
#include "app/components/analytics/analytics_load_card.h"
#include "app/components/analytics/analytics_metric_card.h"
#include "app/components/analytics/analytics_momentum_card.h"
#include "app/components/analytics/analytics_speed_card.h"
#include "app/components/analytics/analytics_sprint_run_card.h"
#include "app/components/analytics/heart_rate_card.h"
#include "app/components/analytics/sport_specific_section.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/pages/sessions/desktop/components/macos_analytics_hero_strip.h"
#include "app/pages/sessions/desktop/components/macos_analytics_history_cards.h"
#include "app/pages/sessions/desktop/components/macos_analytics_map_cards.h"
#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"
#include "app/pages/sessions/desktop/components/macos_segment_overview_chart.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"
#include "app/pages/sessions/desktop/components/player_list_sync.h"
#include "app/pages/sessions/desktop/components/session_page_button.h"
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/pages/sessions/sheets/export_settings_sheet.h"
#include "app/components/kv_dialog.h"
#include "app/config/route_paths.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/sync_progress.h"
#include "app/providers/session_data/session_recalculation.h"
#include "platform/base/exception_text.h"
#include "platform/router/router.h"
#include "app/pages/sessions/desktop/components/session_page_slot.h"
#include "app/pages/sessions/sheets/set_weight_sheet.h"
#include "app/providers/metric_selection.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "app/components/analytics/vendor_metrics_list.h"
#include "app/models/vendor_provenance.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

QColor analyticsPageAccent() { return argb(MacOSPlayerAnalyticsPage::kAccent); }

// The session's column keys (those its tables show), with the inputs of its profile in the debug log.
std::optional<MetricKeySet> analyticsPageColumnKeys(Ref& ref, const QString& sessionId) {
    const AsyncValue<SessionModel> context = ref.watch(sessionContextProvider(sessionId));
    const SessionModel* session = context.valueOrNull();
    if (!session) return std::nullopt;
    std::optional<QString> ageGroup, teamId;
    if (session->session_teams && !session->session_teams->empty()) {
        const SessionTeamModel& first = session->session_teams->front();
        if (!first.team_id.isEmpty()) teamId = first.team_id;
        if (first.team) ageGroup = first.team->age_group;
    }
    const auto orNull = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("null")); };
    qCDebug(kvApp).noquote() << QStringLiteral("[MacOSPlayerAnalytics] _resolveVisibleColumnKeys inputs: sport=") + orNull(session->sport) +
                                    QStringLiteral(" ageGroup=") + orNull(ageGroup) + QStringLiteral(" teamId=") + orNull(teamId);
    return ref.watch(sessionShownMetricKeysProvider(sessionId));
}

const ProviderFamily<std::optional<MetricKeySet>, QString> analyticsPageColumnKeysProvider(&analyticsPageColumnKeys);

// What the page derives from its holders on every refresh.
struct AnalyticsPageRows {
    const SessionModel* session = nullptr;
    SessionDataModel shown, full, team;
    const SessionPlayerModel* sessionPlayer = nullptr;
    std::vector<SegmentModel> playerSegments;
    std::optional<PlayerModel> playerRecord;
    const PlayerModel* player() const { return playerRecord ? &*playerRecord : nullptr; }
};

AnalyticsPageRows analyticsPageRows(ProviderContainer& c, const QString& sessionId, const QString& playerId) {
    AnalyticsPageRows out;
    out.session = c.read(sessionContextProvider(sessionId)).valueOrNull();
    if (const auto* rows = c.read(segmentFilteredSessionDataProvider(sessionId)).valueOrNull()) {
        for (const SessionDataModel& r : *rows)
            if (r.player_id == playerId) {
                out.shown = r;
                break;
            }
        out.team = playerAnalyticsTeamAverages(*rows);
    }
    out.full = out.shown;
    if (const auto* fullRows = c.read(sessionDataProvider(sessionId)).valueOrNull()) {
        out.full = SessionDataModel{};
        for (const SessionDataModel& r : *fullRows)
            if (r.player_id == playerId) {
                out.full = r;
                break;
            }
    }
    if (out.session && out.session->session_players) {
        for (const SessionPlayerModel& sp : *out.session->session_players)
            if (sp.player_id == playerId) {
                out.sessionPlayer = &sp;
                if (sp.player) {
                    out.playerRecord = *sp.player;
                    // The session's player records leave out the stored best; the row's own has it.
                    if (!out.playerRecord->personal_max_speed_ms && out.shown.player)
                        out.playerRecord->personal_max_speed_ms = out.shown.player->personal_max_speed_ms;
                }
                break;
            }
    }
    if (out.session && out.session->session_segments)
        for (const SegmentModel& s : *out.session->session_segments)
            if (!s.player_id || *s.player_id == playerId) out.playerSegments.push_back(s);
    return out;
}


KvLabel* analyticsPageText(const QString& text, double size, int weight, KvColor color) {
    auto* l = KvLabel::wrapping(text, KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 1.2}), color);
    l->setReadableOn(KvColor::surface);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A 64-pixel icon of the state views.
class AnalyticsPageIcon : public KvWidget {
public:
    AnalyticsPageIcon(KvIcon icon, std::optional<QColor> color) : icon_(icon), color_(color) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        paintKvIcon(p, QRectF(rect()), icon_, 64, color_ ? t.readable(*color_, t.surface, 3.0) : t.readable(t.lineStrong, t.surface, 3.0));
    }

private:
    KvIcon icon_;
    std::optional<QColor> color_;
};

// The 48-high bar of the loading and error views.
class AnalyticsPageTopBar : public KvWidget {
public:
    AnalyticsPageTopBar() {
        setObjectName(QStringLiteral("analyticsLoadingToolbar"));
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        p.fillRect(QRect(0, height() - 2, width(), 2), t.line);
    }
};

// The grey title placeholder of the loading bar.
class AnalyticsPagePlaceholder : public KvWidget {
public:
    AnalyticsPagePlaceholder() { setFixedSize(120, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()), 6, tokens().raised);
    }
};

TextStyle analyticsTabStyle(bool selected) {
    return KvTheme::monoStyle({.fontSize = 11, .fontWeight = selected ? 800 : 700, .letterSpacing = 1.2});
}

// The five tabs; the hovered and the selected one in the strong ink, Left / Right move.
class AnalyticsTabBar : public KvWidget {
public:
    explicit AnalyticsTabBar(int current, std::function<void(int)> onSelect) : current_(current), onSelect_(std::move(onSelect)) {
        setObjectName(QStringLiteral("analyticsTabs"));
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(40);
    }
    static const QStringList& labels() {
        static const QStringList l{QStringLiteral("OVERVIEW"), QStringLiteral("MAPS"), QStringLiteral("ZONES"), QStringLiteral("EVENTS"),
                                   QStringLiteral("HISTORY")};
        return l;
    }
    QRectF tabRect(int i) const {
        double x = 20;
        for (int k = 0; k < i; ++k) x += width(k);
        return QRectF(x, 0, width(i), height());
    }
    void setCurrent(int i) {
        current_ = i;
        update();
    }
    QSize sizeHint() const override { return QSize(int(tabRect(4).right()) + 20, 40); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        p.fillRect(QRect(0, height() - 1, QWidget::width(), 1), t.line);
        for (int i = 0; i < 5; ++i) {
            const QRectF r = tabRect(i);
            TextStyle s = analyticsTabStyle(i == current_);
            s.color = i == current_ || i == hovered_ ? t.ink : t.readable(t.inkSubtle, t.surface);
            KvText::draw(p, r, s, labels()[i], {.alignment = Qt::AlignCenter, .textScale = textScale()});
            if (i == current_) p.fillRect(QRectF(r.left() + 8, height() - 2, r.width() - 16, 2), t.accent);
            if (i == current_ && focusRing_) KvPaint::focusRing(p, r.adjusted(2, 4, -2, -4), 2, t.accent);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        int h = -1;
        for (int i = 0; i < 5; ++i)
            if (tabRect(i).contains(e->position())) h = i;
        if (h != hovered_) {
            hovered_ = h;
            update();
        }
    }
    void leaveEvent(QEvent* e) override {
        hovered_ = -1;
        update();
        KvWidget::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        for (int i = 0; i < 5; ++i)
            if (tabRect(i).contains(e->position())) select(i);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Left && current_ > 0) select(current_ - 1);
        else if (e->key() == Qt::Key_Right && current_ < 4) select(current_ + 1);
        else KvWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        focusRing_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        update();
        KvWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        focusRing_ = false;
        update();
        KvWidget::focusOutEvent(e);
    }

private:
    double width(int i) const {
        return KvText::measure(analyticsTabStyle(true), labels()[i], KvText::kUnbounded, {.textScale = textScale()}).width() + 36;
    }
    void select(int i) {
        if (onSelect_) onSelect_(i);
    }
    int current_;
    int hovered_ = -1;
    bool focusRing_ = false;
    std::function<void(int)> onSelect_;
};

// One segment chip: the page's red when selected, outlined otherwise.
class AnalyticsSegmentChip : public KvButtonBase {
public:
    AnalyticsSegmentChip(QString label, bool selected) : label_(std::move(label)), selected_(selected) {
        setObjectName(QStringLiteral("segmentChip"));
        setAccessibleName(label_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString label() const { return label_; }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), label_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 24, 28);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ink;
        if (selected_) {
            KvPaint::box(p, r, 6, analyticsPageAccent());
            ink = t.onFill(analyticsPageAccent());
        } else {
            KvPaint::box(p, r, 6, Qt::transparent, t.lineStrong);
            ink = t.ink;
        }
        TextStyle s = style();
        s.color = ink;
        KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
    }

private:
    static TextStyle style() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0}); }
    QString label_;
    bool selected_;
};

QWidget* analyticsPageSection(const QString& title, QWidget* content) {
    return new MacOSAnalyticsSection(title, false, {}, content);
}

} // namespace

MacOSPlayerAnalyticsPage::MacOSPlayerAnalyticsPage(ProviderContainer& container, QString sessionId, QString playerId,
                                                   KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), playerId_(std::move(playerId)),
      navigation_(navigation), picker_(&DesktopDevicePickerDialog::show) {
    setObjectName(QStringLiteral("MacOSPlayerAnalyticsPage"));
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    watches_.push_back(container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { refresh(allParts); }));
    watches_.push_back(container_.listen(segmentFilteredSessionDataProvider(sessionId_),
                                         [this](const AsyncValue<std::vector<SessionDataModel>>&) { refresh(heroPart | bodyPart); }));
    watches_.push_back(container_.listen(sessionDataProvider(sessionId_),
                                         [this](const AsyncValue<std::vector<SessionDataModel>>&) { refresh(bodyPart); }));
    watches_.push_back(container_.listen(uniqueSessionSegmentTitlesProvider(sessionId_),
                                         [this](const AsyncValue<std::vector<QString>>&) { refresh(chipsPart); }));
    watches_.push_back(container_.listen(analyticsSegmentSelectionProvider(sessionId_),
                                         [this](const std::optional<QString>&) { refresh(chipsPart | heroPart | bodyPart); }));
    watches_.push_back(container_.listen(playerAnalyticsUIProvider, [this](const AnalyticsUIState&) {
        followSeasonBaseline();
        refresh(bodyPart);
    }));
    watches_.push_back(container_.listen(analyticsPageColumnKeysProvider(sessionId_),
                                         [this](const std::optional<MetricKeySet>&) { refresh(bodyPart); }));
    followSeasonBaseline();
    refresh(allParts);
}

MacOSPlayerAnalyticsPage::~MacOSPlayerAnalyticsPage() {
    baselineWatch_.close();
    for (ProviderSubscription& w : watches_) w.close();
}

void MacOSPlayerAnalyticsPage::followSeasonBaseline() {
    const AnalyticsUIState& ui = container_.read(playerAnalyticsUIProvider);
    const QString key = ui.showSeasonAverage() ? ui.seasonActivityFilter : QString();
    if (key == baselineKey_) return;
    baselineKey_ = key;
    baselineWatch_.close();
    if (key.isEmpty()) return refresh(heroPart);
    baselineWatch_ = container_.listen(playerSeasonBaselineProvider(PlayerSeasonBaselineQuery{playerId_, sessionId_, key}),
                                       [this](const AsyncValue<std::optional<PlayerSeasonBaseline>>&) { refresh(heroPart); });
    refresh(heroPart);
}

void MacOSPlayerAnalyticsPage::refresh(int parts) {
    if (!root_) return;
    const AsyncValue<SessionModel>& context = container_.read(sessionContextProvider(sessionId_));
    const AsyncValue<std::vector<SessionDataModel>>& rows = container_.read(segmentFilteredSessionDataProvider(sessionId_));
    View next;
    if (context.hasError() || (context.valueOrNull() && rows.hasError())) next = View::error;
    else if (!context.valueOrNull() || !rows.valueOrNull()) next = View::loading;
    else {
        // The first row of the player decides, as the shown row does.
        bool found = false;
        for (const SessionDataModel& r : *rows.valueOrNull())
            if (r.player_id == playerId_) {
                found = r.id.has_value();
                break;
            }
        next = found ? View::content : View::noData;
    }
    if (next != View::content) {
        const QString selection = container_.read(analyticsSegmentSelectionProvider(sessionId_)).value_or(QString());
        if (viewShown_ && view_ == next && (next != View::noData || selection == noDataSelection_)) return;
        noDataSelection_ = selection;
        return showStateView(next);
    }
    if (!content_) {
        showStateView(View::content);
        parts = allParts;
    }
    if (parts & toolbarPart) fillToolbar();
    if (parts & heroPart) fillHero();
    if (parts & chipsPart) fillChips();
    if (parts & bodyPart) fillBody();
}

void MacOSPlayerAnalyticsPage::showStateView(View view) {
    view_ = view;
    viewShown_ = true;
    toolbar_ = nullptr;
    if (stateWidget_) {
        stateWidget_->hide();
        stateWidget_->deleteLater();
        stateWidget_ = nullptr;
    }
    if (view == View::content) {
        buildContentFrame();
        return;
    }
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
        toolbar_ = nullptr;
        hero_ = nullptr;
        scroll_ = nullptr;
        bodyScope_ = nullptr;
        tabBar_ = nullptr;
    }
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("analyticsStateView"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(view == View::noData ? noDataToolbar() : loadingToolbar());
    v->addStretch(1);
    auto* centre = new QVBoxLayout;
    centre->setContentsMargins(24, 0, 24, 0);
    centre->setSpacing(12);
    const auto button = [this, body](const QString& label, bool primary, std::function<void()> action) {
        auto* b = new SessionPageButton(label, primary, analyticsPageAccent(), body);
        b->setObjectName(QStringLiteral("analyticsStateButton"));
        connect(b, &KvButtonBase::tapped, this, std::move(action));
        return b;
    };
    if (view == View::loading) {
        auto* spinner = new KvSpinner(28, 2.5, body);
        spinner->setColor(analyticsPageAccent());
        centre->addWidget(spinner, 0, Qt::AlignHCenter);
        centre->addWidget(analyticsPageText(QStringLiteral("LOADING PLAYER ANALYTICS..."), 12, 700, KvColor::inkMuted));
    } else if (view == View::error) {
        centre->addWidget(new AnalyticsPageIcon(KvIcon::material(0xe000), analyticsPageAccent()), 0, Qt::AlignHCenter);
        centre->addWidget(analyticsPageText(QStringLiteral("UNABLE TO LOAD ANALYTICS"), 14, 800, KvColor::ink));
        centre->addWidget(analyticsPageText(QStringLiteral("PLEASE TRY AGAIN"), 11, 600, KvColor::inkMuted));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("GO BACK"), false, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); }));
        row->addWidget(button(QStringLiteral("RETRY"), true, [this] {
            container_.invalidate(sessionContextProvider(sessionId_));
            container_.invalidate(sessionDataProvider(sessionId_));
            // The rows shown come from this holder, which a failed load leaves failed.
            container_.invalidate(segmentFilteredSessionDataProvider(sessionId_));
        }));
        row->addStretch(1);
        centre->addSpacing(8);
        centre->addLayout(row);
    } else {
        const bool segment = !noDataSelection_.isEmpty();
        centre->addWidget(new AnalyticsPageIcon(KvIcon::material(segment ? 0xef4f : 0xe26b), std::nullopt), 0, Qt::AlignHCenter);
        centre->addWidget(analyticsPageText(segment ? QStringLiteral("NO DATA FOR THIS SEGMENT") : QStringLiteral("NO DATA AVAILABLE"), 14, 800,
                                            KvColor::ink));
        centre->addWidget(analyticsPageText(segment ? QStringLiteral("THIS PLAYER HAS NO DRILL DATA FOR THE SELECTED SEGMENT.")
                                                    : QStringLiteral("GPS DATA HAS NOT BEEN SYNCED FOR THIS PLAYER IN THIS SESSION."),
                                            11, 600, KvColor::inkMuted));
        centre->addSpacing(8);
        if (segment)
            centre->addWidget(button(QStringLiteral("SHOW FULL SESSION"), true,
                                     [this] { container_.notifier(analyticsSegmentSelectionProvider(sessionId_)).select(std::nullopt); }),
                              0, Qt::AlignHCenter);
        else centre->addWidget(button(QStringLiteral("GO BACK"), true, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); }), 0, Qt::AlignHCenter);
    }
    v->addLayout(centre);
    v->addStretch(1);
    stateWidget_ = body;
    root_->addWidget(body);
    if (isVisible()) body->show();
}

QWidget* MacOSPlayerAnalyticsPage::loadingToolbar() {
    auto* bar = new AnalyticsPageTopBar;
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 3, 16, 5);
    h->setSpacing(16);
    auto* back = new SessionPageButton(QStringLiteral("SESSION"), false, analyticsPageAccent(), bar);
    back->setObjectName(QStringLiteral("pageBack"));
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); });
    h->addWidget(back);
    h->addWidget(new AnalyticsPagePlaceholder);
    h->addStretch(1);
    return bar;
}

QWidget* MacOSPlayerAnalyticsPage::noDataToolbar() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    const QString player = d.player() ? d.player()->displayName() : QStringLiteral("Player");
    const QString session = d.session && d.session->name ? *d.session->name : QStringLiteral("Session");
    auto* bar = new MacOSAnalyticsToolbar(container_, player, session, d.session ? playerAnalyticsSessionTypeLabel(*d.session) : QStringLiteral("Training"),
                                          navigation_);
    connect(bar, &MacOSAnalyticsToolbar::sessionCrumbTapped, this, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); });
    toolbar_ = bar;
    return bar;
}

void MacOSPlayerAnalyticsPage::buildContentFrame() {
    content_ = new QWidget(this);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    toolbarSlot_ = sessionPageSlot(content_);
    v->addWidget(toolbarSlot_);
    v->addSpacing(16);
    heroSlot_ = sessionPageSlot(content_);
    v->addWidget(heroSlot_);
    v->addSpacing(16);
    chipsSlot_ = sessionPageSlot(content_);
    v->addWidget(chipsSlot_);
    auto* tabs = new AnalyticsTabBar(selectedTab_, [this](int i) { selectTab(i); });
    tabBar_ = tabs;
    v->addWidget(tabs);
    scroll_ = new KvScrollArea(nullptr);
    scroll_->setObjectName(QStringLiteral("analyticsTabBody"));
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(scroll_, 1);
    root_->addWidget(content_);
    if (isVisible()) content_->show();
}

void MacOSPlayerAnalyticsPage::fillToolbar() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    const QString player = d.player() ? d.player()->displayName() : QStringLiteral("Unknown Player");
    const QString session = d.session && d.session->name ? *d.session->name : QStringLiteral("Session");
    toolbar_ = new MacOSAnalyticsToolbar(container_, player, session, d.session ? playerAnalyticsSessionTypeLabel(*d.session) : QStringLiteral("Training"),
                                         navigation_, nullptr, toolbarActions(), busy_);
    connect(toolbar_, &MacOSAnalyticsToolbar::sessionCrumbTapped, this, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); });
    sessionPageFillSlot(toolbarSlot_, toolbar_);
}

void MacOSPlayerAnalyticsPage::fillHero() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    if (!d.session) return;
    MacOSAnalyticsHeroStrip::Inputs in;
    in.row = d.shown;
    in.playerName = d.player() ? d.player()->displayName() : QStringLiteral("Unknown Player");
    in.positionLabel = playerAnalyticsPositionLabel(d.player(), d.shown, d.sessionPlayer);
    in.minutesLabel = playerAnalyticsMinutesLabel(*d.session, d.shown);
    in.contextLine = playerAnalyticsContextLine(*d.session, d.shown);
    in.pbAlert = playerAnalyticsPbAlert(d.player(), d.shown);
    in.references.teamDistance = d.team.total_distance_m;
    in.references.teamSpeed = d.team.max_speed_ms;
    in.references.teamLoad = d.team.load_score;
    in.references.teamHsr = d.team.hsr_distance_m;
    if (d.team.sprint_efforts) in.references.teamSprints = double(*d.team.sprint_efforts);
    in.references.personalBestSpeed = d.player() ? d.player()->personal_max_speed_ms : std::nullopt;
    const AnalyticsUIState& ui = container_.read(playerAnalyticsUIProvider);
    if (ui.showSeasonAverage()) {
        const auto& baseline = container_.read(playerSeasonBaselineProvider(PlayerSeasonBaselineQuery{playerId_, sessionId_, ui.seasonActivityFilter}));
        if (const auto* value = baseline.valueOrNull()) in.references.season = *value;
    }
    hero_ = new MacOSAnalyticsHeroStrip(container_, std::move(in), [this](const QString& key) { onHeroMetricTap(key); });
    sessionPageFillSlot(heroSlot_, hero_);
}

void MacOSPlayerAnalyticsPage::fillChips() {
    const AsyncValue<std::vector<QString>>& titles = container_.read(uniqueSessionSegmentTitlesProvider(sessionId_));
    const std::vector<QString>* list = titles.valueOrNull();
    if (titles.hasError() || !list || list->empty()) {
        sessionPageFillSlot(chipsSlot_, nullptr);
        chipsSlot_->hide();
        return;
    }
    const std::optional<QString> selection = container_.read(analyticsSegmentSelectionProvider(sessionId_));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("segmentChips"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(20, 0, 20, 16);
    h->setSpacing(8);
    const auto add = [&](const QString& label, std::optional<QString> value) {
        auto* chip = new AnalyticsSegmentChip(label, selection == value);
        connect(chip, &KvButtonBase::tapped, this,
                [this, value] { container_.notifier(analyticsSegmentSelectionProvider(sessionId_)).select(value); });
        h->addWidget(chip);
    };
    add(QStringLiteral("FULL SESSION"), std::nullopt);
    for (const QString& t : *list) add(t.toUpper(), t);
    h->addStretch(1);
    auto* scroll = new KvScrollArea(row, Qt::Horizontal);
    scroll->setObjectName(QStringLiteral("segmentChipScroll"));
    sessionPageFillSlot(chipsSlot_, scroll);
    chipsSlot_->show();
}

void MacOSPlayerAnalyticsPage::fillBody() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    if (!d.session) return;
    const bool advanced = container_.read(playerAnalyticsUIProvider).density == AnalyticsDensity::advanced;
    const std::optional<MetricKeySet> keys = container_.read(analyticsPageColumnKeysProvider(sessionId_));
    columnKeys_.reset();
    VisibleMetricsScope::Keys scopeKeys;
    if (keys) {
        QSet<QString> set;
        for (const QString& k : keys->keys()) set.insert(k);
        columnKeys_ = set;
        scopeKeys = std::make_shared<const QSet<QString>>(set);
    }
    const QString playerName = d.player() ? d.player()->displayName() : QStringLiteral("Unknown Player");

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(selectedTab_ == overview ? 0 : 20, 20, selectedTab_ == overview ? 0 : 20, 48);
    column->setSpacing(16);
    const SpeedBandScheme bands = container_.read(sessionMetricProfileProvider(sessionId_)).speedBands;
    QPointer<MacOSSegmentOverviewChart> keptChart = timeline_;
    timeline_ = nullptr;
    switch (selectedTab_) {
    case overview: {
        if (advanced && d.shown.id) {
            MacOSSegmentOverviewChart::Inputs in;
            in.sessionDataId = *d.shown.id;
            in.segments = d.playerSegments;
            in.changeMarker = (d.shown.updated_at ? d.shown.updated_at->toIso8601String() : QString()) + QLatin1Char('|') +
                              (d.shown.total_distance_m ? numToString(*d.shown.total_distance_m) : QString());
            in.speedBands = bands;
            in.peakSpeed = d.full.max_speed_ms;
            in.sprintCount = d.full.sprint_efforts;
            in.peakAcceleration = d.full.max_acceleration;
            in.accelerationCount = d.full.accelerations_3ms;
            in.decelerationCount = d.full.decelerations_3ms;
            // The chart lives across rebuilds, so that only a new row or change marker loads again.
            if (keptChart) {
                keptChart->setParent(nullptr);
                keptChart->setInputs(std::move(in));
                timeline_ = keptChart;
            } else timeline_ = new MacOSSegmentOverviewChart(container_, std::move(in));
            auto* wrap = new QWidget;
            auto* wv = new QVBoxLayout(wrap);
            wv->setContentsMargins(20, 0, 20, 20);
            wv->addWidget(timeline_);
            timeline_->show();
            column->addWidget(wrap);
        }
        auto* grid = new QWidget;
        auto* gv = new QVBoxLayout(grid);
        gv->setContentsMargins(20, 0, 20, 0);
        gv->addWidget(new MacOSAnalyticsOverviewGrid(container_, *d.session, playerId_, d.shown, bands));
        column->addWidget(grid);
        if (!advanced) break;
        auto* sections = new QWidget;
        auto* sv = new QVBoxLayout(sections);
        sv->setContentsMargins(20, 20, 20, 0);
        sv->setSpacing(0);
        const SessionDataModel& row = d.shown;
        sv->addWidget(analyticsPageSection(QStringLiteral("Distance & Speed"),
                                           new AnalyticsTwoColumnGrid({new AnalyticsDistanceCard(container_, row), new AnalyticsSpeedCard(container_, row)})));
        auto* activity = new QWidget;
        auto* av = new QVBoxLayout(activity);
        av->setContentsMargins(0, 0, 0, 0);
        av->setSpacing(12);
        av->addWidget(new AnalyticsTwoColumnGrid({new AnalyticsSprintRunCard(container_, row, d.team), new AnalyticsIntensityCard(container_, row)}));
        if (row.speed_zone_distribution) av->addWidget(new SpeedZoneHistogram(row.speed_zone_distribution, row.work_ratio));
        sv->addWidget(analyticsPageSection(QStringLiteral("Activity"), activity));
        sv->addWidget(analyticsPageSection(QStringLiteral("Load & Recovery"),
                                           new AnalyticsTwoColumnGrid({new AnalyticsLoadCard(container_, row), new AnalyticsAccelerationCard(container_, row)})));
        ProviderContainer* c = &container_;
        SetWeightOpener opener = [c](QWidget* context, SetWeightRequest request) { return SetWeightSheet::open(context, *c, std::move(request)); };
        sv->addWidget(analyticsPageSection(
            QStringLiteral("Advanced Metrics"),
            new AnalyticsTwoColumnGrid({new AnalyticsMomentumCard(container_, row, d.player() ? d.player()->weight_kg : std::nullopt, playerId_, playerName,
                                                                  std::move(opener))})));
        if (columnKeys_ && !columnKeys_->isEmpty())
            sv->addWidget(analyticsPageSection(QStringLiteral("Sport-Specific Metrics"), new SportSpecificAnalyticsSection(container_, row, *columnKeys_)));
        if (HeartRateCard::hasData(row)) sv->addWidget(analyticsPageSection(QStringLiteral("Heart Rate"), new HeartRateCard(row)));
        if (const std::optional<VendorProvenance> provenance = VendorProvenance::forSessionData(row)) {
            sv->addWidget(new MacOSAnalyticsSection(QStringLiteral("Source Data"), isSectionCollapsed(QStringLiteral("source_data")),
                                                    [this] { toggleSection(QStringLiteral("source_data")); }, new VendorMetricsList(*provenance),
                                                    new ProvenanceBadge(provenance->providerLabel()), nullptr));
        }
        column->addWidget(sections);
        break;
    }
    case maps: {
        auto* pair = new QWidget;
        auto* ph = new QHBoxLayout(pair);
        ph->setContentsMargins(0, 0, 0, 0);
        ph->setSpacing(16);
        ph->addWidget(new MacOSAnalyticsMapCard(container_, MacOSAnalyticsMapCard::Kind::track, d.full, d.playerSegments, playerName), 1);
        if (advanced)
            ph->addWidget(new MacOSAnalyticsMapCard(container_, MacOSAnalyticsMapCard::Kind::heatmap, d.full, d.playerSegments, playerName), 1);
        column->addWidget(pair);
        break;
    }
    case zones:
        column->addWidget(new MacOSAnalyticsSpeedZonesCard(container_, d.shown.id, bands));
        column->addWidget(new MacOSAnalyticsZoneSupplementCard(d.shown, !advanced));
        break;
    case events:
        column->addWidget(new MacOSAnalyticsEventsCard(container_, d.session->id.value_or(sessionId_), playerId_, advanced));
        break;
    case history:
        column->addWidget(new MacOSAnalyticsHistorySparklineCard(container_, playerId_));
        if (advanced) column->addWidget(new MacOSAnalyticsHistoryListCard(container_, playerId_));
        break;
    default: break;
    }
    if (keptChart && keptChart != timeline_) keptChart->deleteLater();
    column->addStretch(1);
    const int offset = scroll_->verticalScrollBar()->value();
    auto* scope = new VisibleMetricsScope(scopeKeys, body);
    bodyScope_ = scope;
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(scope);
    scroll_->setWidgetResizable(true);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    scope->show();
    scroll_->verticalScrollBar()->setValue(offset);
}

void MacOSPlayerAnalyticsPage::selectTab(int index) {
    if (index < 0 || index > 4) return;
    selectedTab_ = index;
    if (tabBar_) static_cast<AnalyticsTabBar*>(tabBar_)->setCurrent(index);
    if (scroll_) fillBody();
}

bool MacOSPlayerAnalyticsPage::isSectionCollapsed(const QString& key) const {
    auto it = collapsed_.find(key);
    return it != collapsed_.end() && it->second;
}

void MacOSPlayerAnalyticsPage::toggleSection(const QString& key) {
    collapsed_[key] = !isSectionCollapsed(key);
    if (scroll_) fillBody();
}

void MacOSPlayerAnalyticsPage::onHeroMetricTap(const QString& key) {
    if (key == QStringLiteral("hsr")) selectTab(zones);
    else if (key == QStringLiteral("sprints")) selectTab(events);
    else if (key == QStringLiteral("distance") || key == QStringLiteral("speed") || key == QStringLiteral("load")) {
        selectTab(overview);
        spawn(container_.notifier(playerAnalyticsUIProvider).setDensity(AnalyticsDensity::advanced), "MacOSPlayerAnalyticsPage.setDensity");
    } else selectTab(overview);
    if (scroll_) scroll_->verticalScrollBar()->setValue(0);
}

QStringList MacOSPlayerAnalyticsPage::segmentChipLabels() const {
    QStringList out;
    if (!chipsSlot_ || !content_ || chipsSlot_->isHidden()) return out;
    for (auto* chip : chipsSlot_->findChildren<KvButtonBase*>(QStringLiteral("segmentChip")))
        if (!chip->isHidden()) out << chip->accessibleName();
    return out;
}

QString MacOSPlayerAnalyticsPage::selectedSegmentChip() const {
    if (!chipsSlot_ || !content_) return {};
    for (auto* chip : chipsSlot_->findChildren<KvButtonBase*>(QStringLiteral("segmentChip")))
        if (!chip->isHidden() && static_cast<AnalyticsSegmentChip*>(chip)->isSelected()) return chip->accessibleName();
    return {};
}

KvButtonBase* MacOSPlayerAnalyticsPage::segmentChip(const QString& label) const {
    if (!chipsSlot_ || !content_) return nullptr;
    for (auto* chip : chipsSlot_->findChildren<KvButtonBase*>(QStringLiteral("segmentChip")))
        if (!chip->isHidden() && chip->accessibleName() == label) return chip;
    return nullptr;
}

KvButtonBase* MacOSPlayerAnalyticsPage::stateButton(const QString& label) const {
    if (!stateWidget_) return nullptr;
    for (auto* b : stateWidget_->findChildren<SessionPageButton*>())
        if (b->label() == label) return b;
    return nullptr;
}

MacOSSegmentOverviewChart* MacOSPlayerAnalyticsPage::timeline() const { return timeline_.data(); }

// ---- actions -------------------------------------------------------------------------------------

bool MacOSPlayerAnalyticsPage::isShownNow() const { return isVisible(); }

void MacOSPlayerAnalyticsPage::setBusy(bool busy) {
    busy_ = busy;
    if (toolbar_) toolbar_->setBusy(busy);
}

AnalyticsToolbarActions MacOSPlayerAnalyticsPage::toolbarActions() {
    AnalyticsToolbarActions a;
    QPointer<MacOSPlayerAnalyticsPage> self(this);
    a.onCompare = [this] { handleCompare(); };
    a.onExport = [this] {
        const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
        if (d.session) handleExport(*d.session);
    };
    a.onRecache = [this, self] {
        spawn(handleRecacheAndRecalculate(self, analyticsPageRows(container_, sessionId_, playerId_).shown), "PlayerAnalytics.recache");
    };
    a.onRecalculateAll = [self] { spawn(handleRecalculateAll(self), "PlayerAnalytics.recalculateAll"); };
    a.onRecalculatePB = [self] { spawn(handleRecalculatePB(self), "PlayerAnalytics.recalculatePB"); };
    a.onResync = [this, self] {
        const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
        if (!d.session) return;
        spawn(handleResync(self, *d.session, d.playerRecord), "PlayerAnalytics.resync");
    };
    a.onSegment = [this, self] {
        spawn(handleSegment(self, analyticsPageRows(container_, sessionId_, playerId_).shown), "PlayerAnalytics.segment");
    };
    return a;
}

void MacOSPlayerAnalyticsPage::handleCompare() { navigation_.push(paths::sessionCompare(sessionId_)); }

namespace {
QCoro::Task<void> analyticsExportSheet(QPointer<QWidget> context, SessionModel session, QString sessionId) {
    if (!context) co_return;
    auto shown = ExportSettingsSheet::show(context.data(), session, sessionId);
    co_await std::move(shown);
}
} // namespace

void MacOSPlayerAnalyticsPage::handleExport(const SessionModel& session) {
    spawn(analyticsExportSheet(QPointer<QWidget>(this), session, sessionId_), "PlayerAnalytics.export");
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleRecacheAndRecalculate(QPointer<MacOSPlayerAnalyticsPage> self, SessionDataModel row) {
    if (!self || self->busy_) co_return;
    if (!row.raw_data_url || row.raw_data_url->isEmpty() || !row.id) {
        StandardSnackbarVariants::error(self, QStringLiteral("No raw GPS data URL available"));
        co_return;
    }
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    StandardSnackbar::show(self, QStringLiteral("Re-caching GPS data & recalculating..."));
    std::optional<GpsRecacheResult> recache;
    std::optional<AllMetricsRecalculationResult> recalc;
    QString failure;
    try {
        auto first = recacheRowGpsData(c, *row.id, playerId, *row.raw_data_url, sessionId);
        recache = co_await std::move(first);
        if (recache->success) {
            auto second = recalculatePlayerMetrics(c, playerId, sessionId);
            recalc = co_await std::move(second);
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    if (!self->isShownNow()) co_return;
    if (!recache) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (!recache->success) StandardSnackbarVariants::error(self, recache->message);
    else if (!recalc) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (recalc->success) StandardSnackbarVariants::success(self, QStringLiteral("GPS re-cached & metrics recalculated"));
    else StandardSnackbarVariants::error(self, recalc->message);
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleRecalculateAll(QPointer<MacOSPlayerAnalyticsPage> self) {
    if (!self || self->busy_) co_return;
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    StandardSnackbar::show(self, QStringLiteral("Recalculating all metrics..."));
    std::optional<AllMetricsRecalculationResult> result;
    QString failure;
    try {
        auto run = recalculatePlayerMetrics(c, playerId, sessionId);
        result = co_await std::move(run);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    if (!self->isShownNow()) co_return;
    if (!result) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (result->success) StandardSnackbarVariants::success(self, result->message);
    else StandardSnackbarVariants::error(self, result->message);
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleRecalculatePB(QPointer<MacOSPlayerAnalyticsPage> self) {
    if (!self || self->busy_) co_return;
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    StandardSnackbar::show(self, QStringLiteral("Recalculating personal best..."));
    std::optional<PBRecalculationResult> result;
    QString failure;
    try {
        auto run = recalculatePlayerPersonalBest(c, playerId, sessionId);
        result = co_await std::move(run);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    const bool changed = result && (result->sessionsUpdated > 0 || result->playersUpdated > 0);
    if (!self->isShownNow()) co_return;
    if (!result) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (changed) StandardSnackbarVariants::success(self, result->message);
    else StandardSnackbar::show(self, QStringLiteral("No data to recalculate"));
}

QCoro::Task<bool> MacOSPlayerAnalyticsPage::confirmResync(const QWidget* context, QString sourceName, QString playerName) {
    if (!context) co_return false;
    auto* text = KvLabel::wrapping(QStringLiteral("The data of ") + playerName + QStringLiteral(" in this session will be replaced with ") +
                                       sourceName + QStringLiteral(". This cannot be undone."),
                                   KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Resync"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(QStringLiteral("Replace ") + playerName + QStringLiteral("'s data?"), KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("confirmAnalyticsResync"));
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, false); });
    auto shown = dialog->show<bool>(context);
    const std::optional<bool> answer = co_await std::move(shown);
    co_return answer.value_or(false);
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleResync(QPointer<MacOSPlayerAnalyticsPage> self, SessionModel session,
                                                        std::optional<PlayerModel> player) {
    if (!self || self->busy_) co_return;
    const QString name = player ? player->displayName() : QStringLiteral("Player");
    DevicePicker picker = self->picker_;
    auto pick = picker(self.data(), name);
    const std::optional<DevicePickerResult> result = co_await std::move(pick);
    if (!result || !self || !self->isShownNow() || self->busy_) co_return;
    auto ask = confirmResync(self.data(), result->deviceName, name);
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !self || !self->isShownNow() || self->busy_) co_return;
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    const DesktopSyncService::ProgressCallback progress = [](const SyncProgress& p) {
        qCDebug(kvSync).noquote() << QStringLiteral("Progress: ") + toString(p.stage) + QLatin1Char(' ') + QString::number(p.progress);
    };
    std::exception_ptr failure;
    try {
        auto run = runPlayerSync(c, self->syncOptions_, *result, true, progress, playerId, session, sessionId);
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->setBusy(false);
    if (!failure) invalidateSessionRows(c, sessionId);
    if (!self->isShownNow()) co_return;
    if (failure) StandardSnackbarVariants::error(self, QStringLiteral("Resync failed: ") + playerSyncErrorText(exceptionText(failure)));
    else StandardSnackbarVariants::success(self, result->deviceName + QStringLiteral(" resynced for ") + name);
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleSegment(QPointer<MacOSPlayerAnalyticsPage> self, SessionDataModel row) {
    if (!self || self->busy_) co_return;
    if (!row.id) {
        StandardSnackbarVariants::error(self, QStringLiteral("No GPS data available for segmentation"));
        co_return;
    }
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    std::optional<RowPoints> points;
    QString failure;
    bool failed = false;
    try {
        auto load = loadRowPoints(c, row);
        points = co_await std::move(load);
    } catch (const std::exception& e) {
        failed = true;
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    if (!self->isShownNow()) co_return;
    if (failed) {
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to load GPS data: ") + failure);
        co_return;
    }
    if (!points) {
        StandardSnackbarVariants::error(self, QStringLiteral("No GPS data available for segmentation"));
        co_return;
    }
    const SessionModel* session = c->read(sessionContextProvider(sessionId)).valueOrNull();
    ExtraMap extra;
    extra[QStringLiteral("gpsDataPoints")] = points->points;
    extra[QStringLiteral("pointsFromChartCache")] = points->fromChartCache;
    if (session) extra[QStringLiteral("session")] = *session;
    extra[QStringLiteral("playerId")] = playerId;
    if (row.player && row.player->personal_max_speed_ms) extra[QStringLiteral("playerMaxSpeed")] = *row.player->personal_max_speed_ms;
    if (session)
        if (const std::optional<double> weight = SessionRecalculationFlows::playerWeight(*session, playerId))
            extra[QStringLiteral("playerWeight")] = *weight;
    if (session)
        if (std::optional<std::vector<SegmentModel>> segments = SessionRecalculationFlows::segmentsForPlayer(*session, playerId))
            extra[QStringLiteral("existingSegments")] = std::move(*segments);
    extra[QStringLiteral("applyToAll")] = false;
    self->navigation_.pushWith(paths::sessionSnipping(sessionId, *row.id), std::move(extra));
}

QStringList MacOSPlayerAnalyticsPage::tabBodyTitles() const {
    QStringList out;
    if (!bodyScope_) return out;
    for (QWidget* w : bodyScope_->findChildren<QWidget*>()) {
        if (w->isHidden()) continue;
        if (auto* s = qobject_cast<MacOSAnalyticsSection*>(w)) out << s->title();
        else if (auto* c = qobject_cast<AnalyticsCardShell*>(w)) out << c->title();
    }
    return out;
}

void MacOSPlayerAnalyticsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

void MacOSPlayerAnalyticsPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (!e->isAutoRepeat()) navigation_.backOr(paths::sessionDetails(sessionId_));
        return;
    }
    KvWidget::keyPressEvent(e);
}

void MacOSPlayerAnalyticsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

} // namespace kv
