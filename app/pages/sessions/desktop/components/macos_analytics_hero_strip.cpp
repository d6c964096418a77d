/*
 * Builds the band's widgets once from fixed inputs, then rewrites the figures whenever a display
 * setting, the comparison choice or the player's personal bests change. The constructor creates
 * the identity block, header and tiles before it subscribes, because the refresh writes into them
 * without checking that they exist. A refresh reads the current provider values, formats the
 * session row and hands each tile its value, unit and difference, and the tile repaints itself.
 * Taps travel the other way, from tile to strip to the strip's own signal, carrying the tile's
 * key. The subscriptions capture the strip and are closed in its destructor.
 */
#include "app/pages/sessions/desktop/components/macos_analytics_hero_strip.h"
#include "app/config/metric_catalog.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/models/display_units.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/base/number_format.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle heroCaption(double size = 10, int weight = 700) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 1.2});
}
TextStyle heroValueStyle() { return KvTheme::monoStyle({.fontSize = 22, .fontWeight = 800}); }

// Rounds to no decimals, so 412.6 reads "413"; a missing value gives the dash and not a zero.
QString heroWhole(const std::optional<double>& v) { return v ? toStringAsFixed(*v, 0) : QStringLiteral("—"); }

// The 48 x 48 accent square with the player's initial.
class HeroInitial : public KvWidget {
public:
    explicit HeroInitial(QString text) : text_(std::move(text)) {
        setObjectName(QStringLiteral("heroInitial"));
        setFixedSize(48, 48);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.accent);
        TextStyle s = KvTheme::monoStyle({.fontSize = 22, .fontWeight = 800});
        s.color = t.onAccent();
        KvText::draw(p, QRectF(rect()), s, text_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
    QString text_;
};

// The figures in a row with a 1-pixel line between neighbours.
class HeroFigureRow : public KvWidget {
public:
    HeroFigureRow() {
        setObjectName(QStringLiteral("heroFigures"));
        row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The spacing leaves the one-pixel gap that the paint code below fills. The tiles paint
        // their whole rectangle, so without the gap they would cover the lines.
        row->setSpacing(1);
    }
    QHBoxLayout* row;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QList<HeroMetricTile*> tiles = findChildren<HeroMetricTile*>(QString(), Qt::FindDirectChildrenOnly);
        // Starts at the second tile, since the first has no left neighbour. With a first tile 139
        // pixels wide, the next begins at 140 and the line lies at 139. Children are found in the
        // order they were added, which is also their order in the layout.
        for (int i = 1; i < tiles.size(); ++i) p.fillRect(QRect(tiles[i]->geometry().left() - 1, 0, 1, height()), tokens().line);
    }
};

// The banner of a new top-speed best.
class HeroPbBanner : public KvWidget {
public:
    explicit HeroPbBanner(QString text) : text_(std::move(text).toUpper()) {
        setObjectName(QStringLiteral("heroPbBanner"));
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The half-pixel inset keeps a one-pixel outline inside the widget and centred on pixels.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.accent);
        TextStyle s = heroCaption(11, 800);
        s.color = t.readable(t.accent, t.surface);
        KvText::draw(p, QRectF(rect()).adjusted(14, 0, -14, 0), s, text_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    QString text_;
};

// The strip's labels use this so that their colour is adjusted for contrast with the surface they
// stand on.
KvLabel* heroText(const QString& text, const TextStyle& style, KvColor color) {
    auto* l = new KvLabel(text, style, color);
    l->setReadableOn(KvColor::surface);
    return l;
}

} // namespace

