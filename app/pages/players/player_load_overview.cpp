/*
 * Builds a player's training-load panel as a column of sections that follow their providers. The
 * constructor lays out empty hosts, subscribes the show methods, then runs them once. A show
 * method reads its provider afresh and swaps a newly built body into its host; the weekly trends
 * chart alone is updated in place. Ring and load cards share a grid that stacks them below 600 px.
 * The ring, acute and chronic load come from the PlayerPerformance given at construction, so a
 * provider change alters at most their unit. The return-to-play button pushes the tracker page and
 * reloads the entry once it closes.
 */
#include "app/pages/players/player_load_overview.h"

#include "app/components/acwr_ring.h"
#include "app/components/kv_label.h"
#include "app/components/kv_line_chart.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/components/return_to_play/rtp_status_components.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_page_route.h"
#include "app/models/display_units.h"
#include "app/pages/load_management/load_recommendations_card.h"
#include "app/pages/load_management/load_trends_chart.h"
#include "app/pages/return_to_play/return_to_play_tracker_page.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/player_performance/player_stats_provider.h"
#include "app/models/load_management/load_recommendations.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Code points from Unicode's private use area: they give a picture only in the icon font and would
// show as blanks or boxes in a text font, so they go to icon widgets and not into label strings.
constexpr char32_t kFlash = 0xe3e7, kTrendUp = 0xe8e5, kBolt = 0xea0b, kHealing = 0xe3f3, kCheckCircle = 0xe86c,
                   kWarning = 0xe002, kClock = 0xe192, kError = 0xe000, kInfo = 0xe88e, kHelp = 0xe887,
                   kLightbulb = 0xe90f, kArrowForward = 0xe5c8;

QString formatValue(double value, int decimals) { return toStringAsFixed(value, decimals); }

// One load figure: a tinted card with an icon, the title and the value in its colour. From
// 200 px of width the large icon stands left of title and value, below that a small icon and the
// title form a row above the value.
class LoadCard : public RtpTintBox {
public:
    // The texts are fixed here and have no setters; showCards() builds new cards when a value or
    // the unit changes. The children must all exist before relayout() runs, since it uses every
    // one of them.
    LoadCard(const QString& title, double value, const QString& unit, int decimals, char32_t icon, KvColor color, QWidget* parent)
        : RtpTintBox(color, KvColor::surface, parent), color_(color) {
        setObjectName(QStringLiteral("loadCard"));
        setRadius(10);
        setMinimumHeight(84);
        title_ = new KvLabel(title, KvTheme::sansStyle({.fontSize = 12, .fontWeight = 500}), KvColor::inkMuted, this);
        title_->setObjectName(QStringLiteral("loadCardTitle"));
        title_->setEllipsis(true);
        keepReadable(title_, KvColor::inkMuted);
        value_ = new OneLineLabel(formatValue(value, decimals) + QLatin1Char(' ') + unit,
                                  KvTheme::sansStyle({.fontSize = 20, .fontWeight = 700}), this);
        value_->setObjectName(QStringLiteral("loadCardValue"));
        bigIcon_ = new RtpIcon(icon, 28, color, this);
        smallIcon_ = new RtpIcon(icon, 16, color, this);
        relayout();
    }
    QString title() const { return title_->text(); }
    QString value() const { return value_->text(); }
    KvColor color() const { return color_; }
    bool compact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        RtpTintBox::resizeEvent(e);
        relayout();
    }
    void paintEvent(QPaintEvent* e) override {
        // The value's colour is worked out at each paint, from the current tokens and the card's
        // fill, so it stays readable after a theme change. It must be set before the base class
        // paints.
        value_->setColor(tokens().readable(tokens().color(color_), fillColor()));
        RtpTintBox::paintEvent(e);
    }

