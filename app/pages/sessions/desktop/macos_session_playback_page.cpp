#include "app/pages/sessions/desktop/macos_session_playback_page.h"

#include "app/config/route_paths.h"
#include "app/components/gps_track_view.h"
#include "app/components/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_primary_button.h"
#include "app/components/kv_secondary_button.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/maps/live_metrics_dashboard.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/playback_action_sheet.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/display_preferences.h"
#include "app/providers/services/export_actions.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kPlaybackFrameMs = 16;

const QColor kPlaybackGrey = argb(0xFF9E9E9E);
const QColor kPlaybackGreen = argb(0xFF4CAF50);
const QColor kPlaybackOrange = argb(0xFFFF9800);
const QColor kPlaybackRed = argb(0xFFF44336);
const QColor kPlaybackBlue = argb(0xFF2196F3);
const QColor kPlaybackCyan = argb(0xFF00BCD4);
const QColor kPlaybackPink = argb(0xFFE91E63);
const QColor kPlaybackPurple = argb(0xFF9C27B0);

KvLabel* playbackText(const QString& text, double size, int weight, KvColor color, bool centred = true) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}), color);
    l->setReadableOn(KvColor::surface);
    if (centred) l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return l;
}

// A large icon of the state panels.
class PlaybackPanelIcon : public KvWidget {
public:
    PlaybackPanelIcon(KvIcon icon, double size, std::optional<QColor> color, double opacity = 1.0)
        : icon_(std::move(icon)), size_(size), color_(color), opacity_(opacity) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        QColor c = color_ ? t.readable(*color_, t.surface, 3.0) : t.accent;
        c.setAlphaF(c.alphaF() * opacity_);
        paintKvIcon(p, QRectF(rect()), icon_, size_, c);
    }

private:
    KvIcon icon_;
    double size_;
    std::optional<QColor> color_;
    double opacity_;
};

// "Metrics" with a chevron (left while the panel is wanted).
class PlaybackMetricsToggle : public KvButtonBase {
public:
    explicit PlaybackMetricsToggle(QWidget* parent) : KvButtonBase(parent) {
        setObjectName(QStringLiteral("playbackMetricsToggle"));
        setAccessibleName(QStringLiteral("Metrics"));
        trackHover(0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setOpen(bool open) {
        open_ = open;
        update();
    }
    QSize sizeHint() const override {
        const double w = KvButtonContent::width(this, style(), QStringLiteral("Metrics"), DesktopIcons::chevronLeft(), 14, 6);
        return QSize(int(std::ceil(w)) + 20, 30);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, hovered() ? t.raised : Qt::transparent, t.lineStrong);
        KvButtonContent::paint(p, QRectF(rect()), style(), QStringLiteral("Metrics"),
                               open_ ? DesktopIcons::chevronLeft() : DesktopIcons::chevronRight(), 14, 6, t.ink, textScale());
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
    }
    void hoverChanged() override { update(); }

private:
    static TextStyle style() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}); }
    bool open_ = true;
};

