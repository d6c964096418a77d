/*
 * Shows a player's recent sessions in two cards, one as a distance line with its trend and one as
 * averages over a list. Both sit on a shell that owns the title row and swaps its body and
 * trailing widget. The shared session card subscribes to the sessions and the distance unit, and a
 * change in either makes the card read both again and rebuild its body from scratch. Errors and
 * loading are dealt with in one helper, so the cards' own code runs just for loaded data. The
 * sessions are taken as oldest first: the line runs left to right, and the list is walked
 * backwards.
 */
#include "app/pages/sessions/desktop/components/macos_analytics_history_cards.h"
#include "app/config/metric_catalog.h"
#include "app/pages/sessions/desktop/components/ruled_row.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/models/display_units.h"
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

TextStyle historySmallStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }
TextStyle historyValueStyle(double size = 13, int weight = 700) { return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight}); }

KvLabel* historyText(const QString& text, const TextStyle& style, KvColor color) {
    auto* l = new KvLabel(text, style, color);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Case is ignored, and a missing or unknown intensity gets the neutral line colour, so each row
// still has its square.
KvColor historyIntensityColor(const std::optional<QString>& intensity) {
    const QString v = intensity.value_or(QString()).toUpper();
    if (v == QStringLiteral("RED")) return KvColor::red;
    if (v == QStringLiteral("AMBER")) return KvColor::amber;
    if (v == QStringLiteral("GREEN")) return KvColor::green;
    return KvColor::lineStrong;
}

QWidget* historyLoading(int height) {
    auto* box = new QWidget;
    // Zero lets the box take the spinner's natural height; a positive height holds the place of
    // the content to come.
    if (height > 0) box->setFixedHeight(height);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 12, 0, 12);
    l->addWidget(new KvSpinner(22, 2.5), 0, Qt::AlignCenter);
    return box;
}

// One session of the list, with a line under it unless it is the last.
class HistoryRowLine : public RuledRow {
public:
    HistoryRowLine(const PlayerHistorySession& s, DistanceUnit unit, bool last) : RuledRow(last) {
        setObjectName(QStringLiteral("historyRow"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        auto* date = historyText(formatDate(s.date, DateForm::shortForm), historySmallStyle(), KvColor::inkSubtle);
        // The date and load columns have fixed widths so that they line up from row to row; the
        // name takes the space that is left.
        date->setFixedWidth(90);
        h->addWidget(date);
        auto* name = historyText(s.name, historyValueStyle(13, 600), KvColor::ink);
        name->setEllipsis(true);
        // The name's own width is ignored, so a long one is shortened and doesn't push the figures
        // out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(name, 1);
        h->addWidget(historyText(formatDistanceWithUnit(unit, s.totalDistanceM), historyValueStyle(), KvColor::ink));
        const MetricColumnDef& loadScore = metricDef(QStringLiteral("load_score"));
        // The label stays when the score is missing and is followed by a dash, so a missing score
        // can't be read as zero.
        auto* load = historyText(loadScore.label.toUpper() + QLatin1Char(' ') + (s.loadScore ? metricText(loadScore, *s.loadScore, {}) : QStringLiteral("—")),
                                 historySmallStyle(), KvColor::inkMuted);
        load->setFixedWidth(140);
        load->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(load);
        h->addWidget(new ColorSquare(historyIntensityColor(s.sessionIntensity), 8), 0, Qt::AlignVCenter);
    }
};

// Equal cells separated by 1 x 36 lines.
class HistorySummaryRow : public KvWidget {
public:
    HistorySummaryRow() {
        setObjectName(QStringLiteral("historySummary"));
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 4, 0, 12);
        // No spacing: the cells touch, their inner margins keep the text apart, and the separators
        // are painted on the borders between them.
        row_->setSpacing(0);
    }
    void addCell(const QString& label, const QString& value, const QString& unit, KvColor valueColor) {
        auto* cell = new QWidget;
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(12, 0, 12, 0);
        v->setSpacing(4);
        v->addWidget(historyText(label, historySmallStyle(), KvColor::inkSubtle));
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(historyText(value, historyValueStyle(18, 800), valueColor), 0, Qt::AlignBottom);
        if (!unit.isEmpty()) line->addWidget(historyText(unit, historySmallStyle(), KvColor::inkSubtle), 0, Qt::AlignBottom);
        line->addStretch(1);
        v->addLayout(line);
        // Equal stretch makes the cells equally wide whatever their text. The layout owns the
        // cell; the pointer kept in the list is there to place the separators.
        row_->addWidget(cell, 1);
        cells_.push_back(cell);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The first cell needs no line. The margins of 4 above and 12 below put the cells' centre
        // 4 pixels above the widget's, hence the 8. At height 64 the line runs from 10 to 46 and
        // the cells from 4 to 52, both centred on 28.
        for (size_t i = 1; i < cells_.size(); ++i)
            p.fillRect(QRectF(cells_[i]->geometry().left() - 0.5, (height() - 8 - 36) / 2.0, 1, 36), tokens().line);
    }

private:
    QHBoxLayout* row_;
    std::vector<QWidget*> cells_;
};

} // namespace