private:
    // Places the children by hand, as the card has no layout. It runs on construction and on each
    // resize, and both icons exist all the time with one of them hidden, so crossing 200 px
    // creates nothing.
    void relayout() {
        compact_ = width() < 200;
        const int w = width(), pad = 14;
        const int titleH = title_->sizeHint().height(), valueH = value_->sizeHint().height();
        bigIcon_->setVisible(!compact_);
        smallIcon_->setVisible(compact_);
        if (!compact_) {
            const int iconW = 36;
            // Centres the title, a 4 px gap and the value as one block, but not higher than the
            // padding. With a title of 16 and a value of 26 in a height of 84, top is (84 - 16 - 4
            // - 26) / 2 = 19.
            const int top = std::max(pad, (height() - titleH - 4 - valueH) / 2);
            bigIcon_->setGeometry(pad, (height() - iconW) / 2, iconW, iconW);
            const int x = pad + iconW + 12;
            title_->setGeometry(x, top, std::max(0, w - x - pad), titleH);
            // At a width of 240 the texts start at 14 + 36 + 12 = 62 and are 240 - 62 - 14 = 164
            // wide. The lower bound of 0 guards against a negative width.
            value_->setGeometry(x, top + titleH + 4, std::max(0, w - x - pad), valueH);
        } else {
            const int top = std::max(10, (height() - titleH - 6 - valueH) / 2);
            smallIcon_->setGeometry(pad - 4, top, 20, titleH);
            // The narrow form has side margins of 10. At a width of 160 the icon spans 10 to 30
            // and the title 34 to 150, while the value below spans 10 to 150.
            title_->setGeometry(pad + 20, top, std::max(0, w - pad * 2 - 16), titleH);
            value_->setGeometry(pad - 4, top + titleH + 6, std::max(0, w - pad * 2 + 8), valueH);
        }
    }
    KvColor color_;
    KvLabel* title_;
    OneLineLabel* value_;
    RtpIcon* bigIcon_;
    RtpIcon* smallIcon_;
    bool compact_ = false;
};

// A section's one-line note: an error in red, else an information in muted ink.
class SectionNote : public QWidget {
public:
    // A note has to be the section's body itself and not sit inside another box, because notes()
    // recognises it by the type of the body.
    SectionNote(const QString& message, bool error, QWidget* parent) : QWidget(parent) {
        setObjectName(error ? QStringLiteral("sectionNoteError") : QStringLiteral("sectionNote"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(8);
        h->addWidget(new RtpIcon(error ? kError : kInfo, 16, error ? KvColor::red : KvColor::inkSubtle, this));
        label_ = new KvLabel(message, KvTheme::sansStyle({.fontSize = 13}), error ? KvColor::red : KvColor::inkMuted, this);
        label_->setObjectName(QStringLiteral("sectionNoteText"));
        h->addWidget(label_, 1);
    }
    QString text() const { return label_->text(); }

private:
    KvLabel* label_;
};

KvLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, parent);
    l->setObjectName(QStringLiteral("loadSectionTitle"));
    return l;
}

// Puts body in host in place of the one before.
void replace(QVBoxLayout* host, QWidget*& current, QWidget* body) {
    // The old body is hidden at once but deleted later, from the event loop, so a body whose own
    // signal led here is not destroyed while it is still running. Pointers to widgets inside the
    // old body dangle after that, so callers clear or reassign theirs.
    if (current) {
        host->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    // A null body leaves the host empty, which is how a section disappears. A body added while the
    // panel is on screen is made visible by the layout, so no show() is needed.
    current = body;
    if (body) host->addWidget(body);
}

// The host widget keeps its place in the column while its bodies come and go, so the sections stay
// in order whichever provider answers first. The caller gets the inner layout, which replace()
// works on.
QVBoxLayout* hostIn(QVBoxLayout* column, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    column->addWidget(w);
    return v;
}

} // namespace

// High is bad here, the reverse of recoveryColor(). The lower limit is strict too: 25 is still
// green and 26 is amber.
KvColor PlayerLoadOverview::fatigueColor(double v) {
    if (v > 75) return KvColor::red;
    if (v > 25) return KvColor::amber;
    return KvColor::green;
}

// High is good here, and the lower limit is inclusive: 25 is amber and 24 is red.
KvColor PlayerLoadOverview::recoveryColor(double v) {
    if (v >= 75) return KvColor::green;
    if (v >= 25) return KvColor::amber;
    return KvColor::red;
}