// The toolbar's strip: the surface with a bottom border.
class PlaybackBar : public KvWidget {
public:
    PlaybackBar() { setObjectName(QStringLiteral("playbackToolbar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
    }
};

} // namespace

// The status badge: white bold text on the status colour at 90 %.
class PlaybackBadge : public KvWidget {
public:
    PlaybackBadge() {
        setObjectName(QStringLiteral("playbackBadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(const MacOSSessionPlaybackPage::Badge& b) {
        if (b.text == badge_.text && b.color == badge_.color) return;
        badge_ = b;
        updateGeometry();
        adjustSize();
        update();
    }
    QString text() const { return badge_.text; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), badge_.text, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 20, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = badge_.color;
        fill.setAlphaF(0.9);
        // White reads on the palette's primaries only when they are deep enough: the darker shade otherwise.
        const KvTokens& t = tokens();
        while (test(fill, t) < 4.8 && fill.lightness() > 40) fill = fill.darker(108);
        KvPaint::box(p, QRectF(rect()), 6, fill);
        TextStyle s = style();
        s.color = Qt::white;
        KvText::draw(p, QRectF(rect()), s, badge_.text, {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
    static double test(const QColor& fill, const KvTokens& t) {
        const QColor bg = t.surface;
        const double a = fill.alphaF();
        const QColor flat = QColor::fromRgbF(float(fill.redF() * a + bg.redF() * (1 - a)), float(fill.greenF() * a + bg.greenF() * (1 - a)),
                                             float(fill.blueF() * a + bg.blueF() * (1 - a)));
        const auto lum = [](const QColor& c) {
            const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
        };
        return (1.05) / (lum(flat) + 0.05);
    }
    static TextStyle style() { return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 0.6}); }
    MacOSSessionPlaybackPage::Badge badge_;
};

// The time box: a clock in the accent colour and "MM:SS / MM:SS" on the surface at 90 %.
class PlaybackTimeBox : public KvWidget {
public:
    PlaybackTimeBox() {
        setObjectName(QStringLiteral("playbackTime"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        updateGeometry();
        adjustSize();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), text_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 44, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        QColor fill = t.surface;
        fill.setAlphaF(0.9);
        KvPaint::box(p, QRectF(rect()), 6, fill);
        paintKvIcon(p, QRectF(10, (height() - 16) / 2.0, 16, 16), DesktopIcons::clock(), 16, t.readable(t.accent, t.surface, 3.0));
        TextStyle s = style();
        s.color = t.ink;
        KvText::draw(p, QRectF(32, 0, width() - 38, height()), s, text_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    static TextStyle style() { return KvTheme::monoStyle({.fontSize = 13, .fontWeight = 600}); }
    QString text_;
};


// The bordered frame of the track with the badge and the time over it.
class PlaybackTrackFrame : public KvWidget {
public:
    PlaybackTrackFrame(QWidget* track, bool fullHeight) : track_(track), fullHeight_(fullHeight) {
        setObjectName(QStringLiteral("playbackTrackFrame"));
        if (track_) track_->setParent(this);
        badge_ = new PlaybackBadge;
        badge_->setParent(this);
        time_ = new PlaybackTimeBox;
        time_->setParent(this);
    }
    QWidget* track() const { return track_; }
    PlaybackBadge* badge() const { return badge_; }
    PlaybackTimeBox* time() const { return time_; }
    void place() {
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        if (track_) {
            if (fullHeight_) track_->setGeometry(inner);
            else track_->setGeometry(inner.left() + 12, inner.top() + 48, inner.width() - 24, track_->height());
        }
        badge_->resize(badge_->sizeHint());
        badge_->move(width() - 12 - badge_->width(), 12);
        badge_->raise();
        time_->resize(time_->sizeHint());
        time_->move(12, height() - 12 - time_->height());
        time_->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
    }

private:
    QWidget* track_;
    bool fullHeight_;
    PlaybackBadge* badge_;
    PlaybackTimeBox* time_;
};

// ---- pure rules ----------------------------------------------------------------------------------

QString MacOSSessionPlaybackPage::fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

int MacOSSessionPlaybackPage::currentIndex(double progress, int n) {
    if (n <= 0) return 0;
    const double at = std::round(progress * double(n)); // halves away from zero
    if (!(at >= 0)) return 0;
    return int(std::min(at, double(n - 1)));
}

MacOSSessionPlaybackPage::Badge MacOSSessionPlaybackPage::badgeFor(SimulationState s) {
    switch (s) {
    case SimulationState::idle: return {QStringLiteral("IDLE"), kPlaybackGrey};
    case SimulationState::loading: return {QStringLiteral("LOADING"), kPlaybackGrey};
    case SimulationState::ready: return {QStringLiteral("READY"), kPlaybackGrey};
    case SimulationState::playing: return {QStringLiteral("LIVE"), kPlaybackGreen};
    case SimulationState::paused: return {QStringLiteral("PAUSED"), kPlaybackOrange};
    case SimulationState::completed: return {QStringLiteral("COMPLETE"), kPlaybackBlue};
    case SimulationState::error: return {QStringLiteral("ERROR"), kPlaybackRed};
    }
    return {QStringLiteral("IDLE"), kPlaybackGrey};
}

std::array<MacOSSessionPlaybackPage::Zone, 4> MacOSSessionPlaybackPage::zonesOf(const LiveMetrics& m) {
    // HMLD (by metabolic power) and HSR (by speed) are not nested: a run at speed with little
    // power counts as HSR but not HMLD, so a difference can go below zero; a zone is never less
    // than nothing.
    const auto zone = [&m](const char* label, double difference, QColor color) {
        const double distance = std::max(0.0, difference);
        const double fraction = m.totalDistance > 0 ? distance / m.totalDistance : 0.0;
        return Zone{QString::fromLatin1(label), distance, fraction, color};
    };
    return {zone("Walking", m.totalDistance - m.hmldDistance, kPlaybackGrey), zone("Active", m.hmldDistance - m.hsrDistance, kPlaybackBlue),
            zone("HSR", m.hsrDistance - m.sprintDistance, kPlaybackCyan), zone("Sprint", m.sprintDistance, kPlaybackPink)};
}

MacOSSessionPlaybackPage::Intensity MacOSSessionPlaybackPage::intensityOf(const LiveMetrics& m) {
    const QString band = m.intensity();
    if (band == QLatin1String("GREEN")) return {QStringLiteral("High Intensity"), QStringLiteral("Match-like activity levels"), kPlaybackGreen};
    if (band == QLatin1String("AMBER")) return {QStringLiteral("Moderate Intensity"), QStringLiteral("Good training load"), kPlaybackOrange};
    return {QStringLiteral("Low Intensity"), QStringLiteral("Light activity / skill work"), kPlaybackRed};
}

// ---- the page ------------------------------------------------------------------------------------

MacOSSessionPlaybackPage::MacOSSessionPlaybackPage(ProviderContainer& container, QString filePath, std::optional<QString> sessionName,
                                                   KvNavigator& navigation, MapWebSurfaceFactory mapFactory, QWidget* parent)
    : KvWidget(parent), container_(container), filePath_(std::move(filePath)), sessionName_(std::move(sessionName)),
      navigation_(navigation), mapFactory_(std::move(mapFactory)) {
    setObjectName(QStringLiteral("MacOSSessionPlaybackPage"));
    setFocusPolicy(Qt::StrongFocus);
    macOS_ = container_.read(useMacOSStylingProvider);
    frame_ = new QTimer(this);
    frame_->setSingleShot(true);
    frame_->setInterval(kPlaybackFrameMs);
    connect(frame_, &QTimer::timeout, this, [this] { applyFrame(); });

    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    buildToolbar();
    bodyRow_ = new QWidget(this);
    bodyRow_->setObjectName(QStringLiteral("playbackBody"));
    auto* row = new QHBoxLayout(bodyRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    root_->addWidget(bodyRow_, 1);
    panel_ = new PlaybackMetricsPanel;
    auto* panelScroll = new KvScrollArea(panel_);
    panelScroll->setObjectName(QStringLiteral("playbackMetricsScroll"));
    panelScroll->setFixedWidth(280);
    panelScroll->setWidgetResizable(true);
    row->addWidget(panelScroll);
    panelScroll->hide();
    dashboard_ = new LiveMetricsDashboard(container_, [this] { close(); }, this);
    root_->addWidget(dashboard_);

    // The subscription keeps the replay holder alive while the page is there.
    watch_ = container_.listen(bLESimulationProvider, [this](const BLESimulationState&) { scheduleFrame(); });
    buildBody(Body::loading);
    // The load starts with the event loop's next turn, so the loading panel is the first thing shown.
    QTimer::singleShot(0, this, [this] { spawn(loadData(QPointer<MacOSSessionPlaybackPage>(this)), "MacOSSessionPlaybackPage.load"); });
}

MacOSSessionPlaybackPage::~MacOSSessionPlaybackPage() {
    // Leaving the page always stops the replay.
    if (!stopped_) container_.notifier(bLESimulationProvider).stop();
    watch_.close();
}

const BLESimulationState& MacOSSessionPlaybackPage::simState() const { return container_.read(bLESimulationProvider); }

QString MacOSSessionPlaybackPage::title() const { return sessionName_.value_or(QStringLiteral("Session Playback")); }

void MacOSSessionPlaybackPage::buildToolbar() {
    auto* bar = new PlaybackBar;
    toolbar_ = bar;
    bar->setFixedHeight(macOS_ ? 52 : 48);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 0, 16, 1);
    h->setSpacing(10);
    auto* close = new KvIconButton(DesktopIcons::close(macOS_), QStringLiteral("Close"), 20, KvColor::ink, bar);
    close->setObjectName(QStringLiteral("pageBack"));
    connect(close, &KvButtonBase::tapped, this, [this] { this->close(); });
    close_ = close;
    h->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->setContentsMargins(0, 0, 0, 0);
    titleLabel_ = new KvLabel(title(), KvTheme::sansStyle({.fontSize = macOS_ ? 14.0 : 15.0, .fontWeight = 700}), KvColor::ink, bar);
    titleLabel_->setObjectName(QStringLiteral("playbackTitle"));
    titleLabel_->setReadableOn(KvColor::surface);
    titleLabel_->setEllipsis(true);
    titleLabel_->setMinimumWidth(60);
    titles->addStretch(1);
    titles->addWidget(titleLabel_);
    caption_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, bar);
    caption_->setObjectName(QStringLiteral("playbackCaption"));
    caption_->setReadableOn(KvColor::surface);
    caption_->hide();
    titles->addWidget(caption_);
    titles->addStretch(1);
    h->addLayout(titles, 1);
    toolbarRow_ = h;
    rebuildViewSwitch();
    auto* metrics = new PlaybackMetricsToggle(bar);
    connect(metrics, &KvButtonBase::tapped, this, [this] { toggleMetricsPanel(); });
    metricsButton_ = metrics;
    h->addWidget(metrics, 0, Qt::AlignVCenter);
    auto* exportButton = new KvIconButton(DesktopIcons::export_(macOS_), QStringLiteral("Export"), 20, KvColor::ink, bar);
    exportButton->setObjectName(QStringLiteral("playbackExport"));
    connect(exportButton, &KvButtonBase::tapped, this, [this] { spawn(showExportOptions(QPointer<MacOSSessionPlaybackPage>(this)), "Playback.export"); });
    exportButton->setActive(false);
    export_ = exportButton;
    h->addWidget(exportButton, 0, Qt::AlignVCenter);
    auto* help = new KvIconButton(DesktopIcons::helpCircle(macOS_), QStringLiteral("Help"), 20, KvColor::ink, bar);
    help->setObjectName(QStringLiteral("playbackHelp"));
    connect(help, &KvButtonBase::tapped, this, [this] { showHelp(); });
    help_ = help;
    h->addWidget(help, 0, Qt::AlignVCenter);
    root_->addWidget(bar);
}

QCoro::Task<void> MacOSSessionPlaybackPage::loadData(QPointer<MacOSSessionPlaybackPage> self) {
    if (!self) co_return;
    self->loading_ = true;
    self->error_.reset();
    self->flushFrame();
    ProviderContainer* c = &self->container_;
    const QString path = self->filePath_;
    std::optional<QString> thrown;
    try {
        auto load = c->notifier(bLESimulationProvider).loadFromFile(path);
        co_await std::move(load);
    } catch (const std::exception& e) {
        thrown = exceptionText(e);
    }
    if (!self) co_return;
    const BLESimulationState& s = c->read(bLESimulationProvider);
    if (thrown) self->error_ = thrown;
    else if (s.status == SimulationState::error) self->error_ = s.errorMessage.value_or(QString());
    self->loading_ = false;
    self->points_ = c->notifier(bLESimulationProvider).allDataPoints();
    self->flushFrame();
}

void MacOSSessionPlaybackPage::close() {
    container_.notifier(bLESimulationProvider).stop();
    navigation_.backOr(paths::sessions());
}

void MacOSSessionPlaybackPage::rebuildViewSwitch() {
    int at = -1;
    if (viewSwitch_) {
        at = toolbarRow_->indexOf(viewSwitch_);
        viewSwitch_->hide();
        viewSwitch_->deleteLater();
    }
    viewSwitch_ = new AnalyticsSegmentGroup({{QStringLiteral("map"), QStringLiteral("Map")}, {QStringLiteral("2d"), QStringLiteral("2D")}},
                                            mapView_ ? QStringLiteral("map") : QStringLiteral("2d"),
                                            [this](const QString& v) {
                                                const bool map = v == QLatin1String("map");
                                                QTimer::singleShot(0, this, [this, map] { setMapView(map); });
                                            },
                                            toolbar_);
    viewSwitch_->setObjectName(QStringLiteral("playbackViewSwitch"));
    if (at >= 0) toolbarRow_->insertWidget(at, viewSwitch_, 0, Qt::AlignVCenter);
    else toolbarRow_->addWidget(viewSwitch_, 0, Qt::AlignVCenter);
    if (toolbar_->isVisible()) viewSwitch_->show();
}

void MacOSSessionPlaybackPage::setMapView(bool map) {
    if (map == mapView_) return;
    mapView_ = map;
    rebuildViewSwitch();
    if (body_ == Body::track) buildBody(Body::track);
    flushFrame();
}

void MacOSSessionPlaybackPage::toggleMetricsPanel() {
    metricsPanel_ = !metricsPanel_;
    static_cast<PlaybackMetricsToggle*>(metricsButton_)->setOpen(metricsPanel_);
    flushFrame();
}

void MacOSSessionPlaybackPage::scheduleFrame() {
    if (!frame_->isActive()) frame_->start();
}

void MacOSSessionPlaybackPage::flushFrame() {
    frame_->stop();
    applyFrame();
}

MacOSSessionPlaybackPage::Body MacOSSessionPlaybackPage::wantedBody(const BLESimulationState& s) const {
    if (loading_) return Body::loading;
    if (error_) return Body::error;
    if (!s.liveMetrics && s.status != SimulationState::playing) return Body::ready;
    return Body::track;
}

void MacOSSessionPlaybackPage::applyFrame() {
    ++framesApplied_;
    const BLESimulationState& s = simState();
    const Body want = wantedBody(s);
    const QString stamp = QString::number(s.dataPointCount) + QLatin1Char('|') + s.formattedDuration();
    if (!bodyBuilt_ || want != body_ || (want == Body::ready && stamp != readyStamp_)) buildBody(want);

    if (s.dataPointCount > 0) {
        caption_->setText(QString::number(s.dataPointCount) + QStringLiteral(" data points • ") + s.formattedDuration());
        caption_->show();
    } else caption_->hide();
    export_->setActive(s.liveMetrics.has_value());

    if (body_ == Body::track && frameWidget_) {
        const int n = points_ ? int(points_->size()) : 0;
        shownIndex_ = currentIndex(s.progress, n);
        const bool marker = s.status == SimulationState::playing || s.status == SimulationState::paused;
        if (auto* map = qobject_cast<AdaptiveGPSTrackMap*>(frameWidget_->track())) {
            const GpsTrackMapInputs& now = map->map()->inputs();
            if (now.currentIndex != shownIndex_ || now.showCurrentPosition != marker)
                map->setInputs(GpsTrackMapInputs{.points = points_, .currentIndex = shownIndex_, .showCurrentPosition = marker});
        } else if (auto* view = qobject_cast<GPSTrackView*>(frameWidget_->track())) {
            view->setCurrentIndex(shownIndex_);
            view->setShowCurrentPosition(marker);
        }
        frameWidget_->badge()->set(badgeFor(s.status));
        frameWidget_->time()->setText(s.formattedPosition() + QStringLiteral(" / ") + s.formattedDuration());
        frameWidget_->place();
    }

    QWidget* panelScroll = panel_->parentWidget() ? panel_->parentWidget()->parentWidget() : nullptr;
    const bool showPanel = !loading_ && !error_ && metricsPanel_ && s.liveMetrics.has_value();
    if (showPanel) panel_->setMetrics(*s.liveMetrics);
    if (panelScroll && panelScroll->isVisibleTo(bodyRow_) != showPanel) panelScroll->setVisible(showPanel);
}

void MacOSSessionPlaybackPage::buildBody(Body body) {
    const BLESimulationState& s = simState();
    readyStamp_ = QString::number(s.dataPointCount) + QLatin1Char('|') + s.formattedDuration();
    body_ = body;
    bodyBuilt_ = true;
    auto* row = static_cast<QHBoxLayout*>(bodyRow_->layout());
    if (bodyWidget_) {
        row->removeWidget(bodyWidget_);
        bodyWidget_->hide();
        bodyWidget_->deleteLater();
        bodyWidget_ = nullptr;
        frameWidget_ = nullptr;
    }
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    const auto centreButtons = [](std::initializer_list<QWidget*> buttons) {
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        h->addStretch(1);
        for (QWidget* b : buttons) h->addWidget(b);
        h->addStretch(1);
        return h;
    };
    switch (body) {
    case Body::loading: {
        w->setObjectName(QStringLiteral("playbackLoading"));
        v->addStretch(1);
        auto* spinner = new KvSpinner(macOS_ ? 24 : 28, 2.5);
        spinner->setColor(std::nullopt);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addWidget(playbackText(QStringLiteral("Loading GPS data..."), 15, 600, KvColor::ink));
        v->addWidget(playbackText(QStringLiteral("Preparing ") + fileNameOf(filePath_), 12, 400, KvColor::inkMuted));
        v->addStretch(1);
        break;
    }
    case Body::error: {
        w->setObjectName(QStringLiteral("playbackError"));
        v->addStretch(1);
        v->addWidget(new PlaybackPanelIcon(DesktopIcons::error(macOS_), 64, kPlaybackRed), 0, Qt::AlignHCenter);
        v->addWidget(playbackText(QStringLiteral("Failed to Load Data"), 18, 700, KvColor::ink));
        KvLabel* reason = playbackText(error_ && !error_->isEmpty() ? *error_ : QStringLiteral("Unknown error"), 13, 500, KvColor::red);
        reason->setObjectName(QStringLiteral("playbackErrorText"));
        reason->setFixedColor(std::nullopt);
        v->addWidget(reason);
        auto* back = new KvSecondaryButton(QStringLiteral("Go Back"));
        back->setAccessibleName(QStringLiteral("Go Back"));
        connect(back, &KvButtonBase::tapped, this, [this] { close(); });
        auto* retry = new KvPrimaryButton(QStringLiteral("Retry"));
        retry->setAccessibleName(QStringLiteral("Retry"));
        connect(retry, &KvButtonBase::tapped, this, [this] { spawn(loadData(QPointer<MacOSSessionPlaybackPage>(this)), "Playback.retry"); });
        v->addSpacing(8);
        v->addLayout(centreButtons({back, retry}));
        v->addStretch(1);
        break;
    }
    case Body::ready: {
        w->setObjectName(QStringLiteral("playbackReady"));
        v->addStretch(1);
        v->addWidget(new PlaybackPanelIcon(DesktopIcons::playCircle(macOS_), 80, std::nullopt), 0, Qt::AlignHCenter);
        v->addWidget(playbackText(QStringLiteral("Ready to Play"), 20, 700, KvColor::ink));
        v->addWidget(playbackText(QString::number(s.dataPointCount) + QStringLiteral(" data points loaded"), 13, 500, KvColor::inkMuted));
        v->addWidget(playbackText(QStringLiteral("Duration: ") + s.formattedDuration(), 13, 500, KvColor::inkMuted));
        auto* start = new KvPrimaryButton(QStringLiteral("Start Playback"), DesktopIcons::play(macOS_));
        start->setAccessibleName(QStringLiteral("Start Playback"));
        connect(start, &KvButtonBase::tapped, this, [this] {
            container_.notifier(bLESimulationProvider).start();
            flushFrame();
        });
        v->addSpacing(8);
        v->addLayout(centreButtons({start}));
        v->addWidget(playbackText(QStringLiteral("Or use the controls below"), 11, 400, KvColor::inkMuted));
        v->addStretch(1);
        break;
    }
    case Body::track: {
        w->setObjectName(QStringLiteral("playbackTrack"));
        QWidget* track = nullptr;
        const bool marker = s.status == SimulationState::playing || s.status == SimulationState::paused;
        const int n = points_ ? int(points_->size()) : 0;
        shownIndex_ = currentIndex(s.progress, n);
        if (n > 0) {
            if (mapView_) track = new AdaptiveGPSTrackMap(GpsTrackMapInputs{.points = points_, .currentIndex = shownIndex_, .showCurrentPosition = marker},
                                                          mapFactory_);
            else track = new GPSTrackView(*points_, shownIndex_, marker, 200);
        }
        frameWidget_ = new PlaybackTrackFrame(track, mapView_);
        v->addWidget(frameWidget_, 1);
        break;
    }
    }
    bodyWidget_ = w;
    row->insertWidget(0, w, 1);
    if (isVisible()) w->show();
}

void MacOSSessionPlaybackPage::showHelp() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);
    const struct {
        KvIcon icon;
        const char* name;
        const char* description;
    } items[] = {{DesktopIcons::play(macOS_), "Play/Resume", "Start or continue playback"},
                 {DesktopIcons::pause(macOS_), "Pause", "Pause playback at current position"},
                 {DesktopIcons::stop(macOS_), "Stop", "Stop and reset to beginning"},
                 {DesktopIcons::speedometer(macOS_), "Speed", "Change playback speed (0.5x to 10x)"},
                 {DesktopIcons::refresh(macOS_), "Loop", "Toggle continuous loop playback"}};
    for (const auto& item : items) {
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        h->addWidget(new PlaybackPanelIcon(item.icon, 20, std::nullopt), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(playbackText(QString::fromLatin1(item.name), 12, 700, KvColor::ink, false));
        texts->addWidget(playbackText(QString::fromLatin1(item.description), 11, 400, KvColor::inkMuted, false));
        h->addLayout(texts, 1);
        v->addLayout(h);
    }
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, tokens().line);
    rule->setPalette(pal);
    v->addWidget(rule);
    v->addWidget(playbackText(QStringLiteral("This simulation plays back recorded GPS data at the original 10Hz sampling rate, showing real-time metrics."),
                              12, 400, KvColor::inkMuted, false));
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Got it")};
    auto* dialog = new KvDialog(QStringLiteral("Playback Controls"), content, options);
    dialog->setObjectName(QStringLiteral("playbackHelpDialog"));
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    spawn([](QPointer<KvDialog> d, QPointer<MacOSSessionPlaybackPage> page) -> QCoro::Task<void> {
        if (!d || !page) co_return;
        auto shown = d->show<bool>(page.data());
        co_await std::move(shown);
    }(QPointer<KvDialog>(dialog), QPointer<MacOSSessionPlaybackPage>(this)), "Playback.help");
}

namespace {

QCoro::Task<std::optional<bool>> playbackExportDone(const QWidget* context, QString kind, QString path) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new PlaybackPanelIcon(DesktopIcons::checkCircle(), 20, kPlaybackGreen));
    head->addWidget(playbackText(QStringLiteral("Export Complete"), 14, 700, KvColor::ink, false), 1);
    v->addLayout(head);
    v->addWidget(playbackText(kind + QStringLiteral(" file exported successfully:"), 13, 400, KvColor::inkMuted, false));
    auto* name = KvLabel::wrapping(MacOSSessionPlaybackPage::fileNameOf(path), KvTheme::monoStyle({.fontSize = 12}), KvColor::ink);
    name->setObjectName(QStringLiteral("playbackExportFile"));
    name->setReadableOn(KvColor::surface);
    v->addWidget(name);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Save")};
    options.secondary = KvDialogAction{.label = QStringLiteral("Done")};
    auto* dialog = new KvDialog(QStringLiteral("Export Complete"), content, options);
    dialog->setObjectName(QStringLiteral("playbackExportDone"));
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, false); });
    auto shown = dialog->show<bool>(context);
    co_return co_await std::move(shown);
}

