/*
 * Paints an animated waiting screen and, when the wait grows long, offers a retry and a sign-out.
 * A frame timer asks for repaints, and paintBody() derives each animation phase from the elapsed
 * time alone, so a given time gives the same phases and no animation state is carried between
 * frames. A separate single-shot timer reveals the notice, which is a real child widget laid over
 * the painting; tryAgain() hides it, arms that timer again and invalidates the sign-in state.
 */
#include "app/pages/loading/loading_screen.h"

#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_text.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace kv {

namespace {

const QColor kLoadingBrand = argb(0xFFFF4A3D);

double loadingClamp(double v) { return std::clamp(v, 0.0, 1.0); }

// The value of a curve over part [a, b] of a 0..1 run.
double loadingInterval(double t, double a, double b, QEasingCurve::Type curve) {
    // Clamping holds the curve at its start before a and at its end after b. For the part 0.3 to
    // 0.7, t = 0.5 gives progress 0.5. The two bounds must differ.
    return QEasingCurve(curve).valueForProgress(loadingClamp((t - a) / (b - a)));
}

// Weighted segments of a repeating run: {from, to, weight, curve}.
struct LoadingSegment {
    // Weights are relative: each segment takes its weight divided by the sum of all.
    double from, to, weight;
    QEasingCurve::Type curve;
};
// Walks the segments until t falls inside one, then eases within it. With weights 25, 25, 20 and
// 30, t = 0.6 lies halfway through the third, from 0.5 to 0.7; OutQuad turns 0.5 into 0.75, so a
// segment from 1.0 to 1.03 gives 1.0225.
double loadingSequence(double t, std::initializer_list<LoadingSegment> segments) {
    double total = 0;
    for (const auto& s : segments) total += s.weight;
    double start = 0;
    for (const auto& s : segments) {
        const double end = start + s.weight / total;
        if (t <= end) return s.from + (s.to - s.from) * QEasingCurve(s.curve).valueForProgress((t - start) / (end - start));
        start = end;
    }
    // Reached only if rounding leaves the last end just below t. The sequences used here end on
    // the value they start with, so this causes no jump.
    return segments.begin()->from;
}

TextStyle loadingStyle(TextStyle base, int weight, double spacing) {
    base.fontWeight = weight;
    base.letterSpacing = spacing;
    return base;
}

} // namespace

// Progress 0 starts at the top, a quarter turn before the x axis. As y points down, growing angles
// run clockwise: progress 0.25 is at the right.
double OrbitalRingPainter::arcStart() const { return progress * 2 * M_PI - M_PI / 2; }

void OrbitalRingPainter::paint(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2, size.height() / 2);
    // At a size of 180 the radius is 86. The 3 pixel dot stays inside the box, while its 9 pixel
    // glow reaches 5 pixels beyond, so the caller must not clip to the box.
    const double r = size.width() / 2 - 4;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(color, isDark ? 0.15 : 0.10), 1.5));
    p.drawEllipse(c, r, r);
    const double a = arcStart();
    QPen arc(withOpacity(color, isDark ? 0.6 : 0.4), 2);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt angles run counter-clockwise in 1/16 degrees.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(-qRadiansToDegrees(a) * 16), int(-60 * 16));
    // 30 degrees past the start, which is the middle of the 60 degree arc.
    const double dotAngle = a + M_PI / 6;
    const QPointF dot = c + QPointF(r * std::cos(dotAngle), r * std::sin(dotAngle));
    p.setPen(Qt::NoPen);
    QRadialGradient glow(dot, 9);
    glow.setColorAt(0, withOpacity(color, 0.3));
    glow.setColorAt(1, withOpacity(color, 0));
    p.setBrush(glow);
    p.drawEllipse(dot, 9, 9);
    p.setBrush(color);
    p.drawEllipse(dot, 3, 3);
    p.restore();
}