// The match is exact and case-sensitive, so a code such as "ready" ends up as "Unknown" along with
// any code not listed.
PlayerLoadOverview::ReadinessLook PlayerLoadOverview::readinessLook(const QString& r) {
    if (r == QLatin1String("READY")) return {QStringLiteral("Ready"), kCheckCircle, KvColor::green};
    if (r == QLatin1String("MODERATE_CAUTION") || r == QLatin1String("MODERATE"))
        return {QStringLiteral("Moderate Caution"), kWarning, KvColor::amber};
    if (r == QLatin1String("HIGH_FATIGUE") || r == QLatin1String("FATIGUED"))
        return {QStringLiteral("High Fatigue"), kClock, KvColor::amber};
    if (r == QLatin1String("AT_RISK")) return {QStringLiteral("At Risk"), kError, KvColor::red};
    if (r == QLatin1String("POOR_RECOVERY")) return {QStringLiteral("Poor Recovery"), kHealing, KvColor::red};
    if (r == QLatin1String("INSUFFICIENT_DATA")) return {QStringLiteral("Insufficient Data"), kInfo, KvColor::inkSubtle};
    return {QStringLiteral("Unknown"), kHelp, KvColor::inkSubtle};
}

// The factor 1.15 leaves room above the highest point. A largest ratio of 1.6 gives 1.84 and so
// 2.0; a ratio of 2.0 gives 2.3, doubled 4.6, rounded up 5, halved 2.5. An empty list gives 2.0.
double PlayerLoadOverview::acwrTrendMaxY(const std::vector<ACWRDataPoint>& points) {
    double m = 0.0;
    for (const auto& p : points) m = std::max(m, p.acwr);
    if (1.15 * m < 2.0) return 2.0;
    return std::ceil(1.15 * m * 2) / 2;
}

