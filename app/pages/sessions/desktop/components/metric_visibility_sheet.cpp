/*
 * Lets the user pick the metric columns and views of one session, and switch the analytics
 * density. Handlers write the new choice to a provider; listeners on the providers then set the
 * controls from the state they read back, through follow() in the sheet and a rebuild of the
 * buttons in the toggle. Changes made elsewhere and choices put back after a failed store
 * therefore show up by the same path. showMetricVisibilitySheet builds the sheet, picks dialog or
 * bottom sheet by the window and waits for it to close.
 */
#include "app/pages/sessions/desktop/components/metric_visibility_sheet.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_switch.h"
#include "app/components/kv_tile_button.h"
#include "app/components/metrics_visibility_list.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/adaptive_window.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/metric_selection.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// What the list shows as on: the coach's choice where there is one (keys of other sports
// included), else the profile's columns the table shows.
MetricKeySet metricVisibilityListedKeys(ProviderContainer& c, const QString& sessionId) {
    // Either an explicit choice for this session or a general user preference counts as chosen.
    // With neither, the keys come from what the table shows, so the list and the table agree
    // before the first click.
    const bool chosen = c.notifier(sessionMetricSelectionProvider(sessionId)).hasExplicitSelection() ||
                        c.notifier(visibleMetricsProvider).hasUserPreference();
    return chosen ? c.read(sessionMetricSelectionProvider(sessionId)) : c.read(sessionShownMetricKeysProvider(sessionId));
}

constexpr char32_t kVisibilityTune = 0xe429, kVisibilityEventNote = 0xe616, kVisibilityMap = 0xe55b;

TextStyle densitySegmentStyle() { return KvTheme::sansStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.5}); }

// One of the density segments: its label, filled in the accent when chosen.
KvTileButton* densitySegment(const QString& label, bool selected, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("densitySegment"));
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setSelected(selected);
    // The label is captured by value because the button keeps this function after densitySegment
    // has returned. The width is the text rounded up plus 10 on each side.
    b->setSizeHint([label](const KvTileButton& b) {
        const QSizeF t = KvText::measure(densitySegmentStyle(), label, KvText::kUnbounded, {.textScale = b.textScale()});
        return QSize(int(std::ceil(t.width())) + 20, 28);
    });
    b->setPainter([label](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // An unselected segment paints no background of its own, so its ink is matched to the
        // surface the toggle paints beneath it.
        QColor ink = t.readable(t.inkMuted, t.surface);
        if (b.isSelected()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(QRectF(b.rect()).adjusted(2, 2, -2, -2), 6, 6);
            ink = t.onFill(t.accent);
        }
        if (b.hasFocus()) {
            p.setPen(QPen(t.ink, 1));
            p.setBrush(Qt::NoBrush);
            // A 1 wide line centred 1.5 in covers 1 to 2, so the focus ring lies just outside the
            // accent fill, which starts at 2.
            p.drawRoundedRect(QRectF(b.rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        }
        KvText::draw(p, QRectF(b.rect()), densitySegmentStyle().copyWith({.color = ink}), label, {.alignment = Qt::AlignCenter, .textScale = b.textScale()});
    });
    return b;
}

} // namespace

const std::vector<MetricVisibilitySheet::ViewEntry>& MetricVisibilitySheet::viewEntries() {
    // The order here is the order of the rows. Each key is also what the visibility provider is
    // asked for and what viewSwitch() looks up, so changing one detaches the choices already
    // stored under it.
    static const std::vector<ViewEntry> entries = {
        {QStringLiteral("eventTimeline"), QStringLiteral("Event Timeline"), kVisibilityEventNote},
        {QStringLiteral("gpsMap"), QStringLiteral("GPS Map"), kVisibilityMap},
        {QStringLiteral("heatmap"), QStringLiteral("Heatmap"), MaterialIcons::gridOn},
    };
    return entries;
}