QCoro::Task<void> playbackExportFailed(const QWidget* context, QString text) {
    KvDialog::Options options;
    options.width = 400;
    options.primary = KvDialogAction{.label = QStringLiteral("OK")};
    auto* dialog = new KvDialog(QStringLiteral("Export Failed"), KvDialog::body(playbackText(text, 13, 400, KvColor::inkMuted, false)), options);
    dialog->setObjectName(QStringLiteral("playbackExportFailed"));
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    auto shown = dialog->show<bool>(context);
    co_await std::move(shown);
}

} // namespace

QCoro::Task<void> MacOSSessionPlaybackPage::showExportOptions(QPointer<MacOSSessionPlaybackPage> self) {
    if (!self) co_return;
    ProviderContainer* c = &self->container_;
    const std::optional<LiveMetrics> snapshot = c->read(bLESimulationProvider).liveMetrics;
    if (!snapshot) co_return;
    const std::optional<QString> sessionName = self->sessionName_;
    std::vector<PlaybackSheetAction> actions{{QStringLiteral("Export as CSV"), DesktopIcons::table(self->macOS_)},
                                             {QStringLiteral("Export as CSV (with raw data)"), DesktopIcons::document(self->macOS_)},
                                             {QStringLiteral("Export as PDF"), DesktopIcons::document(self->macOS_)}};
    auto ask = PlaybackActionSheet::show(self.data(), QStringLiteral("Export Playback Data"), std::move(actions));
    const std::optional<int> chosen = co_await std::move(ask);
    if (!chosen || !self) co_return;
    const QString kind = *chosen == 2 ? QStringLiteral("PDF") : QStringLiteral("CSV");
    std::optional<QString> path;
    QString failure;
    try {
        if (*chosen == 2) {
            auto write = exportPlaybackPdf(c, *snapshot, sessionName);
            path = co_await std::move(write);
        } else {
            const bool raw = *chosen == 1;
            std::optional<std::vector<GPSDataPoint>> points;
            if (raw && self) points = *c->notifier(bLESimulationProvider).allDataPoints();
            auto write = exportPlaybackCsv(c, std::move(points), raw, *snapshot, sessionName);
            path = co_await std::move(write);
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self || !self->isVisible()) co_return;
    if (!path) {
        auto fail = playbackExportFailed(self.data(), failure);
        co_await std::move(fail);
        co_return;
    }
    auto done = playbackExportDone(self.data(), kind, *path);
    const std::optional<bool> save = co_await std::move(done);
    if (!save || !*save || !self) co_return;
    try {
        auto share = shareExportFile(c, *path);
        co_await std::move(share);
    } catch (const std::exception& e) {
        // The export service has logged it; nothing is shown here.
        qCDebug(kvApp).noquote() << QStringLiteral("[MacOSSessionPlaybackPage] save failed: ") + exceptionText(e);
    }
}

// ---- parts ---------------------------------------------------------------------------------------

QString MacOSSessionPlaybackPage::captionText() const { return caption_->isHidden() ? QString() : caption_->text(); }

KvButtonBase* MacOSSessionPlaybackPage::bodyButton(const QString& label) const {
    if (!bodyWidget_) return nullptr;
    for (auto* b : bodyWidget_->findChildren<KvButtonBase*>())
        if (b->accessibleName() == label) return b;
    return nullptr;
}

QStringList MacOSSessionPlaybackPage::bodyTexts() const {
    QStringList out;
    if (!bodyWidget_) return out;
    for (auto* l : bodyWidget_->findChildren<KvLabel*>()) out << l->text();
    return out;
}

AdaptiveGPSTrackMap* MacOSSessionPlaybackPage::trackMap() const {
    return frameWidget_ ? qobject_cast<AdaptiveGPSTrackMap*>(frameWidget_->track()) : nullptr;
}

GPSTrackView* MacOSSessionPlaybackPage::trackView() const { return frameWidget_ ? qobject_cast<GPSTrackView*>(frameWidget_->track()) : nullptr; }

QString MacOSSessionPlaybackPage::badgeText() const { return frameWidget_ ? frameWidget_->badge()->text() : QString(); }

QString MacOSSessionPlaybackPage::timeText() const { return frameWidget_ ? frameWidget_->time()->text() : QString(); }

bool MacOSSessionPlaybackPage::metricsPanelShown() const {
    QWidget* scroll = panel_->parentWidget() ? panel_->parentWidget()->parentWidget() : nullptr;
    return scroll && scroll->isVisibleTo(this);
}

void MacOSSessionPlaybackPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void MacOSSessionPlaybackPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

// ---- metrics panel -------------------------------------------------------------------------------

namespace {

struct PanelCard {
    QString label, value;
    KvIcon icon;
    QColor color;
};

std::vector<PanelCard> panelCards(const LiveMetrics& m, const KvTokens& t) {
    return {{QStringLiteral("Total Distance"), toStringAsFixed(m.totalDistance, 0) + QStringLiteral(" m"), DesktopIcons::arrowRight(), t.accent},
            {QStringLiteral("HMLD"), toStringAsFixed(m.hmldDistance, 0) + QStringLiteral(" m"), DesktopIcons::flame(), kPlaybackOrange},
            {QStringLiteral("Sprint Efforts"), QString::number(m.sprintEfforts), DesktopIcons::bolt(), kPlaybackPink},
            {QStringLiteral("HIE Count"), QString::number(m.hieCount), DesktopIcons::bolt(), kPlaybackPurple}};
}

QColor panelTint(const QColor& c, double a) {
    QColor out = c;
    out.setAlphaF(a);
    return out;
}

} // namespace

PlaybackMetricsPanel::PlaybackMetricsPanel(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("playbackMetricsPanel"));
    setMinimumHeight(640);
}

