/*
 * Turns the state of the insight providers into two nested cards. The outer one condenses the
 * insight counts into a verdict and, when tapped, animates open a panel; the list inside that
 * panel reads the insights themselves and builds one row for each it shows. Both listen on the
 * container, and a notification only triggers refresh(), which reads the current state again
 * instead of using the delivered value. The drawing sits in lambdas installed on tap targets,
 * holding copies of the data, so changed data needs a new painter while hover and opening progress
 * are taken up at the next repaint.
 */
#include "app/pages/home/attention_cards.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/config/route_paths.h"
#include "app/pages/home/home_card.h"
#include "app/providers/dashboard/player_risk_provider.h"
#include "app/providers/today/coach_insights_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kv {

// The name is already on the row's first line, so it is cut out of the title here. With the name
// "Ana Silva", "Ana Silva workload rising" becomes "workload rising" and "Injury risk for Ana
// Silva" becomes "Injury risk". A title made of the name alone would leave nothing, so the full
// title is returned instead; the same happens when there is no name to remove.
QString attentionReason(const CoachInsight& insight) {
    const QString name = insight.playerName.value_or(QString());
    if (name.isEmpty()) return insight.title;
    QString rest;
    if (insight.title.startsWith(name)) {
        rest = insight.title.mid(name.size());
    } else {
        rest = insight.title;
        // The longer " for <name>" is tried before the bare " <name>". In the other order the name
        // would go first and leave a dangling "for" at the end of the text.
        const QString forName = QStringLiteral(" for ") + name;
        if (const qsizetype at = rest.indexOf(forName); at >= 0) rest.remove(at, forName.size());
        const QString blankName = QStringLiteral(" ") + name;
        if (const qsizetype at = rest.indexOf(blankName); at >= 0) rest.remove(at, blankName.size());
    }
    rest = rest.trimmed();
    return rest.isEmpty() ? insight.title : rest;
}

// Critical and high count as urgent and share one title, and the tone then tells them apart: one
// critical gives red, two high and no critical give amber. Three medium insights are neither
// urgent nor zero in total, so they end in the last return as "INSIGHTS" in the muted tone.
AttentionVerdict attentionVerdict(const InsightCounts& c) {
    const int urgent = c.critical + c.high;
    const int total = c.total();
    const KvColor tone = c.critical >= 1 ? KvColor::red : urgent > 0 ? KvColor::amber : total == 0 ? KvColor::green : KvColor::inkMuted;
    if (urgent > 0) return {QStringLiteral("ATTENTION REQUIRED"), QStringLiteral("⚠"), tone};
    if (total == 0) return {QStringLiteral("ALL CLEAR"), QStringLiteral("✓"), tone};
    return {QStringLiteral("INSIGHTS"), QStringLiteral("i"), tone};
}

namespace {

// Medium shares amber with high here, although the verdict above does not treat medium as urgent.
// Low leaves the switch by break, so the return after it serves both low and a value outside the
// enum.
KvColor attentionRowColor(InsightPriority p) {
    switch (p) {
    case InsightPriority::critical: return KvColor::red;
    case InsightPriority::high:
    case InsightPriority::medium: return KvColor::amber;
    case InsightPriority::low: break;
    }
    return KvColor::green;
}

// The star is the fallback as well as the glyph for noteworthyPattern, which is why that case only
// breaks.
QString attentionTypeGlyph(InsightType type) {
    switch (type) {
    case InsightType::injuryRisk: return QStringLiteral("⚠");
    case InsightType::performanceTrend: return QStringLiteral("∿");
    case InsightType::trainingRecommendation: return QStringLiteral("▣");
    case InsightType::noteworthyPattern: break;
    }
    return QStringLiteral("★");
}

QString attentionPriorityLabel(InsightPriority p) {
    switch (p) {
    case InsightPriority::critical: return QStringLiteral("CRIT");
    case InsightPriority::high: return QStringLiteral("HIGH");
    case InsightPriority::medium: return QStringLiteral("MED");
    case InsightPriority::low: break;
    }
    return QStringLiteral("LOW");
}

// A glyph on a light tint of its tone.
void attentionGlyphTile(QPainter& p, const QRectF& r, const QString& glyph, const QColor& tone, const QColor& behind, const KvTokens& t) {
    // The glyph's colour is asked for against the mixed fill and not against the surface behind
    // it, since the fill is what the glyph is drawn on.
    const QColor fill = mixColor(behind, tone, 0.16);
    KvPaint::box(p, r, 6, fill);
    paintKvIcon(p, r, KvIcon::text(glyph), r.height() * 0.5, t.readable(tone, fill));
}

class AttentionDivider : public KvWidget {
public:
    explicit AttentionDivider(QWidget* parent) : KvWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
    }
};