MetricVisibilitySheet::MetricVisibilitySheet(ProviderContainer& container, QString sessionId, QString userId, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), userId_(std::move(userId)) {
    setObjectName(QStringLiteral("metricVisibilitySheet"));
    // The sheet itself can hold focus, so keyPressEvent gets Escape even when no control inside is
    // focused.
    setFocusPolicy(Qt::StrongFocus);
    KvFormBuilder column(this);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 12, 12);
    header->setSpacing(10);
    header->addWidget(new KvIconView(KvIcon::material(kVisibilityTune), 20, KvColor::accent, this));
    header->addWidget(new KvLabel(QStringLiteral("METRICS"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 800, .letterSpacing = 1}),
                                  KvColor::ink, this),
                      1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, this);
    close->setObjectName(QStringLiteral("closeMetricVisibility"));
    connect(close, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    header->addWidget(close);
    column.add(header);
    column.add(new KvDivider(this));

    // Created without a parent; it is handed to the scroll area once its rows are in place.
    auto* body = new QWidget;
    KvFormBuilder v(body, QMargins(20, 16, 20, 20), 12);
    v.add(KvLabel::wrapping(QStringLiteral("Choose which metric columns this session shows. Reset follows your Profile defaults."),
                                   AppTypography::small(this), KvColor::inkMuted, body));
    // The list starts with no visible keys; follow() fills them in at the end of the constructor.
    list_ = new MetricsVisibilityList(catalogGroupsForPreferredSports({}), {}, true, body);
    list_->setObjectName(QStringLiteral("metricsVisibilityList"));
    ProviderContainer* c = &container_;
    const QString id = sessionId_;
    connect(list_, &MetricsVisibilityList::toggled, this, [c, id](const QString& key) {
        // The set is read afresh at each click and stored whole, not as a single difference. With
        // columns A, B and C shown and no choice made yet, switching B off stores A and C as the
        // session's explicit choice.
        MetricKeySet next = metricVisibilityListedKeys(*c, id);
        if (next.contains(key)) next.remove(key);
        else next.add(key);
        c->notifier(sessionMetricSelectionProvider(id)).selectAll(next);
    });
    connect(list_, &MetricsVisibilityList::selectAllRequested, this, [c, id] {
        c->notifier(sessionMetricSelectionProvider(id)).selectAll(allMetricKeys());
    });
    connect(list_, &MetricsVisibilityList::deselectAllRequested, this, [c, id] { c->notifier(sessionMetricSelectionProvider(id)).selectNone(); });
    connect(list_, &MetricsVisibilityList::resetRequested, this, [c, id] { c->notifier(sessionMetricSelectionProvider(id)).resetToDefault(); });
    v.add(list_);
    v.gap(8);
    v.add(new KvLabel(QStringLiteral("VIEWS"), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1}), KvColor::ink, body));
    v.add(new KvDivider(body));
    v.add(KvLabel::wrapping(QStringLiteral("Maps and timelines are views, not metric columns."), AppTypography::small(this),
                                   KvColor::inkMuted, body));
    // Views are kept per session and user, while the column choice above is keyed by the session
    // alone.
    const std::pair<QString, QString> visibilityKey{sessionId_, userId_};
    for (const ViewEntry& e : viewEntries()) {
        auto* sw = new KvSwitch(true, body);
        sw->setObjectName(QStringLiteral("view-") + e.key);
        sw->setAccessibleName(e.title);
        // The switch does not flip itself on a click. It reports the request, and follow() sets it
        // once the provider has changed, so it cannot drift from the held state.
        sw->setFollowsClicks(false);
        connect(sw, &KvSwitch::flipRequested, this, [c, visibilityKey, key = e.key](bool) {
            // toggleMetric is a coroutine and a signal handler cannot await it, so it is spawned
            // under a name. The requested position is ignored because the holder flips its own
            // value.
            spawn(c->notifier(sessionMetricVisibilityProvider(visibilityKey)).toggleMetric(key), "MetricVisibilitySheet.toggleView");
        });
        switches_.insert(e.key, sw);
        v.row(12, [&](KvFormBuilder& row) {
            row.add(new KvIconView(KvIcon::material(e.icon), 20, KvColor::inkMuted, body))
                .add(new KvLabel(e.title, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink, body), 1)
                .add(sw);
        });
    }
    v.stretch(1);
    column.add(new KvScrollArea(body, Qt::Vertical, this), 1);

    watches_.push_back(container_.listen(sessionMetricSelectionProvider(sessionId_), [this](const MetricKeySet&) { follow(); }));
    // Needed beside the selection: until a choice exists the list mirrors the table's columns,
    // which can change without the selection changing.
    watches_.push_back(container_.listen(sessionShownMetricKeysProvider(sessionId_), [this](const MetricKeySet&) { follow(); }));
    watches_.push_back(container_.listen(sessionMetricVisibilityProvider(visibilityKey), [this](const MetricCardVisibility&) { follow(); }));
    // The number itself is unused; its change is the signal that a store failed. This listener
    // just tells the user, and the list returns to the earlier columns through the selection
    // listener.
    watches_.push_back(container_.listen(sessionMetricSelectionFailuresProvider(sessionId_), [this](const int&) {
        StandardSnackbarVariants::error(this, QStringLiteral("Could not save the session's metric columns; the previous choice is back."));
    }));
    // The listeners report later changes, so the first state has to be read here.
    follow();
}

MetricVisibilitySheet::~MetricVisibilitySheet() = default;

void MetricVisibilitySheet::follow() {
    const MetricKeySet chosen = metricVisibilityListedKeys(container_, sessionId_);
    list_->setVisibleKeys(QSet<QString>(chosen.keys().begin(), chosen.keys().end()));
    const MetricCardVisibility& views = container_.read(sessionMetricVisibilityProvider({sessionId_, userId_}));
    for (auto it = switches_.begin(); it != switches_.end(); ++it) {
        const auto v = views.find(it.key());
        // A view with no stored entry counts as on. With just heatmap stored as false, the heatmap
        // switch is off and the other two are on.
        it.value()->setChecked(v == views.end() || v->second);
    }
}