void PlaybackMetricsPanel::setMetrics(const LiveMetrics& m) {
    if (m == metrics_) return;
    metrics_ = m;
    update();
}

QStringList PlaybackMetricsPanel::texts() const {
    QStringList out{QStringLiteral("Live Metrics")};
    for (const PanelCard& c : panelCards(metrics_, tokens())) out << c.label << c.value;
    out << QStringLiteral("Distance by Zone");
    for (const auto& z : MacOSSessionPlaybackPage::zonesOf(metrics_)) out << z.label << toStringAsFixed(z.distance, 0) + QStringLiteral("m");
    const auto in = MacOSSessionPlaybackPage::intensityOf(metrics_);
    out << in.label << in.description << toStringAsFixed(metrics_.hmldPerMin(), 1) + QStringLiteral(" m/min HMLD");
    return out;
}

void PlaybackMetricsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const double scale = textScale();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, 1, height()), t.line);
    const double left = 17, w = width() - 33;
    double y = 16;
    const auto text = [&](const QRectF& r, const QString& s, double size, int weight, const QColor& color, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
        KvText::draw(p, r, KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .color = color}), s, {.alignment = a, .textScale = scale});
    };
    const QColor muted = t.readable(t.inkMuted, t.surface);
    text(QRectF(left, y, w, 22), QStringLiteral("Live Metrics"), 15, 700, t.ink);
    y += 32;
    for (const PanelCard& c : panelCards(metrics_, t)) {
        const QRectF box(left, y, w, 60);
        // The tint over the surface: the colour's text is made readable on that mix.
        const QColor fill = panelTint(c.color, 0.10);
        KvPaint::box(p, box, 8, fill, panelTint(c.color, 0.30));
        const QColor mixed = QColor::fromRgbF(float(c.color.redF() * 0.1 + t.surface.redF() * 0.9), float(c.color.greenF() * 0.1 + t.surface.greenF() * 0.9),
                                              float(c.color.blueF() * 0.1 + t.surface.blueF() * 0.9));
        const QColor ink = t.readable(c.color, mixed);
        paintKvIcon(p, QRectF(box.left() + 12, box.center().y() - 10, 20, 20), c.icon, 20, t.readable(c.color, mixed, 3.0));
        text(QRectF(box.left() + 44, box.top() + 8, box.width() - 52, 16), c.label, 11, 500, t.readable(t.inkMuted, mixed));
        text(QRectF(box.left() + 44, box.top() + 26, box.width() - 52, 26), c.value, 18, 700, ink);
        y += 68;
    }
    y += 4;
    p.fillRect(QRectF(left, y, w, 1), t.line);
    y += 13;
    text(QRectF(left, y, w, 20), QStringLiteral("Distance by Zone"), 13, 700, t.ink);
    y += 28;
    for (const auto& z : MacOSSessionPlaybackPage::zonesOf(metrics_)) {
        text(QRectF(left, y, w * 0.6, 16), z.label, 11, 500, muted);
        text(QRectF(left, y, w, 16), toStringAsFixed(z.distance, 0) + QStringLiteral("m"), 11, 600, t.ink, Qt::AlignRight | Qt::AlignVCenter);
        y += 20;
        const QRectF track(left, y, w, 8);
        KvPaint::box(p, track, 4, t.raised);
        const double f = std::clamp(z.fraction, 0.0, 1.0);
        if (f > 0) KvPaint::box(p, QRectF(track.left(), track.top(), track.width() * f, 8), 4, z.color);
        y += 18;
    }
    y += 4;
    p.fillRect(QRectF(left, y, w, 1), t.line);
    y += 13;
    const auto in = MacOSSessionPlaybackPage::intensityOf(metrics_);
    const QRectF box(left, y, w, 92);
    KvPaint::box(p, box, 8, panelTint(in.color, 0.10), panelTint(in.color, 0.30));
    const QColor mixed = QColor::fromRgbF(float(in.color.redF() * 0.1 + t.surface.redF() * 0.9), float(in.color.greenF() * 0.1 + t.surface.greenF() * 0.9),
                                          float(in.color.blueF() * 0.1 + t.surface.blueF() * 0.9));
    p.setPen(Qt::NoPen);
    p.setBrush(in.color);
    p.drawEllipse(QRectF(box.left() + 12, box.top() + 17, 10, 10));
    text(QRectF(box.left() + 30, box.top() + 12, box.width() - 40, 20), in.label, 13, 700, t.ink);
    text(QRectF(box.left() + 12, box.top() + 36, box.width() - 24, 18), in.description, 11, 400, t.readable(t.inkMuted, mixed));
    text(QRectF(box.left() + 12, box.top() + 60, box.width() - 24, 22), toStringAsFixed(metrics_.hmldPerMin(), 1) + QStringLiteral(" m/min HMLD"), 14, 700,
         t.readable(in.color, mixed));
}

} // namespace kv