PlayerLoadOverview::PlayerLoadOverview(ProviderContainer& container, QString playerId, QString playerName,
                                       PlayerPerformance performance, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)), playerName_(std::move(playerName)),
      performance_(std::move(performance)) {
    setObjectName(QStringLiteral("playerLoadOverview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(16);
    auto* heading = new KvLabel(QStringLiteral("Load Management"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}),
                                KvColor::ink, this);
    heading->setObjectName(QStringLiteral("loadHeading"));
    column->addWidget(heading);
    // The hosts are created in the order in which the sections appear from top to bottom; the
    // order of the show calls further down has no effect on it.
    rtpHost_ = hostIn(column, this);

    ringRow_ = new QWidget(this);
    ringGrid_ = new QGridLayout(ringRow_);
    ringGrid_->setContentsMargins(0, 0, 0, 0);
    ringGrid_->setHorizontalSpacing(16);
    ringGrid_->setVerticalSpacing(16);
    // The cards have a widget and a grid of their own, so layoutRing() can move them as one block
    // while showCards() refills them without touching the ring.
    cards_ = new QWidget(ringRow_);
    cardsGrid_ = new QGridLayout(cards_);
    cardsGrid_->setContentsMargins(0, 0, 0, 0);
    cardsGrid_->setSpacing(12);
    column->addWidget(ringRow_);

    acwrHost_ = hostIn(column, this);
    trendsHost_ = hostIn(column, this);
    recommendationHost_ = hostIn(column, this);
    readinessHost_ = hostIn(column, this);

    // The callbacks hold a guarded pointer, so one that arrives after the panel is gone does
    // nothing.
    const QPointer<PlayerLoadOverview> self(this);
    // The callback drops the value it is given, and the show method reads the provider itself. The
    // first display and every later update therefore take the same path.
    auto watch = [&](const auto& provider, void (PlayerLoadOverview::*show)()) {
        watches_.push_back(container_.listen(provider, [self, show](const auto&) {
            if (self) (self.data()->*show)();
        }));
    };
    watch(playerRTPProgressionProvider(playerId_), &PlayerLoadOverview::showRtp);
    // The load metrics feed two sections and are listened to twice, here for the cards and below
    // for the readiness.
    watch(playerLoadMetricsProvider(playerId_), &PlayerLoadOverview::showCards);
    watch(distanceUnitProvider, &PlayerLoadOverview::showCards);
    watch(playerACWRHistoryProvider(playerId_), &PlayerLoadOverview::showAcwr);
    // The key must equal the one showTrends() reads with, and likewise the next key the one in
    // showRecommendation(). With a different number the section would listen to one set of
    // sessions and draw another.
    watch(playerSessionsProvider(PlayerSessionsKey{84, playerId_}), &PlayerLoadOverview::showTrends);
    watch(playerSessionsProvider(PlayerSessionsKey{28, playerId_}), &PlayerLoadOverview::showRecommendation);
    watch(playerLoadMetricsProvider(playerId_), &PlayerLoadOverview::showReadiness);
    showRtp();
    // Has to come before layoutRing(), which uses the ring that the first showCards() creates.
    showCards();
    showAcwr();
    showTrends();
    showRecommendation();
    showReadiness();
    layoutRing();
}

PlayerLoadOverview::~PlayerLoadOverview() = default;

QWidget* PlayerLoadOverview::note(const QString& message, bool error, QWidget* parent) { return new SectionNote(message, error, parent); }

// ---- 2: the return-to-play entry -----------------------------------------------------------------

void PlayerLoadOverview::showRtp() {
    const auto state = container_.read(playerRTPProgressionProvider(playerId_));
    // Cleared first, because the button belongs to the body that replace() is about to delete, or
    // is that body.
    rtpButton_ = nullptr;
    // There are two levels: a null pointer means no usable answer yet, while a pointer to an empty
    // optional means the answer is that the player has no plan. The first hides the entry and the
    // second offers the start button.
    const auto* value = state.isLoading() || state.hasError() ? nullptr : state.valueOrNull();
    if (!value) {
        rtpEntry_ = RtpEntry::none;
        replace(rtpHost_, rtpBody_, nullptr);
        return;
    }
    const QPointer<PlayerLoadOverview> self(this);
    // A plan that exists but is no longer active falls through to the start button, just like no
    // plan at all.
    if (value->has_value() && (*value)->isActive) {
        // The plan lives inside the state read above, so this reference must not be kept beyond
        // this method, for example in the button's handler.
        const ReturnToPlayProgression& plan = **value;
        rtpEntry_ = RtpEntry::active;
        auto* card = new RtpTintBox(KvColor::accent, KvColor::surface, this);
        card->setObjectName(QStringLiteral("activeRtpCard"));
        card->setBorder(true);
        card->setTintOpacity(0.05); // light enough for the outlined button's accent label
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 16);
        v->setSpacing(12);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new RtpIcon(kHealing, 20, KvColor::accent, card));
        auto* title = new KvLabel(QStringLiteral("Return-to-Play Active"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}),
                                  KvColor::accent, card);
        title->setObjectName(QStringLiteral("rtpActiveTitle"));
        card->keepReadable(title, KvColor::accent);
        head->addWidget(title, 1);
        v->addLayout(head);
        v->addWidget(new RTPStatusBadge(plan, card), 0, Qt::AlignLeft);
        auto* cols = new QHBoxLayout;
        cols->setSpacing(24);
        // Adds one label-over-text column to the row. The equal stretch shares the width evenly,
        // and a long injury type is cut with an ellipsis instead of widening the card.
        auto column = [&](const QString& label, const QString& text, const char* name) {
            auto* c = new QVBoxLayout;
            c->setSpacing(2);
            auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, card);
            card->keepReadable(l, KvColor::inkMuted);
            auto* t = new KvLabel(text, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, card);
            t->setObjectName(QLatin1String(name));
            t->setEllipsis(true);
            card->keepReadable(t, KvColor::ink);
            c->addWidget(l);
            c->addWidget(t);
            cols->addLayout(c, 1);
        };
        column(QStringLiteral("Progress"), toStringAsFixed(plan.progressPercent, 0) + QLatin1Char('%'), "rtpProgress");
        column(QStringLiteral("Injury Type"), plan.injuryType, "rtpInjuryType");
        v->addLayout(cols);
        auto* button = new RtpActionButton(QStringLiteral("View RTP Progress"), kArrowForward, KvColor::accent,
                                           RtpActionButton::Look::outlined, card);
        button->setObjectName(QStringLiteral("viewRtpProgress"));
        connect(button, &KvButtonBase::tapped, this, [self] {
            if (self) self->_openTracker();
        });
        v->addWidget(button);
        rtpButton_ = button;
        replace(rtpHost_, rtpBody_, card);
        return;
    }
    rtpEntry_ = RtpEntry::start;
    auto* button = new RtpActionButton(QStringLiteral("Start Return-to-Play"), kHealing, KvColor::accent,
                                       RtpActionButton::Look::outlined, this);
    button->setObjectName(QStringLiteral("startRtp"));
    connect(button, &KvButtonBase::tapped, this, [self] {
        if (self) self->_openTracker();
    });
    rtpButton_ = button;
    // Without an active plan the button itself is the section's body, whereas the active card
    // contains its button. rtpButton() covers both cases.
    replace(rtpHost_, rtpBody_, button);
}