HeroMetricTile::HeroMetricTile(QString key, QString label, bool emphasised, QWidget* parent)
    : KvTapWidget(parent), key_(std::move(key)), label_(std::move(label)), emphasised_(emphasised) {
    setObjectName(QStringLiteral("heroTile_") + key_);
    setAccessibleName(label_);
    setFocusPolicy(Qt::StrongFocus);
    // Turns the plain click of the base class into a signal that says which figure was chosen.
    connect(this, &KvButtonBase::clicked, this, [this] { emit metricTapped(key_); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed and must agree with both size hints; it has to hold the caption, the
    // value and the difference line.
    setFixedHeight(86);
}

void HeroMetricTile::setFigure(QString value, QString unit, HeroDelta delta) {
    value_ = std::move(value);
    unit_ = std::move(unit);
    delta_ = std::move(delta);
    // Composed after the three members are stored, because deltaText() reads the new difference
    // from them. A screen reader thus gets the same value, unit and percentage as the painted
    // tile.
    setAccessibleDescription(value_ + QLatin1Char(' ') + unit_ + (delta_.percent ? QLatin1Char(' ') + deltaText() : QString()));
    update();
}

QString HeroMetricTile::deltaText() const { return delta_.percent ? signedPercentText(*delta_.percent) : QString(); }

QColor HeroMetricTile::fillColor() const {
    const KvTokens& t = tokens();
    if (emphasised_) return t.accent;
    // Follows the hover animation from the surface colour to the raised one. Text colours are
    // worked out against this result, so they stay legible midway through the fade.
    return mixColor(t.surface, t.raised, hoverValue());
}

QColor HeroMetricTile::deltaColor() const {
    const KvTokens& t = tokens();
    const QColor fill = fillColor();
    if (emphasised_) return t.readable(t.onAccent(), fill);
    // Red is for a negative difference; zero counts as not worse and is green. The emphasised tile
    // left above, because red or green would clash with its accent fill.
    return t.readable(delta_.percent && *delta_.percent < 0 ? t.red : t.green, fill);
}

QSize HeroMetricTile::sizeHint() const { return QSize(140, 86); }
// Five tiles at this minimum and their four gaps need 5 x 96 + 4 = 484 pixels.
QSize HeroMetricTile::minimumSizeHint() const { return QSize(96, 86); }

void HeroMetricTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QColor fill = fillColor();
    p.fillRect(rect(), fill);
    const QColor strong = emphasised_ ? t.readable(t.onAccent(), fill) : t.readable(t.ink, fill);
    // The caption, unit and comparison label share this quieter colour. On the accent fill it is a
    // mix 70 % of the way to the accent's text colour, as the normal subtle ink is meant for the
    // surface.
    const QColor soft = emphasised_ ? t.readable(mixColor(fill, t.onAccent(), 0.7), fill) : t.readable(t.inkSubtle, fill);
    const double ts = textScale();
    const QRectF inner = QRectF(rect()).adjusted(14, 10, -10, -8);
    TextStyle label = heroCaption();
    label.color = soft;
    KvText::draw(p, inner, label, label_, {.textScale = ts});
    // Value and unit on one baseline; the value gives way with an ellipsis.
    TextStyle value = heroValueStyle();
    value.color = strong;
    TextStyle unit = heroCaption(11, 600);
    unit.color = soft;
    const double valueTop = inner.top() + 16;
    const double valueH = KvText::lineHeight(value, ts);
    const QSizeF unitSize = unit_.isEmpty() ? QSizeF() : KvText::measure(unit, unit_, KvText::kUnbounded, {.textScale = ts});
    // The unit is reserved first and the value gets what remains. In a 140-pixel tile the inner
    // width is 116, so a unit 20 wide leaves 116 - 24 = 92. The lower bound of zero covers a tile
    // narrower than its unit.
    const double room = std::max(0.0, inner.width() - (unit_.isEmpty() ? 0 : unitSize.width() + 4));
    // Measured with the same limit and ellipsis as it is drawn, so the unit can follow directly
    // after the visible text, even a shortened one.
    const QSizeF valueSize = KvText::measure(value, value_, room, {.ellipsis = true, .textScale = ts});
    KvText::draw(p, QRectF(inner.left(), valueTop, room, valueH), value, value_, {.ellipsis = true, .textScale = ts});
    if (!unit_.isEmpty()) {
        const double unitH = KvText::lineHeight(unit, ts);
        // The bottoms of the two lines are aligned and the unit is then raised by 3 pixels, since
        // the larger value has more space below its baseline.
        KvText::draw(p, QRectF(inner.left() + valueSize.width() + 4, valueTop + valueH - unitH - 3, unitSize.width() + 1, unitH), unit, unit_,
                     {.textScale = ts});
    }
    if (delta_.percent) {
        TextStyle pct = heroCaption(11, 800);
        pct.color = deltaColor();
        const double y = valueTop + valueH + 2;
        const QString text = deltaText();
        const QSizeF pctSize = KvText::measure(pct, text, KvText::kUnbounded, {.textScale = ts});
        KvText::draw(p, QRectF(inner.left(), y, pctSize.width() + 1, pctSize.height()), pct, text, {.textScale = ts});
        // The comparison label stands to the right of the percentage on the same line and takes
        // the remaining width. With an inner width of 116 and a percentage 40 wide, it has 70
        // before it is shortened.
        if (delta_.label) {
            TextStyle lab = heroCaption(10, 600);
            lab.color = soft;
            KvText::draw(p, QRectF(inner.left() + pctSize.width() + 6, y + 1, inner.width() - pctSize.width() - 6, pctSize.height()), lab,
                         *delta_.label, {.ellipsis = true, .textScale = ts});
        }
    }
    // An accent ring would vanish on the accent fill, so the emphasised tile draws it in its text
    // colour.
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 2, emphasised_ ? strong : t.accent);
}