LoadingScreen::LoadingScreen(ProviderContainer& container, int slowNoticeMs, QWidget* parent)
    : KvWidget(parent), container_(container), slowNoticeMs_(slowNoticeMs) {
    setObjectName(QStringLiteral("LoadingScreen"));
    clock_.start();
    frame_ = new QTimer(this);
    // About 60 repaints a second; update() only schedules a paint, so requests that pile up are
    // merged.
    frame_->setInterval(16);
    connect(frame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    frame_->start();

    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("slowNotice"));
    auto* v = new QVBoxLayout(notice_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* text = new KvLabel(QStringLiteral("This is taking longer than usual. Check your connection, then try again."),
                             KorvaneTypography::bodyMedium(QColor()), KvColor::inkMuted, notice_);
    text->setMaxLines(0);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addStretch(1);
    auto* again = KvButton::primary(QStringLiteral("TRY AGAIN"));
    connect(again, &KvButtonBase::tapped, this, [this] { tryAgain(); });
    again->setObjectName(QStringLiteral("tryAgain"));
    ProviderContainer* c = &container_;
    auto* out = KvButton::secondary(QStringLiteral("SIGN OUT"));
    // Captures the container instead of the screen, so the sign-out does not depend on the screen
    // through this lambda. The container has to outlive the task.
    connect(out, &KvButtonBase::tapped, this, [c] { spawn(signOut(*c), "LoadingScreen.signOut"); });
    out->setObjectName(QStringLiteral("signOut"));
    row->addWidget(again);
    row->addWidget(out);
    row->addStretch(1);
    // The buttons were made without a parent; adding the row to the notice's layout makes them
    // children of notice_, which hides and deletes them with itself.
    v->addLayout(row);
    notice_->hide();

    slow_ = new QTimer(this);
    slow_->setSingleShot(true);
    connect(slow_, &QTimer::timeout, this, [this] {
        notice_->show();
        placeNotice();
    });
    slow_->start(slowNoticeMs_);
}

LoadingScreen::~LoadingScreen() = default;

// Asks for the notice's own hidden flag, since isVisible() would also be false while the screen
// itself is not shown.
bool LoadingScreen::showsSlowNotice() const { return !notice_->isHidden(); }

// Freezes the animation at one time. Only the frame timer stops; the timer for the slow notice
// goes on.
void LoadingScreen::setElapsedForTesting(qint64 ms) {
    pinned_ = ms;
    frame_->stop();
    update();
}

// A negative pinned_ means that no time is pinned and the real clock counts.
qint64 LoadingScreen::elapsed() const { return pinned_ >= 0 ? pinned_ : clock_.elapsed(); }

// The timer is armed again before the invalidation, so a retry that also drags on brings the
// notice back after the same delay. The clock is not restarted, so the entrance does not play
// again.
void LoadingScreen::tryAgain() {
    notice_->hide();
    slow_->stop();
    slow_->start(slowNoticeMs_);
    container_.invalidate(authStateProvider);
}

void LoadingScreen::placeNotice() {
    // Margins of 24 on both sides: a 400 pixel screen gives 352. A screen narrower than 48 gives
    // 0, not a negative width.
    const int w = std::max(0, width() - 48);
    const int h = notice_->sizeHint().height();
    notice_->setGeometry(24, height() - 32 - h, w, h);
}

void LoadingScreen::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    placeNotice();
}