void PlayerLoadOverview::_openTracker() { spawn(openTracker(QPointer<PlayerLoadOverview>(this)), "PlayerLoadOverview.openTracker"); }

// Static and given a guarded pointer by value, because the coroutine stays suspended for as long
// as the tracker page is open and the panel may be destroyed meanwhile. The members it needs are
// copied out before the wait.
QCoro::Task<void> PlayerLoadOverview::openTracker(QPointer<PlayerLoadOverview> self) {
    if (!self) co_return;
    ProviderContainer* container = &self->container_;
    const QString playerId = self->playerId_;
    auto* page = new ReturnToPlayTrackerPage(*container, playerId, self->playerName_);
    co_await pushPage(self.data(), page);
    // The pointer has to be checked again after the wait. If the panel is gone, the close is
    // neither counted nor followed by a reload.
    if (!self) co_return;
    ++self->trackerCloses_;
    // The constructor's subscription to this provider then runs showRtp(), so the entry is not
    // redrawn from here.
    reloadPlayerRTPProgression(*container, playerId);
}

// ---- 3: the ring and the load cards --------------------------------------------------------------

void PlayerLoadOverview::showCards() {
    // The trend chart gets a unit change here, since the unit provider is tied to this method and
    // not to showTrends(). On the first run there is no chart yet.
    if (trends_) trends_->setDistanceUnit(container_.read(distanceUnitProvider));
    if (!ring_) {
        // Made once, so that the ring exists when the constructor calls layoutRing(), which
        // replaces it with one of the right size.
        ring_ = new ACWRRing(performance_.acwr, RingSize::extraLarge, true, ringRow_);
        ring_->setObjectName(QStringLiteral("loadRing"));
    }
    // Items taken out of a layout belong to the caller, hence the delete; the widget is a separate
    // object and goes later. Taking index 0 until nothing is left empties the grid although the
    // indices shift.
    while (QLayoutItem* item = cardsGrid_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const DistanceUnit unit = container_.read(distanceUnitProvider);
    // Kilometres get two decimals because whole numbers would hide differences of a few hundred
    // metres between the loads.
    const int decimals = unit == DistanceUnit::kilometers ? 2 : 0;
    const double f = factor(unit);
    cardsGrid_->addWidget(new LoadCard(QStringLiteral("Acute Load"), performance_.acuteLoad * f, label(unit), decimals, kFlash,
                                       KvColor::green, cards_),
                          0, 0);
    cardsGrid_->addWidget(new LoadCard(QStringLiteral("Chronic Load"), performance_.chronicLoad * f, label(unit), decimals, kTrendUp,
                                       KvColor::accent, cards_),
                          0, 1);
    const auto state = container_.read(playerLoadMetricsProvider(playerId_));
    const PlayerLoadMetrics* m = state.isLoading() || state.hasError() ? nullptr : state.valueOrNull();
    // Without metrics the second row stays empty, so two cards are shown instead of four. Loading
    // counts as no metrics, so these two cards also vanish during a reload.
    if (m) {
        cardsGrid_->addWidget(new LoadCard(QStringLiteral("Fatigue Index"), m->fatigueValue, QStringLiteral("%"), 0, kBolt,
                                           fatigueColor(m->fatigueValue), cards_),
                              1, 0);
        cardsGrid_->addWidget(new LoadCard(QStringLiteral("Recovery"), m->recoveryValue, QStringLiteral("%"), 0, kHealing,
                                           recoveryColor(m->recoveryValue), cards_),
                              1, 1);
    }
    cardsGrid_->setColumnStretch(0, 1);
    cardsGrid_->setColumnStretch(1, 1);
}

// Goes through the grid and not the child widgets, so cards that are waiting for deletion are not
// listed. Titles, values and colours follow the same order, so equal indices describe the same
// card.
QStringList PlayerLoadOverview::loadCardTitles() const {
    QStringList out;
    for (int i = 0; i < cardsGrid_->count(); ++i)
        if (auto* c = dynamic_cast<LoadCard*>(cardsGrid_->itemAt(i)->widget())) out << c->title();
    return out;
}

QStringList PlayerLoadOverview::loadCardValues() const {
    QStringList out;
    for (int i = 0; i < cardsGrid_->count(); ++i)
        if (auto* c = dynamic_cast<LoadCard*>(cardsGrid_->itemAt(i)->widget())) out << c->value();
    return out;
}

std::vector<KvColor> PlayerLoadOverview::loadCardColors() const {
    std::vector<KvColor> out;
    for (int i = 0; i < cardsGrid_->count(); ++i)
        if (auto* c = dynamic_cast<LoadCard*>(cardsGrid_->itemAt(i)->widget())) out.push_back(c->color());
    return out;
}

// Arranges ring and cards for the current width: 599 is stacked, 600 is side by side. It runs on
// every resize but rebuilds only when that limit is crossed.
void PlayerLoadOverview::layoutRing() {
    const bool above = width() < 600;
    // The count check forces the first pass: ringAbove_ starts as false, so a wide panel would
    // otherwise return here with an empty grid.
    if (above == ringAbove_ && ringGrid_->count() > 0) return;
    ringAbove_ = above;
    ringGrid_->removeWidget(ring_);
    ringGrid_->removeWidget(cards_);
    ring_->hide();
    // The ring takes its size in the constructor, so a change of arrangement makes a new ring. A
    // pointer obtained from ring() earlier is stale after that.
    auto* fresh = new ACWRRing(performance_.acwr, above ? RingSize::large : RingSize::extraLarge, true, ringRow_);
    fresh->setObjectName(QStringLiteral("loadRing"));
    ring_->deleteLater();
    ring_ = fresh;
    // Both stretches are reset first, as the grid remembers them. Otherwise the stretch of 3 from
    // the wide form would keep an empty second column open beside the stacked ring.
    for (int c = 0; c < 2; ++c) ringGrid_->setColumnStretch(c, 0);
    if (above) {
        ringGrid_->addWidget(ring_, 0, 0, Qt::AlignHCenter);
        ringGrid_->addWidget(cards_, 1, 0);
        ringGrid_->setColumnStretch(0, 1);
    } else {
        ringGrid_->addWidget(ring_, 0, 0, Qt::AlignCenter);
        ringGrid_->addWidget(cards_, 0, 1);
        ringGrid_->setColumnStretch(0, 2);
        ringGrid_->setColumnStretch(1, 3);
    }
    ring_->show();
}

// ---- 4: the ACWR trend ---------------------------------------------------------------------------

void PlayerLoadOverview::showAcwr() {
    const auto state = container_.read(playerACWRHistoryProvider(playerId_));
    // The old chart goes with the body replaced below, so the pointer is null in every branch that
    // draws no chart.
    acwrChart_ = nullptr;
    if (state.isLoading()) {
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 12, 0, 12);
        v->addWidget(new AdaptiveLoadingIndicator({}, {}, box), 0, Qt::AlignCenter);
        replace(acwrHost_, acwrBody_, box);
        return;
    }
    if (state.hasError()) {
        replace(acwrHost_, acwrBody_, note(QStringLiteral("Couldn't load the ACWR trend."), true, this));
        return;
    }
    const std::vector<ACWRDataPoint>* points = state.valueOrNull();
    if (!points || points->empty()) {
        replace(acwrHost_, acwrBody_, note(QStringLiteral("ACWR trend needs a few more sessions."), false, this));
        return;
    }
    std::vector<ACWRDataPoint> sorted = *points;
    // Works on a copy, since the provider's list is read-only here. The stable sort keeps points
    // of the same date in the order they came.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(sectionTitle(QStringLiteral("ACWR Trend (28 days)"), box));
    acwrChart_ = new KvLineChart(box);
    acwrChart_->setObjectName(QStringLiteral("acwrTrendChart"));
    acwrChart_->setFixedHeight(220);
    const int n = int(sorted.size());
    KvLineChartSpec spec;
    KvLineChartSeries line;
    line.color = KvColor::accent;
    line.area = true;
    // The x value is the point's position and not its date, so points are evenly spaced even when
    // days lie between them.
    for (int i = 0; i < n; ++i) line.points.emplace_back(i, sorted[size_t(i)].acwr);
    spec.series.push_back(std::move(line));
    spec.minX = 0;
    // A single point would give a range from 0 to 0; the lower bound of 1 keeps the axis from
    // having no width.
    spec.maxX = std::max(1, n - 1);
    spec.minY = 0;
    spec.maxY = acwrTrendMaxY(sorted);
    spec.yInterval = 0.5;
    spec.yLabel = [](double v) { return toStringAsFixed(v, 1); };
    // The three lines are always inside the chart, because the top of the axis is at least 2.0.
    spec.references = {{0.8, KvColor::green}, {1.3, KvColor::amber}, {1.5, KvColor::red}};
    auto md = [](const DateTime& d) { return formatDate(d, DateForm::shortWithoutYear); };
    // Spaces the date labels so that about four fit: 28 points give a step of 7 and labels at 0,
    // 7, 14 and 21, while 3 points give a step of 1. Beyond 112 points the cap of 28 holds and
    // more labels appear.
    const int every = std::max(1, std::min(28, int(std::ceil(n / 4.0))));
    for (int i = 0; i < n; i += every) spec.xLabels.emplace_back(i, md(sorted[size_t(i)].date));
    // The tooltip is called long after this method has returned, so it holds its own copy of the
    // sorted points. An index outside them gives an empty text.
    spec.tooltip = [sorted](int, int i) {
        if (i < 0 || i >= int(sorted.size())) return QString();
        return QStringLiteral("ACWR: ") + toStringAsFixed(sorted[size_t(i)].acwr, 2) + QLatin1Char('\n') + formatDate(sorted[size_t(i)].date, DateForm::shortForm);
    };
    acwrChart_->setSpec(std::move(spec));
    v->addWidget(acwrChart_);
    replace(acwrHost_, acwrBody_, box);
}