// The list's empty state: a green tick tile, ALL CLEAR and a line below.
class AttentionEmptyState : public KvWidget {
public:
    explicit AttentionEmptyState(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("attentionEmpty"));
        setFixedHeight(64);
        setAccessibleName(QStringLiteral("All clear. No urgent issues require your attention."));
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        attentionGlyphTile(p, QRectF(4, 14, 36, 36), QStringLiteral("✓"), t.green, t.surface, t);
        TextStyle title = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800, .letterSpacing = 1.0});
        title.color = t.readable(t.green, t.surface);
        KvText::draw(p, QRectF(52, 12, width() - 56, 20), title, QStringLiteral("ALL CLEAR"), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        TextStyle line = KvTheme::sansStyle({.fontSize = 12});
        line.color = t.readable(t.inkMuted, t.surface);
        KvText::draw(p, QRectF(52, 32, width() - 56, 20), line, QStringLiteral("No urgent issues require your attention."),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }
};

// Paints one row from the outside in: tile on the left, chevron and badge on the right, then the
// two text lines in what remains. The steps depend on each other, because the text width comes
// from the badge's left edge and each text colour is matched to the row's own fill.
void paintInsightRow(QPainter& p, const QRectF& r, const KvTokens& t, double hover, const CoachInsight& insight, double scale) {
    const QColor tone = t.color(attentionRowColor(insight.priority));
    // The tint grows from 7% of the tone at rest to 12% at full hover. Everything placed on the
    // row below takes this fill as its background, so it has to be computed first.
    const QColor fill = mixColor(t.surface, tone, 0.07 + 0.05 * hover);
    KvPaint::box(p, r, 6, fill, withOpacity(tone, 0.35));
    p.fillRect(QRectF(r.left() + 1, r.top() + 6, 3, r.height() - 12), tone);
    attentionGlyphTile(p, QRectF(r.left() + 14, r.center().y() - 16, 32, 32), attentionTypeGlyph(insight.type), tone, fill, t);

    // The badge first, so the texts know their width.
    double badgeW = 0;
    // Only the left edge of this zero-width area is used, as the badge's right end. It stays 30
    // short of the row's edge because the chevron takes the strip from 26 to 6 before it.
    const QRectF badgeArea(r.right() - 30, r.top(), 0, r.height());
    const Json* meta = insight.metadata && insight.metadata->is_object() ? &*insight.metadata : nullptr;
    // Must stay the same test as in attentionBadgeText(), which picks the text. If the two
    // differed, a figure could be drawn in the style meant for a priority label, or the reverse.
    const bool acwr = meta && meta->contains("acwr") && (*meta)["acwr"].is_number();
    TextStyle badge = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800});
    const QString badgeText = attentionBadgeText(insight);
    badgeW = KvText::measure(badge, badgeText, KvText::kUnbounded, {.textScale = scale}).width() + 14;
    const QRectF badgeBox(badgeArea.left() - badgeW, r.center().y() - 11, badgeW, 22);
    // A measured figure gets a light tint with toned text, a priority label a solid fill, so the
    // two kinds of badge can be told apart before they are read.
    if (acwr) {
        const QColor bf = mixColor(fill, tone, 0.18);
        KvPaint::box(p, badgeBox, 4, bf);
        badge.color = t.readable(tone, bf);
    } else {
        KvPaint::box(p, badgeBox, 4, tone);
        badge.color = t.onFill(tone);
    }
    KvText::draw(p, badgeBox, badge, badgeText, {.alignment = Qt::AlignCenter, .textScale = scale});

    const double x = r.left() + 58;
    // In a row 300 wide with a badge 40 wide, the badge runs from 230 to 270, and with x at 58 the
    // text gets 230 - 10 - 58 = 162.
    const double w = badgeBox.left() - 10 - x;
    TextStyle name = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700});
    name.color = t.ink;
    const QString first = insight.playerName ? *insight.playerName : insight.title;
    // Holding back 18 keeps a long name from pushing the trend arrow into the badge: the name is
    // cut with an ellipsis and the arrow follows directly after it. A short name keeps its
    // measured width, so the arrow sits close to it.
    const double nameW = std::min(w - 18, KvText::measure(name, first, KvText::kUnbounded, {.textScale = scale}).width());
    KvText::draw(p, QRectF(x, r.top() + 9, nameW, 20), name, first, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    if (meta && meta->contains("trend") && (*meta)["trend"].is_string()) {
        const std::string trend = (*meta)["trend"].get<std::string>();
        // Up is drawn red and down green, so a rise reads as the warning. Any other text in the
        // field gives a dash in the subtle colour, and a field that is absent or not a string
        // draws nothing.
        const QString arrow = trend == "up" ? QStringLiteral("↑") : trend == "down" ? QStringLiteral("↓") : QStringLiteral("–");
        const QColor c = trend == "up" ? t.red : trend == "down" ? t.green : t.inkSubtle;
        TextStyle a = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 800});
        a.color = t.readable(c, fill);
        KvText::draw(p, QRectF(x + nameW + 4, r.top() + 9, 16, 20), a, arrow, {.alignment = Qt::AlignCenter, .textScale = scale});
    }
    TextStyle reason = KvTheme::sansStyle({.fontSize = 12});
    reason.color = t.readable(t.inkMuted, fill);
    KvText::draw(p, QRectF(x, r.top() + 30, w, 18), reason, attentionReason(insight),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    TextStyle chevron = KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600});
    chevron.color = t.readable(t.inkSubtle, fill);
    KvText::draw(p, QRectF(r.right() - 26, r.top(), 20, r.height()), chevron, QStringLiteral("›"), {.alignment = Qt::AlignCenter, .textScale = scale});
}

} // namespace