// These keys have to stay in step with the tiles built in the constructor and with the lookups in
// refresh().
const QStringList& MacOSAnalyticsHeroStrip::metricKeys() {
    static const QStringList keys{QStringLiteral("distance"), QStringLiteral("speed"), QStringLiteral("hsr"), QStringLiteral("sprints"),
                                  QStringLiteral("load")};
    return keys;
}

MacOSAnalyticsHeroStrip::MacOSAnalyticsHeroStrip(ProviderContainer& container, Inputs inputs, QWidget* parent)
    : KvWidget(parent), container_(container), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("MacOSAnalyticsHeroStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 0, 20, 0);
    v->setSpacing(12);
    auto* band = new QHBoxLayout;
    band->setSpacing(20);

    // Who: the initial, position, name, minutes and context.
    auto* identity = new QWidget(this);
    identity->setObjectName(QStringLiteral("heroIdentity"));
    identity->setMinimumWidth(160);
    identity->setMaximumWidth(240);
    auto* ih = new QHBoxLayout(identity);
    ih->setContentsMargins(0, 0, 0, 0);
    ih->setSpacing(12);
    const QString name = inputs_.playerName;
    // An empty name gives "?", so the square is never blank; "anna" gives "A".
    initial_ = new HeroInitial(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
    ih->addWidget(initial_, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    if (inputs_.positionLabel && !inputs_.positionLabel->isEmpty()) {
        auto* position = heroText(inputs_.positionLabel->toUpper(), heroCaption(10, 800), KvColor::accent);
        position->setObjectName(QStringLiteral("heroPosition"));
        who->addWidget(position);
    }
    auto* nameLabel = heroText(name, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    nameLabel->setObjectName(QStringLiteral("heroName"));
    nameLabel->setEllipsis(true);
    // Ignoring the label's own width lets a long name shrink and end in an ellipsis instead of
    // forcing the block wider.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    who->addWidget(nameLabel);
    // Empty parts are left out before joining, so there is no stray separator, and with both empty
    // the line isn't created at all.
    QStringList meta;
    if (!inputs_.minutesLabel.isEmpty()) meta << inputs_.minutesLabel;
    if (!inputs_.contextLine.isEmpty()) meta << inputs_.contextLine;
    if (!meta.isEmpty()) {
        auto* line = KvLabel::wrapping(meta.join(QStringLiteral(" · ")).toUpper(), heroCaption(10, 600), KvColor::inkSubtle);
        line->setReadableOn(KvColor::surface);
        line->setMaxLines(2);
        line->setEllipsis(true);
        line->setObjectName(QStringLiteral("heroMeta"));
        who->addWidget(line);
    }
    // Takes the spare height, which keeps the text at the top beside the initial.
    who->addStretch(1);
    ih->addLayout(who, 1);
    band->addWidget(identity, 1);

    // The header row over the figures.
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The chip comes from the session row and is made once; a refresh doesn't touch it. An
    // intensity other than the three known words still gets a chip, in the neutral tone.
    if (inputs_.row.session_intensity) {
        const QString value = inputs_.row.session_intensity->toUpper();
        // The intensity chip: its text on a tint of the intensity's tone.
        KvBadgeTone tone = KvBadgeTone::neutral;
        if (value == QStringLiteral("RED")) tone = KvBadgeTone::danger;
        else if (value == QStringLiteral("AMBER")) tone = KvBadgeTone::warning;
        else if (value == QStringLiteral("GREEN")) tone = KvBadgeTone::success;
        chip_ = new KvBadge(QStringLiteral("INTENSITY: ") + value, tone, KvBadgeSize::regular, true);
        chip_->setObjectName(QStringLiteral("heroIntensity"));
        header->addWidget(chip_);
    }
    header->addStretch(1);
    // Created empty; the first refresh() fills in the comparison summary.
    summary_ = heroText(QString(), heroCaption(10, 700), KvColor::inkSubtle);
    summary_->setObjectName(QStringLiteral("heroSummary"));
    header->addWidget(summary_);
    right->addLayout(header);
    auto* figures = new HeroFigureRow;
    const struct {
        const char* key;
        const char* label;
    } specs[] = {{"distance", "DIST"}, {"speed", "TOP"}, {"hsr", "HSR"}, {"sprints", "SPRINTS"}, {"load", "LOAD SCORE"}};
    for (const auto& s : specs) {
        // The list of tiles is empty just for the first one, so the distance tile is the
        // emphasised one. The figure row is the parent and owns the tiles; the strip keeps plain
        // pointers for lookups.
        auto* tile = new HeroMetricTile(QLatin1String(s.key), QLatin1String(s.label), tiles_.empty(), figures);
        connect(tile, &HeroMetricTile::metricTapped, this, &MacOSAnalyticsHeroStrip::metricTapped);
        figures->row->addWidget(tile, 1);
        tiles_.push_back(tile);
    }
    right->addWidget(figures);
    band->addLayout(right, 4);
    v->addLayout(band);
    if (inputs_.pbAlert && !inputs_.pbAlert->isEmpty()) {
        banner_ = new HeroPbBanner(*inputs_.pbAlert);
        v->addWidget(banner_);
    }

    // Subscribing comes last, because a refresh needs the summary label and all five tiles. The
    // session row itself isn't watched: it was passed in as a copy.
    watches_.push_back(container_.listen(playerAnalyticsUIProvider, [this](const AnalyticsUIState&) { refresh(); }));
    watches_.push_back(container_.listen(speedUnitProvider, [this](const SpeedUnit&) { refresh(); }));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { refresh(); }));
    // Without a player id there are no personal bests to follow, and the reference passed in with
    // the inputs stays in use.
    if (inputs_.row.player_id)
        watches_.push_back(container_.listen(playerPersonalBestsProvider(*inputs_.row.player_id), [this](const auto&) { refresh(); }));
    // Fills the tiles at once instead of waiting for a first change.
    refresh();
}

MacOSAnalyticsHeroStrip::~MacOSAnalyticsHeroStrip() {
    // The callbacks hold a pointer to this strip, so they must be cut off before its members go.
    for (ProviderSubscription& w : watches_) w.close();
}

HeroMetricTile* MacOSAnalyticsHeroStrip::tile(const QString& key) const {
    for (HeroMetricTile* t : tiles_)
        if (t->key() == key) return t;
    // An unknown key gives null. The lookups in refresh() don't test for it, so a renamed key must
    // be changed in both places.
    return nullptr;
}

// The member is a plain widget pointer because the concrete class is local to this file. The cast
// holds as long as the constructor creates nothing else for it.
QString MacOSAnalyticsHeroStrip::initialText() const { return static_cast<HeroInitial*>(initial_)->text(); }
QString MacOSAnalyticsHeroStrip::summaryText() const { return summary_->text(); }
QString MacOSAnalyticsHeroStrip::intensityText() const { return chip_ ? chip_->text() : QString(); }
bool MacOSAnalyticsHeroStrip::showsPbBanner() const { return banner_ != nullptr; }

void MacOSAnalyticsHeroStrip::refresh() {
    const std::set<ComparisonType> modes = container_.read(playerAnalyticsUIProvider).comparisonModes;
    const SpeedUnit speed = container_.read(speedUnitProvider);
    const DistanceUnit distance = container_.read(distanceUnitProvider);
    const SessionDataModel& r = inputs_.row;
    summary_->setText(heroComparisonSummary(modes));
    // Works on a copy, so the personal best filled in next doesn't overwrite the references that
    // were passed in.
    HeroReferences refs = inputs_.references;
    // The share of the best from the same personal bests as the speed card, record and performance pages.
    if (r.player_id) refs.personalBestSpeedMs = personalBestTopSpeed(container_, *r.player_id);
    // Captures the references by reference and is called after the personal best has been set, so
    // each difference sees the updated value.
    const auto delta = [&](const char* key) { return heroFigureDelta(QLatin1String(key), r, modes, refs); };
    tile(QStringLiteral("distance"))
        ->setFigure(r.total_distance_m ? formatDistance(distance, *r.total_distance_m) : QStringLiteral("—"), label(distance), delta("distance"));
    tile(QStringLiteral("speed"))->setFigure(r.max_speed_ms ? formatSpeed(speed, *r.max_speed_ms) : QStringLiteral("—"), label(speed), delta("speed"));
    // Filled by position: distance first, then speed.
    const MetricUnits units{distance, speed};
    const MetricColumnDef& hsr = metricDef(QStringLiteral("hsr_distance_m"));
    // With kilometres chosen the catalog formats the figure. For another unit the stored number is
    // shown without decimals, so 412.6 reads "413".
    tile(QStringLiteral("hsr"))
        ->setFigure(!r.hsr_distance_m ? QStringLiteral("—")
                    : distance == DistanceUnit::kilometers ? metricFigure(hsr, *r.hsr_distance_m, units)
                                                           : heroWhole(r.hsr_distance_m),
                    metricUnit(hsr, units), delta("hsr"));
    // A count has no unit, so the tile gets an empty one and gives the value the full width.
    tile(QStringLiteral("sprints"))
        ->setFigure(r.sprint_efforts ? QString::number(*r.sprint_efforts) : QStringLiteral("—"), QString(), delta("sprints"));
    const MetricColumnDef& loadScore = metricDef(QStringLiteral("load_score"));
    tile(QStringLiteral("load"))
        ->setFigure(r.load_score ? metricFigure(loadScore, *r.load_score, units) : QStringLiteral("—"), metricUnit(loadScore, units),
                    delta("load"));
}

} // namespace kv