// ---- 5: the weekly trends ------------------------------------------------------------------------

void PlayerLoadOverview::showTrends() {
    const auto state = container_.read(playerSessionsProvider(PlayerSessionsKey{84, playerId_}));
    if (state.isLoading()) return; // the chart shown before stays until the rows are back
    if (state.hasError()) {
        // trends_ is set only while the chart is the section's body. Left set here, it would point
        // to a deleted chart that showCards() and the next update would still use.
        trends_ = nullptr;
        replace(trendsHost_, trendsBody_, note(QStringLiteral("Couldn't load historical trends."), true, this));
        return;
    }
    const auto* rows = state.valueOrNull();
    if (!rows || rows->empty()) {
        trends_ = nullptr;
        // No sessions remove the whole section without a note, unlike the ACWR trend, which
        // explains itself.
        replace(trendsHost_, trendsBody_, nullptr);
        return;
    }
    if (trends_) {
        // New rows go into the existing chart, so it is not rebuilt on each reload.
        trends_->setRows(*rows);
        return;
    }
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(sectionTitle(QStringLiteral("Historical Trends"), box));
    trends_ = new LoadTrendsChart(*rows, QStringLiteral("LOAD"), 8, box);
    // A new chart has to be told the current unit, because showCards() passes it on only when it
    // runs again.
    trends_->setDistanceUnit(container_.read(distanceUnitProvider));
    v->addWidget(trends_);
    replace(trendsHost_, trendsBody_, box);
}