AnalyticsCardShell::AnalyticsCardShell(QString title, QWidget* parent) : KvWidget(parent), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    column_->setSpacing(10);
    header_ = new QWidget(this);
    auto* h = new QHBoxLayout(header_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* titleLabel = historyText(title_, historySmallStyle(), KvColor::inkSubtle);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    titleLabel->setEllipsis(true);
    // The title gives way with an ellipsis when the trailing widget needs room.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(titleLabel, 1);
    column_->addWidget(header_);
}

// Replaces the body and takes over the new widget through the layout; null just removes the old
// one. Pointers into the old body are dead after this, so callers must drop them first.
void AnalyticsCardShell::setBody(QWidget* body) {
    if (body_) {
        // Deletion waits for the event loop, so the old body is hidden now; otherwise both would
        // be visible and take up room until then.
        body_->hide();
        body_->deleteLater();
    }
    body_ = body;
    if (body_) {
        column_->addWidget(body_, 1);
        // A child added to a parent already on screen doesn't appear at once. Before the card is
        // first shown this isn't needed, as showing the card also shows its children.
        if (isVisible()) body_->show();
    }
}

// Works like the body swap, but in the title row; null leaves the title alone there.
void AnalyticsCardShell::setTrailing(QWidget* trailing) {
    if (trailing_) {
        trailing_->hide();
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing_) {
        header_->layout()->addWidget(trailing_);
        if (isVisible()) trailing_->show();
    }
}

void AnalyticsCardShell::paintBody(QPainter& p, const KvTokens& t) {
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
}

// The box is returned without a parent; the caller hands it to the card, whose layout adopts it.
QWidget* analyticsCardEmpty(const QString& message) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("cardEmpty"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 20, 0, 20);
    auto* l = KvLabel::wrapping(message.toUpper(), historySmallStyle(), KvColor::inkSubtle);
    l->setReadableOn(KvColor::surface);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    return box;
}

