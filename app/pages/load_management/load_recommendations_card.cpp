/*
 * Builds a recommendation card from one JSON map and paints it. The constructor reads the map
 * once, lays out title, rationale and two badges, and keeps pointers to the labels whose text the
 * getters read back. The static functions turn priority, intensity and confidence into colours,
 * icons and words. The priority's tone colours the icon square and title, and paintBody mixes it
 * into the card's background and border.
 */
#include "app/pages/load_management/load_recommendations_card.h"

#include "app/components/kv_label.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kv {

namespace {
constexpr char32_t kPsychology = 0xea4a, kBed = 0xe53a, kWalk = 0xe536, kRun = 0xe566, kFlash = 0xe3e7, kHelp = 0xe887,
                   kAnalytics = 0xef3e;

// A missing key or a value that is not a string gives an empty string, so an incomplete map leaves
// a blank label. The key is checked before it is read.
QString text(const Json& m, const char* key) {
    return m.contains(key) && m[key].is_string() ? QString::fromStdString(m[key].get<std::string>()) : QString();
}
// A missing or non-numeric value counts as 0, so a map without "confidence" shows "0%" and "Very
// Low Confidence".
double number(const Json& m, const char* key) { return m.contains(key) && m[key].is_number() ? m[key].get<double>() : 0.0; }
} // namespace

// The match is exact and case-sensitive: "red" or an empty string falls through to the muted ink.
KvColor LoadRecommendationsCard::_getPriorityColor(const QString& priority) {
    if (priority == QLatin1String("RED")) return KvColor::red;
    if (priority == QLatin1String("ORANGE") || priority == QLatin1String("YELLOW")) return KvColor::amber;
    if (priority == QLatin1String("GREEN")) return KvColor::green;
    if (priority == QLatin1String("BLUE")) return KvColor::accent;
    if (priority == QLatin1String("GRAY")) return kDisabled;
    return KvColor::inkMuted;
}

// The five known codes get fixed words. A code outside them is shown as it came, with the help
// icon and muted ink, so a new intensity stays visible; "UNKNOWN" has the same icon but the
// disabled colour.
LoadRecommendationsCard::Badge LoadRecommendationsCard::_buildIntensityBadge(const QString& intensity) {
    if (intensity == QLatin1String("REST")) return {QStringLiteral("REST"), kBed, KvColor::red};
    if (intensity == QLatin1String("LOW")) return {QStringLiteral("LOW INTENSITY"), kWalk, KvColor::amber};
    if (intensity == QLatin1String("MODERATE")) return {QStringLiteral("MODERATE"), kRun, KvColor::green};
    if (intensity == QLatin1String("HIGH")) return {QStringLiteral("HIGH INTENSITY"), kFlash, KvColor::accent};
    if (intensity == QLatin1String("UNKNOWN")) return {QStringLiteral("UNKNOWN"), kHelp, kDisabled};
    return {intensity, kHelp, KvColor::inkMuted};
}

// The bands are tested from the top and their lower bounds are inclusive: 90 is high, 89 and 70
// are medium, 69 and 50 are low, 49 is very low. Changing the order would let a lower band catch
// the higher values. Medium and low share amber, so only the words tell them apart.
LoadRecommendationsCard::Badge LoadRecommendationsCard::_buildConfidenceBadge(double confidence) {
    if (confidence >= 90) return {QStringLiteral("High Confidence"), kAnalytics, KvColor::green};
    if (confidence >= 70) return {QStringLiteral("Medium Confidence"), kAnalytics, KvColor::amber};
    if (confidence >= 50) return {QStringLiteral("Low Confidence"), kAnalytics, KvColor::amber};
    return {QStringLiteral("Very Low Confidence"), kAnalytics, kDisabled};
}