QString attentionBadgeText(const CoachInsight& insight) {
    // Object, key and type are checked in this order before the value is read, so metadata of
    // another shape falls through to the priority label. An "acwr" of 1.5 gives "1.50"; the same
    // figure stored as text gives the label.
    const Json* meta = insight.metadata && insight.metadata->is_object() ? &*insight.metadata : nullptr;
    if (meta && meta->contains("acwr") && (*meta)["acwr"].is_number()) return toStringAsFixed((*meta)["acwr"].get<double>(), 2);
    return attentionPriorityLabel(insight.priority);
}

// ---- the list -----------------------------------------------------------------------------

AttentionRequiredCard::AttentionRequiredCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("AttentionRequiredCard"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    // One handler serves both subscriptions. It ignores the value it is handed, as refresh() reads
    // what it needs itself.
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(coachInsightsTodayProvider, again));
    // Rebuilt when the risk counts change; their value is not shown.
    watches_.push_back(container_.listen(playerRiskCountsProvider, again));
    refresh();
}

AttentionRequiredCard::~AttentionRequiredCard() {
    // The handlers capture this, so the subscriptions are closed before the widget goes away.
    for (auto& w : watches_) w.close();
}

// Rebuilds the list from nothing for each change of data and each tap on the toggle. What was
// added last time is in shown_, so whatever a branch below adds to the column must be put there
// too, or it would stay on screen after the next refresh.
void AttentionRequiredCard::refresh() {
    for (QWidget* w : shown_) {
        // refresh() can be running inside the tapped signal of the very toggle it removes, so the
        // old widgets are deleted later and not on the spot. Hiding them first takes them out of
        // the layout at once, before the event loop gets to the deletion.
        w->hide();
        w->deleteLater();
    }
    shown_.clear();
    // The accessors hand these pointers out, so they are dropped before the rebuild and do not
    // lead to widgets waiting for deletion.
    rows_.clear();
    toggle_ = nullptr;
    toggleText_.clear();
    const auto& state = container_.read(coachInsightsTodayProvider);
    if (state.isLoading()) {
        content_ = Content::loading;
        auto* spinner = new KvSpinner(22, 2.5, this);
        column_->addWidget(spinner, 0, Qt::AlignHCenter);
        shown_.push_back(spinner);
    } else if (state.hasError() || !state.valueOrNull() || state.valueOrNull()->empty()) {
        content_ = Content::empty;
        auto* empty = new AttentionEmptyState(this);
        column_->addWidget(empty);
        shown_.push_back(empty);
    } else {
        content_ = Content::rows;
        const std::vector<CoachInsight>& insights = *state.valueOrNull();
        const size_t limit = expanded_ ? 8 : 3;
        for (size_t i = 0; i < insights.size() && i < limit; ++i) {
            // A copy, because the painter set below outlives this call and the provider's list may
            // have been replaced by the time the row is painted.
            const CoachInsight insight = insights[i];
            // Created without a painter, since the painter needs the finished row to ask for its
            // text scale.
            auto* row = homeTapTarget({}, QSize(300, 56), this);
            setHomePainter(row, [row, insight](QPainter& p, const QRectF& r, const KvTokens& t, double hover) {
                paintInsightRow(p, r, t, hover, insight, row->textScale());
            });
            row->setObjectName(QStringLiteral("insightRow"));
            row->setAccessibleName((insight.playerName ? *insight.playerName + QStringLiteral(", ") : QString()) + attentionReason(insight));
            const std::optional<QString> player = insight.playerId;
            KvNavigator& navigation = navigation_;
            // The id is captured by value, the navigator by reference, so the navigator has to
            // outlive the rows. A row whose insight has no player id, or an empty one, ignores the
            // tap.
            connect(row, &KvButtonBase::tapped, this, [player, &navigation] {
                if (player && !player->isEmpty()) navigation.push(paths::playerDetails(*player));
            });
            column_->addWidget(row);
            rows_.push_back(row);
            shown_.push_back(row);
        }
        // Once expanded, the toggle is kept even if the data shrinks to three insights or fewer,
        // so the list can still be folded again. Folded, five insights give "SHOW 2 MORE ▾".
        if (insights.size() > 3 || expanded_) {
            toggleText_ = expanded_ ? QStringLiteral("SHOW LESS ▴") : QStringLiteral("SHOW %1 MORE ▾").arg(insights.size() - 3);
            const QString text = toggleText_;
            toggle_ = homeTapTarget(
                [text, this](QPainter& p, const QRectF& r, const KvTokens& t, double) {
                    TextStyle s = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.0});
                    s.color = t.readable(t.accent, t.surface);
                    KvText::draw(p, r, s, text, {.alignment = Qt::AlignCenter, .textScale = textScale()});
                },
                QSize(160, 32), this);
            toggle_->setObjectName(QStringLiteral("attentionToggle"));
            // Drops the last two characters, the space and the arrow, so a screen reader gets
            // "SHOW LESS" without the symbol.
            toggle_->setAccessibleName(text.chopped(2));
            connect(toggle_, &KvButtonBase::tapped, this, [this] {
                expanded_ = !expanded_;
                refresh();
            });
            column_->addWidget(toggle_);
            shown_.push_back(toggle_);
        }
    }
    updateGeometry();
    if (parentWidget()) parentWidget()->updateGeometry();
}