HistoryDistanceLine::HistoryDistanceLine(std::vector<double> values, QWidget* parent) : KvWidget(parent), values_(std::move(values)) {
    setObjectName(QStringLiteral("historyLine"));
    setFixedHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Scales one value into the drawing area, with the highest at the top and 6 pixels free above and
// below. For 4000, 5000 and 6000 in 200 x 70, the middle point lies at x = 100, y = 0.5 x 58 + 6 =
// 35. The list must not be empty, because the minimum and maximum are dereferenced.
QPointF HistoryDistanceLine::pointOf(const std::vector<double>& values, size_t i, const QSizeF& size) {
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    double range = *hi - *lo;
    // Avoids dividing by zero for equal values, which then form a flat line at the bottom (y = 64
    // at height 70), and keeps tiny differences from filling the whole height.
    if (std::abs(range) < 1) range = 1;
    const double x = values.size() > 1 ? double(i) * size.width() / double(values.size() - 1) : 0;
    const double y = (1 - (values[i] - *lo) / range) * (size.height() - 12) + 6;
    return {x, y};
}

void HistoryDistanceLine::paintEvent(QPaintEvent*) {
    // One point makes no line, and this also keeps an empty list away from pointOf().
    if (values_.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QSizeF size(width(), height());
    p.setPen(QPen(t.lineStrong, 1));
    p.drawLine(QPointF(0, size.height() - 0.5), QPointF(size.width(), size.height() - 0.5));
    QPainterPath path(pointOf(values_, 0, size));
    for (size_t i = 1; i < values_.size(); ++i) path.lineTo(pointOf(values_, i, size));
    p.setPen(QPen(t.accent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    // The dot stays whole at the right edge.
    const QPointF last = pointOf(values_, values_.size() - 1, QSizeF(size.width() - 3, size.height()));
    p.drawEllipse(last, 3, 3);
}

HistorySessionsCard::HistorySessionsCard(const QString& title, ProviderContainer& container, QString playerId, QWidget* parent)
    : AnalyticsCardShell(title, parent), container_(container), playerId_(std::move(playerId)) {}

HistorySessionsCard::~HistorySessionsCard() {
    // The callbacks point to this card, so both subscriptions end before it does.
    unitWatch_.close();
    sessionsWatch_.close();
}

// Has to be called from the derived card's constructor, once that card's own members exist. The
// closing rebuild gives the card its first body without waiting for a change.
void HistorySessionsCard::watchAndBuild() {
    sessionsWatch_ = container_.listen(playerRecentSessionsProvider(playerId_),
                                       [this](const AsyncValue<std::vector<PlayerHistorySession>>&) { rebuild(); });
    unitWatch_ = container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { rebuild(); });
    rebuild();
}

MacOSAnalyticsHistorySparklineCard::MacOSAnalyticsHistorySparklineCard(ProviderContainer& container, QString playerId, QWidget* parent)
    : HistorySessionsCard(QStringLiteral("DISTANCE · LAST 6 SESSIONS"), container, std::move(playerId), parent) {
    setObjectName(QStringLiteral("historySparklineCard"));
    watchAndBuild();
}

// Null means that the error or loading body and the state name are already set, and the caller has
// nothing left to do. The error is tested first, so it is shown even if the state also holds
// sessions.
const std::vector<PlayerHistorySession>* HistorySessionsCard::loadedSessions(const AsyncValue<std::vector<PlayerHistorySession>>& state,
                                                                           int loadingHeight) {
    if (state.hasError()) {
        state_ = QStringLiteral("error");
        setBody(analyticsCardEmpty(QStringLiteral("Load failed")));
        return nullptr;
    }
    const std::vector<PlayerHistorySession>* sessions = state.valueOrNull();
    if (!sessions) {
        state_ = QStringLiteral("loading");
        setBody(historyLoading(loadingHeight));
    }
    return sessions;
}

QString MacOSAnalyticsHistorySparklineCard::trendText() const { return trend_ ? trend_->text() : QString(); }

void MacOSAnalyticsHistorySparklineCard::rebuild() {
    const AsyncValue<std::vector<PlayerHistorySession>>& state = container_.read(playerRecentSessionsProvider(playerId_));
    const DistanceUnit unit = container_.read(distanceUnitProvider);
    // Both pointers are cleared before their widgets are discarded, so an early return can't leave
    // them pointing at deleted ones.
    trend_ = nullptr;
    line_ = nullptr;
    setTrailing(nullptr);
    // 70 is the height of the chart, so the spinner takes about the place the line will have.
    const std::vector<PlayerHistorySession>* sessions = loadedSessions(state, 70);
    if (!sessions) return;
    // The trend is worked out before the size check, so whether it appears depends on its own
    // result and not on the chart being drawn. Zero counts as holding up and takes the accent; a
    // fall is amber.
    if (const std::optional<double> trend = historyTrendPct(*sessions)) {
        trend_ = historyText(QStringLiteral("TREND ") + signedPercentText(*trend), historySmallStyle(),
                             *trend >= 0 ? KvColor::accent : KvColor::amber);
        trend_->setObjectName(QStringLiteral("historyTrend"));
        setTrailing(trend_);
    }
    // A line needs two points. None gives "No prior sessions", one gives "Not enough data".
    if (sessions->size() < 2) {
        state_ = QStringLiteral("empty");
        return setBody(analyticsCardEmpty(sessions->empty() ? QStringLiteral("No prior sessions") : QStringLiteral("Not enough data")));
    }
    state_ = QStringLiteral("chart");
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // The stored distances are plotted without conversion, as the line is scaled to its own range.
    // The chosen unit matters just for the "LATEST" text.
    std::vector<double> values;
    for (const PlayerHistorySession& s : *sessions) values.push_back(s.totalDistanceM);
    line_ = new HistoryDistanceLine(values);
    v->addWidget(line_);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(4);
    for (size_t i = 0; i < sessions->size(); ++i) {
        // A stretch between neighbours puts the first date at the left edge and the last at the
        // right, under the ends of the line.
        if (i) dates->addStretch(1);
        dates->addWidget(historyText(formatDate((*sessions)[i].date, DateForm::shortWithoutYear).toUpper(), historySmallStyle(), KvColor::inkSubtle));
    }
    v->addLayout(dates);
    v->addWidget(historyText(QStringLiteral("LATEST ") + formatDistanceWithUnit(unit, sessions->back().totalDistanceM),
                             historySmallStyle(), KvColor::inkMuted));
    setBody(body);
}

MacOSAnalyticsHistoryListCard::MacOSAnalyticsHistoryListCard(ProviderContainer& container, QString playerId, QWidget* parent)
    : HistorySessionsCard(QStringLiteral("SESSION HISTORY"), container, std::move(playerId), parent) {
    setObjectName(QStringLiteral("historyListCard"));
    watchAndBuild();
}

void MacOSAnalyticsHistoryListCard::rebuild() {
    const AsyncValue<std::vector<PlayerHistorySession>>& state = container_.read(playerRecentSessionsProvider(playerId_));
    const DistanceUnit unit = container_.read(distanceUnitProvider);
    // Cleared before the state is checked, so the recorded texts don't outlive the list when it
    // gives way to a spinner or a message.
    summary_.clear();
    rows_.clear();
    const std::vector<PlayerHistorySession>* sessions = loadedSessions(state, 0);
    if (!sessions) return;
    if (sessions->empty()) {
        state_ = QStringLiteral("empty");
        return setBody(analyticsCardEmpty(QStringLiteral("No prior sessions")));
    }
    state_ = QStringLiteral("list");
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    double distance = 0, load = 0;
    // Load has its own count because a session may lack a score. With 300, none and 500 the
    // average is 800 / 2 = 400, while the distance is still divided by all three sessions.
    int loads = 0;
    for (const PlayerHistorySession& s : *sessions) {
        distance += s.totalDistanceM;
        if (s.loadScore) {
            load += *s.loadScore;
            ++loads;
        }
    }
    auto* summary = new HistorySummaryRow;
    const MetricColumnDef& loadScore = metricDef(QStringLiteral("load_score"));
    const std::optional<double> trend = historyTrendPct(*sessions);
    // The order is fixed: distance, load, trend, and the cells below read it by index. The empty
    // list has returned already, and the check on the load count avoids a division by zero.
    summary_ << formatDistance(unit, distance / double(sessions->size())) << (loads ? metricFigure(loadScore, load / loads, {}) : QStringLiteral("—"))
             << (trend ? signedPercentText(*trend) : QStringLiteral("—"));
    summary->addCell(QStringLiteral("AVG DIST"), summary_[0], label(unit), KvColor::ink);
    // Without a single score the unit is dropped too, so the dash stands alone.
    summary->addCell(QStringLiteral("AVG ") + loadScore.label.toUpper(), summary_[1], loads ? metricUnit(loadScore, {}) : QString(),
                     KvColor::ink);
    summary->addCell(QStringLiteral("TREND"), summary_[2], QString(),
                     !trend ? KvColor::ink : (*trend >= 0 ? KvColor::accent : KvColor::amber));
    v->addWidget(summary);
    // Runs from the newest session to the oldest. The test comes before the decrement, so with
    // three sessions the body sees 2, 1 and 0, and the unsigned index never wraps inside it. Index
    // 0 ends up at the bottom and is the row without a line.
    for (size_t i = sessions->size(); i-- > 0;) {
        rows_ << (*sessions)[i].name;
        v->addWidget(new HistoryRowLine((*sessions)[i], unit, i == 0));
    }
    setBody(body);
}

} // namespace kv