// tone_ is worked out from map_, not from the parameter that has been moved from, so map_ must
// stay declared before tone_ in the class.
LoadRecommendationsCard::LoadRecommendationsCard(Json recommendation, QWidget* parent)
    : KvWidget(parent), map_(std::move(recommendation)), tone_(_getPriorityColor(text(map_, "priority_color"))) {
    setObjectName(QStringLiteral("loadRecommendationsCard"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* square = new RtpTintBox(tone_, KvColor::surface, this);
    square->setRadius(8);
    square->setTintOpacity(0.2);
    square->setFixedSize(44, 44);
    auto* sq = new QVBoxLayout(square);
    sq->setContentsMargins(0, 0, 0, 0);
    sq->addWidget(new RtpIcon(kPsychology, 24, tone_, square), 0, Qt::AlignCenter);
    head->addWidget(square, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* over = new KvLabel(QStringLiteral("AI Recommendation"), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, this);
    titles->addWidget(over);
    title_ = KvLabel::wrapping(text(map_, "recommendation"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), tone_, this);
    title_->setObjectName(QStringLiteral("recommendationTitle"));
    titles->addWidget(title_);
    // The stretch gives the titles the width left beside the fixed 44 pixel square, and the
    // wrapping title breaks its lines within it.
    head->addLayout(titles, 1);
    v->addLayout(head);

    auto* block = new RtpTintBox(std::nullopt, KvColor::surface, this);
    block->setTintOpacity(0.5);
    block->setRadius(8);
    auto* b = new QVBoxLayout(block);
    b->setContentsMargins(12, 10, 12, 10);
    rationale_ = KvLabel::wrapping(text(map_, "rationale"), KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, block);
    rationale_->setObjectName(QStringLiteral("recommendationRationale"));
    b->addWidget(rationale_);
    v->addWidget(block);

    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    const Badge in = _buildIntensityBadge(text(map_, "recommended_intensity"));
    auto* inBox = new RtpTintBox(in.color, KvColor::surface, this);
    inBox->setObjectName(QStringLiteral("intensityBadge"));
    inBox->setRadius(6);
    inBox->setTintOpacity(0.16);
    auto* ib = new QHBoxLayout(inBox);
    ib->setContentsMargins(10, 6, 10, 6);
    ib->setSpacing(6);
    ib->addWidget(new RtpIcon(in.icon, 16, in.color, inBox));
    intensity_ = new KvLabel(in.text, KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700}), in.color, inBox);
    intensity_->setObjectName(QStringLiteral("intensityText"));
    inBox->keepReadable(intensity_, in.color);
    ib->addWidget(intensity_);
    badges->addWidget(inBox, 0);

    // The same number feeds both the percentage and the band: 82.4 is printed as "82%" beside
    // "Medium Confidence".
    const double conf = number(map_, "confidence");
    const Badge band = _buildConfidenceBadge(conf);
    auto* cBox = new RtpTintBox(band.color, KvColor::surface, this);
    cBox->setObjectName(QStringLiteral("confidenceBadge"));
    cBox->setRadius(6);
    cBox->setTintOpacity(0.16);
    cBox->setToolTip(QStringLiteral("Confidence based on data completeness and recency"));
    auto* cb = new QHBoxLayout(cBox);
    cb->setContentsMargins(10, 6, 10, 6);
    cb->setSpacing(6);
    cb->addWidget(new RtpIcon(band.icon, 14, band.color, cBox));
    confidence_ = new KvLabel(toStringAsFixed(conf, 0) + QLatin1Char('%'), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700}),
                              band.color, cBox);
    confidence_->setObjectName(QStringLiteral("confidenceText"));
    cBox->keepReadable(confidence_, band.color);
    cb->addWidget(confidence_);
    band_ = new KvLabel(band.text, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, cBox);
    band_->setObjectName(QStringLiteral("confidenceLabel"));
    // The band's words are the part that gives way in a narrow card: the confidence badge takes
    // the width left by the intensity badge, and this label, the stretched one within it, is cut
    // with an ellipsis.
    band_->setEllipsis(true);
    cBox->keepReadable(band_, KvColor::inkMuted);
    cb->addWidget(band_, 1);
    badges->addWidget(cBox, 1);
    v->addLayout(badges);
}

// These getters read the labels, so they return the words on the card, such as "LOW INTENSITY",
// and not the raw codes of the map.
QString LoadRecommendationsCard::titleText() const { return title_->text(); }
QString LoadRecommendationsCard::rationaleText() const { return rationale_->text(); }
QString LoadRecommendationsCard::intensityText() const { return intensity_->text(); }
QString LoadRecommendationsCard::confidenceText() const { return confidence_->text(); }
QString LoadRecommendationsCard::confidenceLabel() const { return band_->text(); }

void LoadRecommendationsCard::paintBody(QPainter& p, const KvTokens& t) {
    const QColor tone = t.color(tone_);
    QPainterPath path;
    // The half-pixel inset puts the centre of the 1 pixel border on pixel centres, so the line is
    // not cut off at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor fill = mixColor(t.surface, tone, 0.08);
    p.fillPath(path, fill);
    // The title's colour is set during painting because it depends on the current tokens and on
    // the mixed fill behind it, neither of which the constructor has.
    title_->setFixedColor(t.readable(tone, fill));
    p.setPen(QPen(withOpacity(tone, 0.35), 1));
    p.drawPath(path);
}

} // namespace kv