// ---- 6: the training recommendation --------------------------------------------------------------

void PlayerLoadOverview::showRecommendation() {
    const auto state = container_.read(playerSessionsProvider(PlayerSessionsKey{28, playerId_}));
    recommendation_ = nullptr;
    if (state.isLoading()) {
        replace(recommendationHost_, recommendationBody_, nullptr);
        return;
    }
    if (state.hasError()) {
        replace(recommendationHost_, recommendationBody_, note(QStringLiteral("Couldn't load the training recommendation."), true, this));
        return;
    }
    const auto* rows = state.valueOrNull();
    if (!rows || rows->empty()) {
        replace(recommendationHost_, recommendationBody_, nullptr);
        return;
    }
    // Takes the first row as the newest, so this relies on the provider delivering the sessions
    // newest first.
    const SessionDataModel& newest = rows->front();
    // The recommendation is reckoned from the newest session instead of from today; the creation
    // time stands in when the row has no session date.
    std::optional<DateTime> reference = newest.session_date ? newest.session_date : newest.created_at;
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(sectionTitle(QStringLiteral("Training Recommendation"), box));
    recommendation_ = new LoadRecommendationsCard(LoadRecommendations::generateRecommendations(*rows, reference), box);
    v->addWidget(recommendation_);
    replace(recommendationHost_, recommendationBody_, box);
}