// ---- the verdict --------------------------------------------------------------------------

AttentionCollapsedCard::AttentionCollapsedCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("AttentionCollapsedCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new HomeCard(this, QMargins(0, 0, 0, 0));
    card->column()->setSpacing(0);
    outer->addWidget(card);
    // Starts with no painter; the refresh() at the end of the constructor installs the first one,
    // once the verdict and total are known.
    header_ = homeTapTarget({}, QSize(300, 60), card);
    header_->setObjectName(QStringLiteral("attentionHeader"));
    connect(header_, &KvButtonBase::tapped, this, [this] { toggle(); });
    card->column()->addWidget(header_);
    divider_ = new AttentionDivider(card);
    card->column()->addWidget(divider_);
    reveal_ = new QWidget(card);
    auto* revealColumn = new QVBoxLayout(reveal_);
    revealColumn->setContentsMargins(14, 12, 14, 14);
    // The list is created and subscribed together with the card, not on first opening, so its rows
    // are already there when the panel is revealed.
    list_ = new AttentionRequiredCard(container_, navigation, reveal_);
    revealColumn->addWidget(list_);
    // The closed state is set by hand because the handler below only runs when the animation
    // reports a value. It has to agree with progress_ starting at 0.
    reveal_->setMaximumHeight(0);
    auto* fade = new QGraphicsOpacityEffect(reveal_);
    fade->setOpacity(0);
    reveal_->setGraphicsEffect(fade);
    reveal_->hide();
    divider_->hide();
    card->column()->addWidget(reveal_);

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(220);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    // The one place where progress_ changes; opacity, height, visibility and the header's arrow
    // all follow from it. With a size hint of 200, progress 0.5 limits the panel to 100.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant& v) {
        progress_ = v.toDouble();
        fade->setOpacity(progress_);
        // Full height once open, so the list may grow and shrink with its toggle.
        reveal_->setMaximumHeight(progress_ >= 1 ? QWIDGETSIZE_MAX : int(progress_ * reveal_->sizeHint().height()));
        reveal_->setVisible(progress_ > 0);
        divider_->setVisible(progress_ > 0);
        header_->update();
    });
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(insightCountsProvider, again));
    refresh();
}