void LoadingScreen::paintBody(QPainter& p, const KvTokens& t) {
    p.fillRect(rect(), t.background);

    const double ms = double(elapsed());
    const double entrance = loadingClamp(ms / 1200.0);
    // The repeating runs begin 600 ms in, halfway through the 1200 ms entrance. At 2475 ms running
    // is 1875, so pulse is 375 / 1500 = 0.25 and orbit is 1875 / 8000, about 0.23.
    const double running = std::max(0.0, ms - 600);
    const bool started = ms >= 600;
    const double pulse = started ? std::fmod(running, 1500.0) / 1500.0 : 0;
    const double orbit = started ? std::fmod(running, 8000.0) / 8000.0 : 0;
    const double shimmer = started ? std::fmod(running, 1500.0) / 1500.0 : 0;
    // The logo finishes growing at 600 ms, just as the pulse starts from scale 1.0, so the two do
    // not overlap. The elastic curve overshoots, which makes the logo briefly larger than its
    // final size.
    const double logoScale = 0.7 + 0.3 * loadingInterval(entrance, 0.0, 0.5, QEasingCurve::OutElastic);
    // Runs from 360 to 840 ms and shrinks from 0.3 to 0, as a share of the title block's height.
    const double textSlide = 0.3 * (1 - loadingInterval(entrance, 0.3, 0.7, QEasingCurve::OutCubic));
    // Two beats, a strong one to 1.05 and a weaker one to 1.03. Starting and ending at 1.0 hides
    // the seam between runs.
    const double pulseScale = loadingSequence(pulse, {{1.0, 1.05, 25, QEasingCurve::OutQuad},
                                                      {1.05, 1.0, 25, QEasingCurve::InQuad},
                                                      {1.0, 1.03, 20, QEasingCurve::OutQuad},
                                                      {1.03, 1.0, 30, QEasingCurve::InQuad}});
    const double pulseGlow =
        loadingSequence(pulse, {{0.15, 0.35, 25, QEasingCurve::OutQuad}, {0.35, 0.15, 75, QEasingCurve::InQuad}});

    const TextStyle title = loadingStyle(KorvaneTypography::headlineLarge(t.ink), 900, 4);
    const TextStyle tagline = loadingStyle(KorvaneTypography::bodyMedium(t.inkMuted), 500, 2);
    const TextStyle label = loadingStyle(KorvaneTypography::labelSmall(t.inkMuted), 600, 3);
    const double scale = textScale();
    // Measured with the same text scale as the drawing below, or the boxes would not fit the text.
    const QSizeF titleSize = KvText::measure(title, QStringLiteral("KORVANE"), KvText::kUnbounded, {.textScale = scale});
    const QSizeF taglineSize = KvText::measure(tagline, QStringLiteral("Track. Analyze. Perform."), KvText::kUnbounded, {.textScale = scale});
    const QSizeF labelSize = KvText::measure(label, QStringLiteral("LOADING"), KvText::kUnbounded, {.textScale = scale});
    const double titleBlock = titleSize.height() + 10 + 3 + 10 + taglineSize.height();
    // The sum of all blocks and gaps from the ring to the label. The steps added to y below must
    // match it, or the column is no longer centred.
    const double total = 180 + 32 + titleBlock + 40 + 3 + 12 + labelSize.height();
    const double cx = width() / 2.0;
    double y = (height() - total) / 2;

    // The mark: ring, glow, logo.
    const QPointF centre(cx, y + 90);
    p.save();
    p.translate(centre);
    // This turn comes on top of the ring's own progress, so the arc goes round twice per run: at
    // orbit 0.25 it has moved 90 + 90 degrees, from the top to the bottom. Both are whole turns at
    // the end of a run, so it restarts without a jump.
    p.rotate(orbit * 360);
    p.translate(-90, -90);
    OrbitalRingPainter{kLoadingBrand, orbit, t.isDark()}.paint(p, QSizeF(180, 180));
    p.restore();
    const double glowRadius = 80 * pulseScale;
    QRadialGradient glow(centre, glowRadius + 50);
    // Inside the first stop the gradient keeps that stop's colour, so the glow is even up to 55%
    // of its radius and then fades out.
    glow.setColorAt(0.55, withOpacity(kLoadingBrand, pulseGlow));
    glow.setColorAt(1, withOpacity(kLoadingBrand, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, glowRadius + 50, glowRadius + 50);
    const double logo = 120 * logoScale * pulseScale;
    const QRectF logoRect(centre.x() - logo / 2, centre.y() - logo / 2, logo, logo);
    p.setBrush(withOpacity(kLoadingBrand, 0.3));
    // A soft shadow, 8 pixels lower and 4 smaller on each side; it is drawn first so that the logo
    // covers most of it.
    p.drawRoundedRect(logoRect.translated(0, 8).adjusted(4, 4, -4, -4), 12, 12);
    p.setBrush(kLoadingBrand);
    p.drawRoundedRect(logoRect, 12, 12);
    p.setPen(t.onFill(kLoadingBrand));
    TextStyle mark = KorvaneTypography::displayMedium();
    // Grows with the logo and leaves out the text scale, so the letters stay in proportion to
    // their square.
    mark.fontSize = 44 * logoScale * pulseScale;
    KvText::draw(p, logoRect, mark, QStringLiteral("KV"), {.alignment = Qt::AlignCenter});
    y += 180 + 32;

    // The title block, sliding up into place.
    const double slide = textSlide * titleBlock;
    p.setPen(t.ink);
    KvText::draw(p, QRectF(cx - titleSize.width() / 2 - 2, y + slide, titleSize.width() + 4, titleSize.height()), title,
                 QStringLiteral("KORVANE"), {.alignment = Qt::AlignCenter, .textScale = scale});
    double by = y + slide + titleSize.height() + 10;
    p.fillRect(QRectF(cx - 32, by, 64, 3), kLoadingBrand);
    by += 3 + 10;
    p.setPen(t.inkMuted);
    KvText::draw(p, QRectF(cx - taglineSize.width() / 2 - 2, by, taglineSize.width() + 4, taglineSize.height()), tagline,
                 QStringLiteral("Track. Analyze. Perform."), {.alignment = Qt::AlignCenter, .textScale = scale});
    // Leaves out the slide, so the progress block stands still while the title moves into place.
    y += titleBlock + 40;

    // The progress block: a dim bar with a bright band sweeping across.
    const QRectF track(cx - 100, y, 200, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(t.line);
    p.drawRoundedRect(track, 1.5, 1.5);
    // The centre of the band runs from -0.5 to 1.5, beyond both ends of the bar; at shimmer 0.5
    // the stops lie at 0.2, 0.5 and 0.8. Clamped stops can meet at an end, where the one set last
    // replaces the others. At the start and the end of a run the dim stop wins, so the bar is
    // evenly dim and the loop shows no seam.
    const double v = 2 * shimmer - 0.5;
    QLinearGradient band(track.topLeft(), track.topRight());
    band.setColorAt(loadingClamp(v - 0.3), withOpacity(kLoadingBrand, 0.3));
    band.setColorAt(loadingClamp(v), kLoadingBrand);
    band.setColorAt(loadingClamp(v + 0.3), withOpacity(kLoadingBrand, 0.3));
    p.setBrush(band);
    p.drawRoundedRect(track, 1.5, 1.5);
    p.setPen(t.inkMuted);
    KvText::draw(p, QRectF(cx - labelSize.width() / 2 - 2, y + 3 + 12, labelSize.width() + 4, labelSize.height()), label,
                 QStringLiteral("LOADING"), {.alignment = Qt::AlignCenter, .textScale = scale});
}

} // namespace kv
