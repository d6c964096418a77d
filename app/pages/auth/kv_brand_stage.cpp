/*
 * Paints the branded panel of the signed-out pages in a tall desktop form and a fixed-height
 * mobile one. Each stage fills its own background and edge line, then stacks two children in one
 * layout cell: a faint decorative grid below and a transparent content column above. The lockup
 * and headline draw their text by hand, so their size hints repeat the measurements their painting
 * uses, and the two have to change together.
 */
#include "app/pages/auth/kv_brand_stage.h"

#include "app/design_system/kv_form_builder.h"
#include "app/components/kv_label.h"
#include "app/pages/auth/auth_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

// Lines, then the accent word in the accent colour, in one block.
class BrandStageHeadline : public KvWidget {
public:
    BrandStageHeadline(QStringList lines, QString accent, double size, double lineHeight, QWidget* parent)
        : KvWidget(parent), lines_(std::move(lines)), accent_(std::move(accent)), size_(size), lineHeight_(lineHeight) {
        setObjectName(QStringLiteral("brandHeadline"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    TextStyle style() const {
        // Spacing follows the size, so both headlines look equally tight: -2.56 at 64 and -1.52 at
        // 38.
        return authTextStyle(false, size_, 900, -0.04 * size_, lineHeight_, false);
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(fontFor(style()));
        double w = fm.horizontalAdvance(accent_);
        for (const QString& l : lines_) w = std::max(w, fm.horizontalAdvance(l));
        // One row per line plus one for the accent word. Three lines at size 64 and line height
        // 0.95 give 4 * 60.8 = 243.2, cut to 243, plus 4. The extra 4 makes up for the cut
        // fraction and leaves a little slack.
        return QSize(int(w) + 4, int((lines_.size() + 1) * size_ * lineHeight_) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(fontFor(style()));
        const QFontMetricsF fm(p.font());
        const double step = size_ * lineHeight_;
        // Baseline of the first row, with the font's height centred in the row. When the row is
        // lower than the font the first term is negative and the text moves up: row 60.8, font
        // height 76 and ascent 60 would give 52.4.
        double y = (step - fm.height()) / 2 + fm.ascent();
        p.setPen(tokens().ink);
        for (const QString& l : lines_) {
            p.drawText(QPointF(0, y), l);
            y += step;
        }
        p.setPen(tokens().accent);
        p.drawText(QPointF(0, y), accent_);
    }

private:
    QStringList lines_;
    QString accent_;
    double size_, lineHeight_;
};

// Opens its own painter on w, so it has to be called from w's paint event. The line sits half a
// pixel in from the edge to fill exactly the last pixel column or row: at width 500 it is drawn at
// x 499.5.
void brandStageFill(QWidget* w, const KvTokens& t, bool rightEdge) {
    QPainter p(w);
    p.fillRect(w->rect(), t.surface);
    p.setPen(QPen(t.line, 1));
    if (rightEdge) p.drawLine(QPointF(w->width() - 0.5, 0), QPointF(w->width() - 0.5, w->height()));
    else p.drawLine(QPointF(0, w->height() - 0.5), QPointF(w->width(), w->height() - 0.5));
}

// Puts the grid behind the content of a stage.
void brandStageLayer(QWidget* stage, QWidget* content) {
    auto* grid = new KvPitchGrid(0.4, stage);
    grid->setObjectName(QStringLiteral("pitchGrid"));
    grid->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QGridLayout(stage);
    // Children paint over their parent, so the 1 pixel left free at the right and bottom keeps the
    // stage's edge line uncovered.
    stack->setContentsMargins(0, 0, 1, 1);
    stack->addWidget(grid, 0, 0);
    stack->addWidget(content, 0, 0);
    // The content was created before the grid and would otherwise lie under it.
    content->raise();
}

} // namespace

KvPitchGrid::KvPitchGrid(double opacity, QWidget* parent) : KvWidget(parent), opacity_(opacity) {}

std::vector<double> KvPitchGrid::verticalLines(double width) {
    std::vector<double> xs;
    // Steps of 40 with the far edge included: width 100 gives 0, 40, 80 and width 80 gives the
    // same three. Width 0 still gives one line.
    for (double x = 0; x <= width; x += 40) xs.push_back(x);
    return xs;
}

void KvPitchGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything below, the glow included: at opacity 0.4 its centre of 0.18 comes out
    // at about 0.07.
    p.setOpacity(opacity_);
    const double W = width(), H = height();
    const QColor grid = tokens().lineStrong, glow = tokens().accent;
    p.setPen(QPen(grid, 0.5));
    for (double x : verticalLines(W)) p.drawLine(QPointF(x, 0), QPointF(x, H));
    for (double y = 0; y <= H; y += 40) p.drawLine(QPointF(0, y), QPointF(W, y));
    // The glow is centred a little above the middle and reaches 0.9 of the shorter side; at 800 by
    // 600 that is centre (400, 240) and radius 540. Past the radius the last, fully transparent
    // stop goes on, so filling the whole rectangle leaves no visible rim.
    QRadialGradient g(QPointF(0.5 * W, 0.4 * H), 0.9 * std::min(W, H));
    g.setColorAt(0, withOpacity(glow, 0.18));
    g.setColorAt(1, withOpacity(glow, 0));
    p.fillRect(rect(), g);
    // The field markings are laid out on an 800 by 600 plan and stretched to the widget on each
    // axis separately. The centre circle takes the horizontal scale for both radii and so stays
    // round: at 400 by 600 its radius is 30 both ways.
    const double sx = W / 800, sy = H / 600;
    p.setPen(QPen(grid, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(40 * sx, 60 * sy, 720 * sx, 480 * sy));
    p.drawLine(QPointF(400 * sx, 60 * sy), QPointF(400 * sx, 540 * sy));
    p.drawEllipse(QPointF(400 * sx, 300 * sy), 60 * sx, 60 * sx);
    p.drawRect(QRectF(40 * sx, 200 * sy, 80 * sx, 200 * sy));
    p.drawRect(QRectF(680 * sx, 200 * sy, 80 * sx, 200 * sy));
}

KvBrandLockup::KvBrandLockup(bool compact, QWidget* parent) : KvWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("brandLockup"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {
TextStyle brandLockupStyle(bool compact) {
    return compact ? authTextStyle(true, 10, 700, 1.6, 1.0, false)
                   : authTextStyle(true, 12, 700, 2.16, 1.0, false);
}
} // namespace

QSize KvBrandLockup::sizeHint() const {
    // The same image and gap values stand in paintEvent(); a change to one needs the other, or the
    // word is clipped or off centre. The width is measured with the middle dot in the word because
    // painting moves on by that glyph's advance, although it draws a circle instead.
    const int image = compact_ ? 34 : 44, gap = compact_ ? 10 : 12;
    const QFontMetricsF fm(fontFor(brandLockupStyle(compact_)));
    return QSize(image + gap + int(fm.horizontalAdvance(QStringLiteral("KOR·VANE"))) + 4, image);
}

void KvBrandLockup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int image = compact_ ? 34 : 44, gap = compact_ ? 10 : 12;
    const double radius = compact_ ? 8 : 10;
    // The logo: an accent tile with the initial.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, image, image), radius, radius);
    p.fillPath(clip, tokens().accent);
    // The initial is half the tile's side: 22 on the 44 tile, 17 on the compact 34 one.
    QFont logo = fontFor(authTextStyle(false, image * 0.5, 900, std::nullopt, std::nullopt, false));
    p.setFont(logo);
    p.setPen(tokens().onAccent());
    p.drawText(QRectF(0, 0, image, image), Qt::AlignCenter, QStringLiteral("K"));
    const TextStyle style = brandLockupStyle(compact_);
    p.setFont(fontFor(style));
    const QFontMetricsF fm(p.font());
    double x = image + gap;
    const double y = (image - fm.height()) / 2 + fm.ascent();
    const QString before = QStringLiteral("KOR"), dot = QStringLiteral("·"), after = QStringLiteral("VANE");
    p.setPen(tokens().ink);
    p.drawText(QPointF(x, y), before);
    x += fm.horizontalAdvance(before);
    // The font's middle dot is a pixel or two at this size and reads as a space: a round dot in
    // the accent, centred between the letters at half the capital height, keeps the word joined.
    const double spacing = style.letterSpacing.value_or(0);
    // The advance includes the letter spacing that follows the glyph, so the spacing is taken off
    // before halving; otherwise the dot would sit too far right.
    const double dotAdvance = fm.horizontalAdvance(dot);
    // The floor matters for the compact lockup: 10 * 0.13 = 1.3 is raised to 1.5, while size 12
    // gives 1.56.
    const double dotRadius = std::max(1.5, style.sizeOr() * 0.13);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().accent);
    p.drawEllipse(QPointF(x + (dotAdvance - spacing) / 2, y - fm.capHeight() / 2), dotRadius, dotRadius);
    x += dotAdvance;
    p.setPen(tokens().ink);
    p.drawText(QPointF(x, y), after);
}

KvBrandStageDesktop::KvBrandStageDesktop(const QStringList& lines, const QString& accentWord, const QString& copy,
                                         const std::vector<KvBrandStat>& stats, QWidget* parent)
    : KvWidget(parent) {
    setObjectName(QStringLiteral("brandStageDesktop"));
    auto* content = new QWidget(this);
    KvFormBuilder v(content, QMargins(56, 48, 56, 48));
    v.add(new KvBrandLockup(false, content), 0, Qt::AlignLeft);
    // This stretch and the equal one after the copy share the spare height, which keeps the
    // headline and copy midway between the lockup and the stats.
    v.stretch(1);
    v.add(new BrandStageHeadline(lines, accentWord, 64, 0.95, content));
    v.gap(24);
    auto* text = KvLabel::wrapping(copy, authTextStyle(true, 12, std::nullopt, 0.48, 1.6, false), KvColor::inkMuted, content);
    text->setObjectName(QStringLiteral("brandCopy"));
    text->setMaximumWidth(420);
    v.add(text);
    v.stretch(1);
    auto* strip = new KvWidget(content);
    // paintEvent() finds the strip by this name to draw its rule; with another name the rule is
    // silently left out.
    strip->setObjectName(QStringLiteral("brandStats"));
    // The top margin keeps the figures clear of the rule along the strip's upper edge.
    KvFormBuilder row(KvFormBuilder::rowLayout(strip, QMargins(0, 19, 0, 0), -1));
    for (const KvBrandStat& s : stats) {
        auto* cell = new QVBoxLayout();
        cell->setSpacing(6);
        cell->addWidget(new KvLabel(s.value, authTextStyle(false, 24, 900, -0.48, 1.0, true),
                                    KvColor::ink, strip));
        cell->addWidget(new KvLabel(s.label, authTextStyle(true, 10, 600, 1.2, 1.0, false),
                                    KvColor::inkSubtle, strip));
        // Equal stretch gives each stat the same share of the width; a single one takes the whole
        // strip.
        row.box()->addLayout(cell, 1);
    }
    v.add(strip);
    brandStageLayer(this, content);
}

void KvBrandStageDesktop::paintEvent(QPaintEvent*) {
    // The fill's painter is closed when this call returns, before the second one opens: a widget
    // takes one active painter at a time. The rule also has to come after the fill, which would
    // cover it.
    brandStageFill(this, tokens(), true);
    // The strip's top rule.
    if (auto* strip = findChild<QWidget*>(QStringLiteral("brandStats"))) {
        QPainter p(this);
        p.setPen(QPen(tokens().line, 1));
        // The strip lies inside the content widget, so its own position is not in stage
        // coordinates and has to be mapped.
        const QPoint at = strip->mapTo(this, QPoint(0, 0));
        p.drawLine(QPointF(at.x(), at.y() + 0.5), QPointF(at.x() + strip->width(), at.y() + 0.5));
    }
}

KvBrandStageMobile::KvBrandStageMobile(const QStringList& lines, const QString& accentWord, int height, bool hideHeadline,
                                       QWidget* parent)
    : KvWidget(parent) {
    setObjectName(QStringLiteral("brandStageMobile"));
    setFixedHeight(height);
    auto* content = new QWidget(this);
    KvFormBuilder v(content, QMargins(22, 24, 22, 24));
    v.add(new KvBrandLockup(true, content), 0, Qt::AlignLeft);
    // Pushes the headline to the bottom of the band; with the headline hidden it just holds the
    // lockup at the top.
    v.stretch(1);
    if (!hideHeadline) v.add(new BrandStageHeadline(lines, accentWord, 38, 1.0, content));
    brandStageLayer(this, content);
}

void KvBrandStageMobile::paintEvent(QPaintEvent*) { brandStageFill(this, tokens(), false); }

KvBrandStageDesktop* makeDesktopBrandStage() {
    // Returned without a parent: the caller owns the stage until it gives it one, for instance by
    // adding it to a widget's layout. The accent word is passed apart from the lines and becomes
    // the fourth row.
    return new KvBrandStageDesktop({QStringLiteral("Every"), QStringLiteral("step."), QStringLiteral("Every")}, QStringLiteral("sprint."),
                                   QStringLiteral("High-fidelity GPS pods + load management for coaches who want to see the work, not just guess at it."),
                                   {{QStringLiteral("10Hz"), QStringLiteral("GPS SAMPLE RATE")}});
}

KvBrandStageMobile* makeMobileBrandStage() {
    // Also without a parent. The shorter band breaks the same sentence into three rows instead of
    // four, which at size 38 ask for 3 * 38 + 4 = 118 of the 280 height.
    return new KvBrandStageMobile({QStringLiteral("Every step."), QStringLiteral("Every")}, QStringLiteral("sprint."), 280);
}

} // namespace kv
