/*
 * Builds a map card whose body is replaced as a whole whenever the GPS points or the state of the
 * cache build change. The rebuild step reads both providers, picks one of several states by a
 * fixed order of checks, and in the last of them filters the points and hands them to a track or
 * heat map. The load button starts a coroutine that does not touch the card's body itself; its
 * effect comes back through the watched providers. The full-screen views are static and filter the
 * complete point list again, so they depend on what they are passed and not on the card living on.
 */
#include "app/pages/sessions/desktop/components/macos_analytics_map_cards.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/maps/web_position_heatmap.h"
#include "app/pages/sessions/desktop/components/session_page_button.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

constexpr quint32 kMapRed = 0xFFFF4A3D;

// The inner division drops the microseconds below a millisecond before the change to seconds:
// 1234567 becomes 1234, then 1.234.
double mapPointSeconds(const GPSDataPoint& p) { return double(p.timestampUs() / 1000) / 1000.0; }

TextStyle mapCardText(double size = 11, int weight = 700) { return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 1.2}); }

KvLabel* mapCardLabel(const QString& text, KvColor color, double size = 11) {
    auto* l = KvLabel::wrapping(text, mapCardText(size), color);
    l->setObjectName(QStringLiteral("cardText"));
    l->setReadableOn(KvColor::surface);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The cache build's ring: the progress once above 0, else spinning.
class MapProgressRing : public KvWidget {
public:
    // The progress is fixed for the ring's life; a new value arrives as a new ring from the card's
    // next rebuild. At 0 or below a child spinner of the same 48 pixels does the drawing, and
    // paintEvent leaves the surface to it.
    explicit MapProgressRing(double progress) : progress_(progress) {
        setFixedSize(48, 48);
        if (progress_ <= 0) {
            auto* spinner = new KvSpinner(48, 3, this);
            spinner->setColor(argb(kMapRed));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (progress_ <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is 3 wide and reaches 1.5 to each side of the path, so an inset of 2 keeps the
        // stroke from being cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(tokens().line, 3));
        p.drawEllipse(r);
        p.setPen(QPen(argb(kMapRed), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, anticlockwise when
        // positive. So 90 * 16 starts at the top and the minus sign runs clockwise: a progress of
        // 0.25 spans -1440, a quarter turn. The cap at 1 stops the arc from going round more than
        // once.
        p.drawArc(r, 90 * 16, -int(std::min(progress_, 1.0) * 360 * 16));
    }

private:
    double progress_;
};

// The map's full-screen control: a white icon on a dark rounded box.
KvButton* mapFullscreenButton() {
    auto* b = new KvButton({.normal = {QColor(0, 0, 0, 138), {}, QColor(Qt::white)}, .radius = 8, .iconSize = 20}, QString(),
                           KvIcon::material(0xe5d0));
    b->setObjectName(QStringLiteral("mapFullscreen"));
    b->setAccessibleName(QStringLiteral("Full screen"));
    b->setToolTip(QStringLiteral("Full screen"));
    b->setFixedSize(32, 32);
    return b;
}

// The map fills the body; the button sits 8 in from the bottom right, the one corner where neither
// map has its zoom buttons, legend or point count.
class MapBody : public QWidget {
public:
    // Both widgets become children, so Qt deletes them with this body. The raise keeps the button
    // above the map, which covers the whole area and would otherwise be able to hide it.
    MapBody(QWidget* map, QWidget* button) : map_(map), button_(button) {
        map_->setParent(this);
        button_->setParent(this);
        button_->raise();
    }

protected:
    // There is no layout here, because the two children overlap; their places are set by hand on
    // each resize. In a 400 by 300 body the 32-pixel button lands at 360, 260.
    void resizeEvent(QResizeEvent*) override {
        map_->setGeometry(rect());
        button_->move(width() - button_->width() - 8, height() - button_->height() - 8);
    }

private:
    QWidget* map_;
    QWidget* button_;
};

// Stacks the widgets in the middle of a new box by means of equal stretches above and below;
// adding them to the layout makes them the box's children.
QWidget* mapCentred(std::initializer_list<QWidget*> items) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mapState"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 0, 16, 0);
    v->setSpacing(10);
    v->addStretch(1);
    for (QWidget* w : items) v->addWidget(w, 0, Qt::AlignHCenter);
    // This stretch has to stay the last item: rebuild() finds the place for its load button by
    // counting back from it.
    v->addStretch(1);
    return box;
}

// A 40-pixel map glyph in the subtle ink.
class MapGlyph : public KvWidget {
public:
    MapGlyph() { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        paintKvIcon(p, QRectF(rect()), KvIcon::material(0xe55b), 40, t.readable(t.inkSubtle, t.surface, 3.0));
    }
};

// The close control of the full-screen map: a white icon.
KvButton* fullscreenCloseButton() {
    auto* b = new KvButton({.normal = {{}, {}, QColor(Qt::white)}, .focusColor = KvTone(QColor(Qt::white)), .iconSize = 24}, QString(),
                           KvIcon::material(0xe5cd));
    b->setObjectName(QStringLiteral("fullscreenClose"));
    b->setAccessibleName(QStringLiteral("Close"));
    b->setFixedSize(36, 36);
    return b;
}

// The black full-screen heat map: its title bar with the close button over the map.
class FullscreenHeatmapView : public KvWidget {
public:
    FullscreenHeatmapView(const QString& title, QWidget* map) {
        setObjectName(QStringLiteral("fullscreenHeatmap"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("fullscreenHeatmapBar"));
        bar->setFixedHeight(48);
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(8, 0, 16, 0);
        h->setSpacing(8);
        auto* close = fullscreenCloseButton();
        // The route is looked up from the view at the time of the tap, so the view needs no
        // pointer to the route it is shown in, which is created only after it.
        connect(close, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
        h->addWidget(close);
        auto* label = new KvLabel(title, KvTheme::monoStyle({.fontSize = 14, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink);
        // The view paints itself black whatever the theme, so the title takes a fixed white in
        // place of a theme ink.
        label->setFixedColor(Qt::white);
        label->setEllipsis(true);
        // With the width hint ignored, a long player name is shortened to the space left beside
        // the button and does not push the view wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(label, 1);
        v->addWidget(bar);
        v->addWidget(map, 1);
    }
    // As large as the window allows.
    QSize sizeHint() const override { return {8000, 8000}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
};

// Back on the full-screen track page closes that page (its app bar's back button asks the
// navigator of its nearest ancestor); going elsewhere is the window's navigator's business.
class FullscreenRouteNavigator final : public KvNavigator {
public:
    explicit FullscreenRouteNavigator(QWidget* page) : page_(page) {}
    void go(const QString& location) override {
        // The search starts at the page's parent because this navigator is registered on the page
        // itself; starting at the page would find it again and the call would never end. Without a
        // page or an outer navigator the request is dropped.
        if (KvNavigator* outer = page_ ? navigatorFor(page_->parentWidget()) : nullptr) outer->go(location);
    }
    void push(const QString& location) override {
        if (KvNavigator* outer = page_ ? navigatorFor(page_->parentWidget()) : nullptr) outer->push(location);
    }
    // There is something to go back from as long as the page is shown, namely the page itself, so
    // this does not ask the outer navigator.
    bool canPop() const override { return true; }
    void pop() override {
        if (page_) closeRouteOf(page_);
    }

private:
    // Becomes null by itself when the page is destroyed, which is why each use tests it first.
    QPointer<QWidget> page_;
};

// The plain full-screen page of the track: the track map under its own app bar, whose back closes
// the page; Escape closes it too.
class FullscreenTrackPage : public KvWidget {
public:
    FullscreenTrackPage(const QString& title, QWidget* map) : navigator_(this) {
        setObjectName(QStringLiteral("fullscreenTrack"));
        // Registered before the app bar is created, so that a lookup from the bar finds this
        // navigator and not the window's, whose back would leave the page underneath.
        KvNavigator::registerFor(this, &navigator_);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* titleLabel = new KvLabel(title, KvTheme::of(this).textTheme.titleLarge, KvColor::ink, this);
        v->addWidget(new AdaptiveAppBar({.title = titleLabel}, this));
        auto* margin = new QWidget(this);
        auto* inner = new QVBoxLayout(margin);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->addWidget(map);
        v->addWidget(margin, 1);
    }
    // Runs before navigator_ is destroyed, so the registration never points at a dead object. The
    // child widgets go later still, in the base class's destructor.
    ~FullscreenTrackPage() override { KvNavigator::unregister(this); }
    QSize sizeHint() const override { return {8000, 8000}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
    }

private:
    FullscreenRouteNavigator navigator_;
};

} // namespace

// The card and both full-screen views filter through this one function, so a point's time is read
// the same way in each of them.
std::vector<GPSDataPoint> analyticsPointsInSegments(const std::vector<GPSDataPoint>& points, const std::vector<SegmentModel>& segments) {
    return filterPointsBySegments(points, segments, &mapPointSeconds);
}

// Rounds down, so 100% appears only when the progress has reached 1: 0.999 gives 99%.
QString analyticsMapProgressText(double progress) { return QString::number(int64_t(std::floor(progress * 100))) + QLatin1Char('%'); }

MacOSAnalyticsMapCard::MacOSAnalyticsMapCard(ProviderContainer& container, Kind kind, SessionDataModel fullRow, std::vector<SegmentModel> segments,
                                             QString playerName, std::optional<MetricThresholds> thresholds, QWidget* parent)
    : AnalyticsWatchingCard(kind == Kind::track ? QStringLiteral("MOVEMENT TRACK") : QStringLiteral("POSITION HEATMAP"), parent),
      container_(container), kind_(kind), row_(std::move(fullRow)), segments_(std::move(segments)), playerName_(std::move(playerName)),
      thresholds_(std::move(thresholds)) {
    setObjectName(kind_ == Kind::track ? QStringLiteral("trackCard") : QStringLiteral("heatmapCard"));
    // One height for every state, so the page around the card does not jump as the body goes from
    // spinner to message to map.
    setFixedHeight(360);
    // Both providers are keyed by the row's id. Without one there is nothing to watch, and the
    // card stays in the "no-session" state that the rebuild below gives it.
    if (row_.id) {
        watches_.push_back(container_.listen(gpsTrackPointsProvider(*row_.id), [this](const AsyncValue<std::vector<GPSDataPoint>>&) { rebuild(); }));
        watches_.push_back(container_.listen(gpsCacheRefreshProvider(*row_.id), [this](const GpsCacheRefreshState&) { rebuild(); }));
    }
    rebuild();
}

// Chooses the state by the first check that holds: no id, refreshing, error, loading, empty,
// nothing left after the filter, data. Each branch names the state and sets a complete new body,
// so the order of the checks decides what is shown when several apply.
void MacOSAnalyticsMapCard::rebuild() {
    // These point into the body about to be replaced. Clearing them first means the accessors
    // return null, or no points, in the states that have no button or map.
    loadButton_ = nullptr;
    fullscreenButton_ = nullptr;
    shown_.clear();
    const bool track = kind_ == Kind::track;
    if (!row_.id) {
        state_ = QStringLiteral("no-session");
        return setBody(mapCentred({mapCardLabel(QStringLiteral("NO SESSION DATA"), KvColor::inkSubtle)}));
    }
    const GpsCacheRefreshState& refresh = container_.read(gpsCacheRefreshProvider(*row_.id));
    // Tested before the points, since during a cache build these may still be the empty list that
    // led to the load; testing them first would hide the progress.
    if (refresh.isRefreshing) {
        state_ = QStringLiteral("refreshing");
        return setBody(mapCentred({new MapProgressRing(refresh.progress), mapCardLabel(QStringLiteral("LOADING GPS DATA..."), KvColor::inkMuted),
                                   mapCardLabel(analyticsMapProgressText(refresh.progress), KvColor::ink, 13)}));
    }
    const AsyncValue<std::vector<GPSDataPoint>>& points = container_.read(gpsTrackPointsProvider(*row_.id));
    // Tested before the value, so an error wins even if a value is there as well.
    if (points.hasError()) {
        state_ = QStringLiteral("error");
        return setBody(mapCentred({mapCardLabel(track ? QStringLiteral("ERROR LOADING MAP") : QStringLiteral("ERROR LOADING HEATMAP"), KvColor::red)}));
    }
    if (!points.valueOrNull()) {
        state_ = QStringLiteral("loading");
        return setBody(mapCentred({new KvSpinner(28, 2.5)}));
    }
    const std::vector<GPSDataPoint>& all = *points.valueOrNull();
    if (all.empty()) {
        state_ = QStringLiteral("empty");
        // Only a row with a non-empty recording address has something to build the cache from;
        // otherwise the message says so and no button is made.
        const bool stored = row_.raw_data_url && !row_.raw_data_url->isEmpty();
        QWidget* button = nullptr;
        if (stored) {
            auto* b = sessionPageButton(QStringLiteral("LOAD GPS DATA"), true, argb(kMapRed));
            b->setObjectName(QStringLiteral("loadGpsData"));
            connect(b, &KvButtonBase::tapped, this, [this] { spawn(loadGpsData(), "MacOSAnalyticsMapCard.loadGpsData"); });
            loadButton_ = b;
            button = b;
        }
        auto* box = mapCentred({new MapGlyph, mapCardLabel(track ? QStringLiteral("NO GPS TRACK DATA") : QStringLiteral("NO HEATMAP DATA"), KvColor::ink, 13),
                                mapCardLabel(stored ? QStringLiteral("GPS DATA AVAILABLE BUT NOT CACHED") : QStringLiteral("NO GPS DATA AVAILABLE"),
                                             KvColor::inkMuted)});
        // The box holds stretch, glyph, two labels, stretch: 5 items. Inserting at index 4 puts
        // the button under the labels and before the closing stretch, so the group stays centred.
        if (button) static_cast<QVBoxLayout*>(box->layout())->insertWidget(box->layout()->count() - 1, button, 0, Qt::AlignHCenter);
        return setBody(box);
    }
    // The unfiltered list is kept for the full-screen views, which apply the segments themselves;
    // sharing it as const spares them a copy of their own at the tap.
    all_ = std::make_shared<const std::vector<GPSDataPoint>>(all);
    shown_ = analyticsPointsInSegments(all, segments_);
    // The heat map cannot place a point without both coordinates. Dropping these before the
    // emptiness check means that a list made up of such points ends in the message and not in a
    // blank map. The track's list goes to its map unreduced.
    if (!track) {
        std::erase_if(shown_, [](const GPSDataPoint& p) { return !p.latitude() || !p.longitude(); });
    }
    if (shown_.empty()) {
        state_ = QStringLiteral("no-points-in-segments");
        return setBody(mapCentred({mapCardLabel(track ? QStringLiteral("NO GPS DATA IN SEGMENTS") : QStringLiteral("NO HEATMAP DATA IN SEGMENTS"),
                                                KvColor::inkSubtle)}));
    }
    state_ = QStringLiteral("data");
    // The map gets its own shared copy, while shown_ stays with the card for shownPoints().
    auto shownList = std::make_shared<const std::vector<GPSDataPoint>>(shown_);
    QWidget* map = track ? static_cast<QWidget*>(new AdaptiveGPSTrackMap(GpsTrackMapInputs{.points = shownList, .thresholds = thresholds_}))
                         : static_cast<QWidget*>(new AdaptivePositionHeatmap(PositionHeatmapInputs{.points = shownList, .interactive = false}));
    auto* button = mapFullscreenButton();
    fullscreenButton_ = button;
    // The members are read at the tap, not when the button is made, so the view opens with the
    // points the card holds at that moment.
    connect(button, &KvButtonBase::tapped, this, [this, track] {
        if (track) openFullscreenTrack(this, all_, playerName_, segments_, thresholds_);
        else openFullscreenHeatmap(this, all_, playerName_, segments_);
    });
    auto* body = new MapBody(map, button);
    // The body has no layout to derive a size from, so it must ask for all the space the card can
    // give.
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setBody(body);
}

// Everything the refresh needs is copied into locals before the wait. They live in the coroutine's
// frame, so they stay valid if the card is destroyed meanwhile, and no member is read after the
// wait.
QCoro::Task<void> MacOSAnalyticsMapCard::loadGpsData() {
    const std::shared_ptr<bool> alive = alive_;
    ProviderContainer& c = container_;
    // Needs a row with an id; the one caller is the load button, which rebuild() creates only
    // after it has checked that.
    const QString id = *row_.id;
    const QString player = row_.player_id.value_or(QString());
    const std::optional<QString> pod = row_.pod_id;
    const QString raw = row_.raw_data_url.value_or(QString());
    const std::optional<QString> session = row_.session_id;
    // The holder reads the points again whatever the outcome (it outlives the card).
    co_await c.notifier(gpsCacheRefreshProvider(id)).refresh(player, pod, raw, session);
    (void)alive;
}

OverlayRoute* MacOSAnalyticsMapCard::openFullscreenTrack(QWidget* context, GpsPointList points, const QString& playerName,
                                                         std::vector<SegmentModel> segments, std::optional<MetricThresholds> thresholds) {
    // Missing points give an empty map, and an empty segment list means the whole session, with no
    // filter applied.
    std::vector<GPSDataPoint> shown = segments.empty() || !points ? (points ? *points : std::vector<GPSDataPoint>{})
                                                                  : analyticsPointsInSegments(*points, segments);
    auto* map = new AdaptiveGPSTrackMap(
        GpsTrackMapInputs{.points = std::make_shared<const std::vector<GPSDataPoint>>(std::move(shown)), .thresholds = std::move(thresholds)});
    auto* page = new FullscreenTrackPage(playerName + QStringLiteral(" - Movement Track"), map);
    RouteStyle style;
    // The page covers its surroundings with the surface colour and leaves by its back control or
    // Escape, not by a tap beside it.
    style.barrierDismissible = false;
    style.backgroundRole = KvColor::surface;
    style.enterMs = 0;
    auto* route = new OverlayRoute(page, style);
    OverlayHost::of(context)->push(route);
    return route;
}

OverlayRoute* MacOSAnalyticsMapCard::openFullscreenHeatmap(QWidget* context, GpsPointList points, const QString& playerName,
                                                           std::vector<SegmentModel> segments) {
    std::vector<GPSDataPoint> shown = segments.empty() || !points ? (points ? *points : std::vector<GPSDataPoint>{})
                                                                  : analyticsPointsInSegments(*points, segments);
    // Repeated here because the caller passes the complete list, not the card's already reduced
    // one.
    std::erase_if(shown, [](const GPSDataPoint& p) { return !p.latitude() || !p.longitude(); });
    auto* map = new AdaptivePositionHeatmap(PositionHeatmapInputs{.points = std::make_shared<const std::vector<GPSDataPoint>>(std::move(shown))});
    auto* view = new FullscreenHeatmapView(QStringLiteral("POSITION HEATMAP — ") + playerName.toUpper(), map);
    RouteStyle style;
    // The margin of 24 leaves a strip of the barrier visible on each side, and a tap there closes
    // the view; at an alpha of 222 out of 255 the page behind still shows faintly.
    style.insets = QMargins(24, 24, 24, 24);
    style.barrierColor = QColor(0, 0, 0, 222);
    style.barrierDismissible = true;
    style.background = Qt::black;
    auto* route = new OverlayRoute(view, style);
    // Names the route after what activating it does, since the barrier itself carries no text.
    route->setAccessibleName(QStringLiteral("Close heatmap"));
    OverlayHost::of(context)->push(route);
    return route;
}

} // namespace kv