AttentionCollapsedCard::~AttentionCollapsedCard() {
    for (auto& w : watches_) w.close();
}

void AttentionCollapsedCard::finishAnimation() {
    // Jumping to the end time sends the final value through the valueChanged handler, so the panel
    // ends in the same state as after a full run.
    if (animation_->state() == QAbstractAnimation::Running) animation_->setCurrentTime(animation_->duration());
}

// Starts from the current progress_ and not from 0 or 1, so a tap during the movement turns it
// round without a jump: tapped at 0.4 while opening, it closes from 0.4. With a total of 0 the tap
// does nothing, in line with the header being set inactive in refresh().
void AttentionCollapsedCard::toggle() {
    if (total_ == 0) return;
    expanded_ = !expanded_;
    animation_->stop();
    animation_->setStartValue(progress_);
    animation_->setEndValue(expanded_ ? 1.0 : 0.0);
    animation_->start();
}

void AttentionCollapsedCard::refresh() {
    const InsightCounts counts = container_.read(insightCountsProvider);
    verdict_ = attentionVerdict(counts);
    total_ = counts.total();
    header_->setActive(total_ > 0);
    header_->setAccessibleName(verdict_.title + (total_ > 0 ? QStringLiteral(", %1 insights").arg(total_) : QString()));
    const AttentionVerdict v = verdict_;
    const int total = total_;
    // Verdict and total are copied into the painter, so new counts need a new one. progress_ is
    // read through this at paint time, which is why the animation only has to ask the header for
    // an update.
    setHomePainter(header_, [this, v, total](QPainter& p, const QRectF& r, const KvTokens& t, double hover) {
        const double scale = textScale();
        const QColor tone = t.color(v.tone);
        if (total > 0 && hover > 0) KvPaint::box(p, r, 8, withOpacity(tone, 0.05 * hover));
        p.fillRect(QRectF(r.left(), r.top() + 8, 3, r.height() - 16), tone);
        attentionGlyphTile(p, QRectF(r.left() + 16, r.center().y() - 16, 32, 32), v.glyph, tone, t.surface, t);
        TextStyle title = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 800, .letterSpacing = 1.0});
        title.color = t.ink;
        // The title starts at 60 and ends 100 before the right edge. The arrow and the gap beside
        // it take 44 of that, so a pill up to 56 wide stays clear of the title.
        KvText::draw(p, QRectF(r.left() + 60, r.top(), r.width() - 160, r.height()), title, v.title,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        if (total == 0) {
            TextStyle tick = KvTheme::sansStyle({.fontSize = 16, .fontWeight = 800});
            tick.color = t.readable(t.green, t.surface);
            KvText::draw(p, QRectF(r.right() - 40, r.top(), 24, r.height()), tick, QStringLiteral("✓"), {.alignment = Qt::AlignCenter, .textScale = scale});
            return;
        }
        // The arrow turns half a turn while opening.
        p.save();
        // The origin moves to the arrow's centre first, so the rotation turns it in place. The
        // save and restore around it keep the pill below from being moved and turned as well.
        p.translate(r.right() - 26, r.center().y());
        p.rotate(180.0 * progress_);
        TextStyle arrow = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700});
        arrow.color = t.readable(t.inkMuted, t.surface);
        KvText::draw(p, QRectF(-10, -10, 20, 20), arrow, QStringLiteral("▾"), {.alignment = Qt::AlignCenter, .textScale = scale});
        p.restore();
        TextStyle pill = KvTheme::monoStyle({.fontSize = 12, .fontWeight = 800});
        const QColor fill = mixColor(t.surface, tone, 0.16);
        pill.color = t.readable(tone, fill);
        const QString n = QString::number(total);
        // At least 28 wide, so a single digit still gives a pill: a text 8 wide would need 24 and
        // gets 28, one 16 wide gets 32.
        const double w = std::max(28.0, KvText::measure(pill, n, KvText::kUnbounded, {.textScale = scale}).width() + 16);
        const QRectF box(r.right() - 44 - w, r.center().y() - 11, w, 22);
        KvPaint::box(p, box, 11, fill);
        KvText::draw(p, box, pill, n, {.alignment = Qt::AlignCenter, .textScale = scale});
    });
}

} // namespace kv