void MetricVisibilitySheet::paintBody(QPainter& p, const KvTokens& t) {
    p.setPen(QPen(t.lineStrong, 1));
    // Half a pixel in, so that the 1 wide outline falls on whole pixels and is not clipped at the
    // edge.
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void MetricVisibilitySheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        closeRouteOf(this);
        return;
    }
    KvWidget::keyPressEvent(e);
}

bool metricVisibilityOpensAsDialog(const QWidget* context) { return ResponsiveHelper::isDesktop(context) || isTabletWindow(context); }

QCoro::Task<void> showMetricVisibilitySheet(const QWidget* context, QString sessionId, QString userId) {
    ProviderContainer* container = ProviderContainer::of(context);
    // Without a container there is no state to show, so the task completes at once and nothing
    // opens.
    if (!container) co_return;
    // The strings are taken by value, so the coroutine owns them and can move them into the sheet.
    // The sheet has no parent yet; it is passed to the route below.
    auto* sheet = new MetricVisibilitySheet(*container, std::move(sessionId), std::move(userId));
    RouteStyle s;
    if (metricVisibilityOpensAsDialog(context)) {
        s.kind = RouteStyle::Kind::dialog;
        s.insets = QMargins(24, 24, 24, 24);
        s.maxWidth = 520;
        s.maxHeight = 720;
    } else {
        s.kind = RouteStyle::Kind::sheet;
        // Equal minimum and maximum factors pin the bottom sheet to one height, whatever its
        // content needs.
        s.minHeightFactor = 0.85;
        s.maxHeightFactor = 0.85;
        s.dragDismissible = true;
        s.enterMs = 250;
    }
    auto* route = new OverlayRoute(sheet, s);
    // Gives the sheet the keyboard focus, so Escape closes it without a click inside first.
    sheet->setFocus();
    // The route's result is dropped, since each change has already gone to its provider by the
    // time the sheet closes.
    co_await showRoute<bool>(context, route);
}

// ---- density toggle ---------------------------------------------------------------------------

AnalyticsDensityToggle::AnalyticsDensityToggle(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("analytics-density-toggle"));
    setAccessibleName(QStringLiteral("Analytics density"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // Replaces both buttons instead of updating them. It is copied into the listener below, so it
    // captures the layout pointer by value and no locals of the constructor by reference.
    const auto rebuild = [this, row] {
        for (KvButtonBase* s : segments_) {
            // Hidden at once so the layout skips the old button, but deleted later, because this
            // can run while that button's own tapped signal is still being delivered.
            s->hide();
            s->deleteLater();
        }
        segments_.clear();
        const AnalyticsDensity current = container_.read(playerAnalyticsUIProvider).density;
        static const std::pair<const char*, AnalyticsDensity> table[] = {{"BASIC", AnalyticsDensity::basic},
                                                                          {"ADVANCED", AnalyticsDensity::advanced}};
        for (const auto& [label, value] : table) {
            auto* seg = densitySegment(QString::fromLatin1(label), value == current, this);
            ProviderContainer* c = &container_;
            const AnalyticsDensity chosen = value;
            // The handler captures the container and the value, not the button, which the
            // resulting change replaces.
            connect(seg, &KvButtonBase::tapped, this, [c, chosen] {
                spawn(c->notifier(playerAnalyticsUIProvider).setDensity(chosen), "AnalyticsDensityToggle.setDensity");
            });
            row->addWidget(seg);
            segments_ << seg;
        }
    };
    rebuild();
    watch_ = container_.listen(playerAnalyticsUIProvider, [this, rebuild](const AnalyticsUIState&) {
        // Focus must be noted before the rebuild, which hides the focused button and so takes its
        // focus away. If the second segment had it, the new second segment gets it back; if
        // neither had it, focus elsewhere is left alone.
        const bool focused = std::any_of(segments_.begin(), segments_.end(), [](KvButtonBase* b) { return b->hasFocus(); });
        int focusedIndex = 0;
        for (int i = 0; i < segments_.size(); ++i)
            if (segments_[i]->hasFocus()) focusedIndex = i;
        rebuild();
        if (focused) segments_[focusedIndex]->setFocus();
    });
}

AnalyticsDensityToggle::~AnalyticsDensityToggle() = default;

QSize AnalyticsDensityToggle::sizeHint() const {
    // Starts at 4 for the 2 wide margins left and right; the height of 32 is likewise a 28 high
    // segment plus 4.
    int w = 4;
    for (KvButtonBase* s : segments_) w += s->sizeHint().width();
    return QSize(w, 32);
}

void AnalyticsDensityToggle::paintBody(QPainter& p, const KvTokens& t) {
    p.setPen(QPen(t.lineStrong, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace kv