// ---- 7: readiness and its recommendation ---------------------------------------------------------

void PlayerLoadOverview::showReadiness() {
    const auto state = container_.read(playerLoadMetricsProvider(playerId_));
    const PlayerLoadMetrics* m = state.isLoading() || state.hasError() ? nullptr : state.valueOrNull();
    // Without metrics both the status and its recommendation disappear, and no error note is shown
    // even after a failed load.
    if (!m) {
        replace(readinessHost_, readinessBody_, nullptr);
        return;
    }
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const ReadinessLook look = readinessLook(m->readiness);
    auto* card = new RtpTintBox(look.color, KvColor::surface, box);
    card->setObjectName(QStringLiteral("readinessCard"));
    card->setBorder(true);
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(12);
    h->addWidget(new RtpIcon(look.icon, 28, look.color, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* over = new KvLabel(QStringLiteral("Readiness Status"), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, card);
    card->keepReadable(over, KvColor::inkMuted);
    texts->addWidget(over);
    auto* label = new KvLabel(look.label, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), look.color, card);
    // readinessText() finds the label by this name, and recommendationText() finds its text the
    // same way, so a renamed label would make them return an empty string.
    label->setObjectName(QStringLiteral("readinessLabel"));
    card->keepReadable(label, look.color);
    texts->addWidget(label);
    h->addLayout(texts, 1);
    v->addWidget(card);

    auto* rec = new RtpTintBox(std::nullopt, KvColor::surface, box);
    rec->setObjectName(QStringLiteral("readinessRecommendation"));
    rec->setTintOpacity(0.5);
    rec->setBorder(true);
    auto* r = new QVBoxLayout(rec);
    r->setContentsMargins(16, 14, 16, 14);
    r->setSpacing(6);
    auto* rh = new QHBoxLayout;
    rh->setSpacing(8);
    rh->addWidget(new RtpIcon(kLightbulb, 18, KvColor::accent, rec));
    auto* rt = new KvLabel(QStringLiteral("Recommendation"), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink, rec);
    rh->addWidget(rt, 1);
    r->addLayout(rh);
    auto* text = KvLabel::wrapping(m->recommendation.value_or(QStringLiteral("No recommendation available")),
                                   KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, rec);
    text->setObjectName(QStringLiteral("readinessRecommendationText"));
    r->addWidget(text);
    v->addWidget(rec);
    replace(readinessHost_, readinessBody_, box);
}

QString PlayerLoadOverview::readinessText() const {
    auto* l = readinessBody_ ? readinessBody_->findChild<KvLabel*>(QStringLiteral("readinessLabel")) : nullptr;
    return l ? l->text() : QString();
}

QString PlayerLoadOverview::recommendationText() const {
    auto* l = readinessBody_ ? readinessBody_->findChild<KvLabel*>(QStringLiteral("readinessRecommendationText")) : nullptr;
    return l ? l->text() : QString();
}

QStringList PlayerLoadOverview::notes() const {
    QStringList out;
    // Only these three sections can show a note. The list is in the order of the page, and the
    // result is empty when all of them show content, load or are hidden.
    for (QWidget* body : {acwrBody_, trendsBody_, recommendationBody_}) {
        if (!body) continue;
        if (auto* n = dynamic_cast<SectionNote*>(body)) out << n->text();
    }
    return out;
}

void PlayerLoadOverview::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutRing();
}

void PlayerLoadOverview::paintBody(QPainter& p, const KvTokens& t) {
    QPainterPath path;
    // The inset of half a pixel puts the 1 px outline on pixel centres; drawn on the bare
    // rectangle, half of it would fall outside the widget and be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, t.surface);
    p.setPen(QPen(t.line, 1));
    p.drawPath(path);
}

} // namespace kv
