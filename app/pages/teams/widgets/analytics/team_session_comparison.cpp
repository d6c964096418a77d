/*
 * Shows the mean match and training loads as two tiles above a list of painted session rows.
 * rowsFor turns the sessions into display rows, refresh stores them in rows_, and the list's paint
 * and activation callbacks look rows up there by index. A change of distance unit runs refresh
 * again, while the tiles, which hold only loads, stay as first built. With no sessions the widget
 * holds just a message, and neither the list nor the unit listener is created.
 */
#include "app/pages/teams/widgets/analytics/team_session_comparison.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/providers/display_preferences.h"
#include "app/models/load_management/analytics_aggregation.h"
#include "app/utils/metric_display.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// "AVG MATCH LOAD SCORE" / "AVG TRAINING LOAD SCORE": the mean over the sessions of that kind.
QString sessionLoadCaption(bool match) {
    return QStringLiteral("AVG ") + (match ? QStringLiteral("MATCH ") : QStringLiteral("TRAINING ")) + teamLoadName();
}

// A tinted tile of a label and a load.
class SessionLoadTile final : public KvWidget {
public:
    // Both texts are painted by hand, so the accessible name is what carries them to assistive
    // tools.
    SessionLoadTile(const QString& label, const QString& value, KvColor tint, QWidget* parent)
        : KvWidget(parent), label_(label), value_(value), tint_(tint) {
        setObjectName(QStringLiteral("sessionLoadTile"));
        setAccessibleName(label + QLatin1Char(' ') + value);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(64);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor tone = t.color(tint_);
        // The text colours below are chosen against this mixed fill rather than the plain surface,
        // so a change to the mix carries through to them.
        const QColor fill = mixColor(t.surface, tone, 0.12);
        p.setPen(QPen(withOpacity(tone, 0.5), 1));
        p.setBrush(fill);
        // The half pixel inset keeps the 1 pixel outline inside the widget instead of cutting it
        // off at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        TextStyle caption = KvTheme::sansStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6});
        caption.color = t.readable(tone, fill);
        KvText::draw(p, QRectF(12, 8, width() - 24, 16), caption, label_, {.ellipsis = true, .textScale = textScale()});
        TextStyle big = KvTheme::sansStyle({.fontSize = 20, .fontWeight = 700});
        big.color = t.readable(t.ink, fill);
        KvText::draw(p, QRectF(12, 28, width() - 24, 28), big, value_, {.ellipsis = true, .textScale = textScale()});
    }

private:
    QString label_, value_;
    KvColor tint_;
};

// Averages the sessions' own averages. Player counts are not passed on, so a session with 5
// players weighs as much as one with 25. Unmeasured loads go in as empty optionals and are left to
// meanMeasured.
std::optional<double> sessionMeanLoad(const std::vector<TeamSessionAggregate>& sessions, bool matches) {
    std::vector<std::optional<double>> loads;
    for (const TeamSessionAggregate& s : sessions)
        if (TeamSessionComparison::isMatch(s) == matches) loads.push_back(s.avgLoad);
    return meanMeasured(loads);
}

// Moves the origin to the row's corner, so the coordinates below are relative to the row. The save
// and restore pair keeps that shift, the pen and the brush from leaking into whatever is painted
// next.
void paintSessionRow(QPainter& p, const QRectF& box, const KvTokens& t, double scale, const TeamSessionComparison::Row& row, bool hovered,
                     bool focused) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    const double w = box.width();
    const QColor bg = hovered ? t.raised : t.surface;
    p.fillRect(QRectF(0, 0, w, box.height()), bg);
    p.fillRect(QRectF(0, box.height() - 1, w, 1), t.line);
    auto draw = [&](const QRectF& r, TextStyle style, const QColor& c, const QString& text, Qt::Alignment a, const QColor& under) {
        style.color = t.readable(c, under);
        KvText::draw(p, r, style, text, {.alignment = a | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    };
    const TextStyle strong = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700});
    draw(QRectF(12, 0, 56, box.height()), strong, t.inkMuted, row.date, Qt::AlignLeft, bg);
    const QString load = row.load;
    const double loadW = KvText::measure(strong, load, KvText::kUnbounded, {.textScale = scale}).width() + 2;
    // The 44 is the load's 36 pixel distance from the right edge, where the chevron sits, plus an
    // 8 pixel gap before the load.
    const double textLeft = 76, textRight = w - loadW - 44;
    // The 56 holds a 40 pixel badge with 8 pixels on either side, and is set aside even when the
    // row has no badge. With a row 400 wide and a load 150 wide, textRight is 206, so the type
    // gets at most 74 pixels and the badge runs from 158 to 198.
    const double typeW = std::min(std::max(0.0, textRight - textLeft - 56),
                                  KvText::measure(strong, row.type, KvText::kUnbounded, {.textScale = scale}).width() + 2);
    draw(QRectF(textLeft, 8, typeW, 20), strong, t.ink, row.type, Qt::AlignLeft, bg);
    if (row.tag != TeamSessionComparison::Tag::none) {
        const bool peak = row.tag == TeamSessionComparison::Tag::peak;
        const QColor badge = peak ? t.red : t.green;
        const QRectF b(textLeft + typeW + 8, 10, 40, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(badge);
        p.drawRoundedRect(b, 3, 3);
        TextStyle bs = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 800});
        bs.color = t.onFill(badge);
        KvText::draw(p, b, bs, peak ? QStringLiteral("PEAK") : QStringLiteral("LOW"), {.alignment = Qt::AlignCenter, .textScale = scale});
    }
    // This line lies below the badge, so it can use the full width up to textRight.
    draw(QRectF(textLeft, 30, std::max(0.0, textRight - textLeft), 18), KvTheme::sansStyle({.fontSize = 11}), t.inkMuted, row.secondary,
         Qt::AlignLeft, bg);
    draw(QRectF(w - loadW - 36, 0, loadW, box.height()), strong, t.ink, load, Qt::AlignRight, bg);
    paintKvIcon(p, QRectF(w - 28, (box.height() - 16) / 2, 16, 16), KvIcon::material(MaterialIcons::chevronRight), 16, t.inkSubtle);
    if (focused) KvPaint::focusRing(p, QRectF(0, 0, w, box.height()).adjusted(1, 1, -1, -1), 4, t.accent);
    p.restore();
}

} // namespace

TeamSessionComparison::TeamSessionComparison(ProviderContainer& container, std::vector<TeamSessionAggregate> sessions,
                                             QWidget* parent)
    : KvWidget(parent), container_(container), sessions_(std::move(sessions)) {
    setObjectName(QStringLiteral("TeamSessionComparison"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    // Returning here leaves list_ null and rows_ empty, so callers of list() must expect null when
    // there are no sessions. It also skips refresh, which uses list_ unchecked.
    if (sessions_.empty()) {
        v->addWidget(analyticsFramedText(QStringLiteral("No sessions in this period"), this));
        return;
    }
    const std::optional<double> match = matchLoad(sessions_), training = trainingLoad(sessions_);
    // One known load is enough to show both tiles; the other then gets whatever teamLoadText gives
    // for an empty value. tileTexts repeats this condition, so the two must change together.
    if (match || training) {
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(10);
        tiles->addWidget(new SessionLoadTile(sessionLoadCaption(true), teamLoadText(match), KvColor::red, this));
        tiles->addWidget(new SessionLoadTile(sessionLoadCaption(false), teamLoadText(training), KvColor::blue, this));
        v->addLayout(tiles);
    }
    // The callback reads rows_ at paint time, so refresh can replace the rows without giving the
    // list a new painter.
    AnalyticsRowList::Paint paint = [this](QPainter& p, const QRectF& box, const KvTokens& t, double scale, int row, bool hovered,
                                          bool focused) { paintSessionRow(p, box, t, scale, rows_.at(std::size_t(row)), hovered, focused); };
    list_ = new AnalyticsRowList(56, std::move(paint), [this](int row) {
        if (row >= 0 && row < int(rows_.size())) emit sessionTapped(rows_[std::size_t(row)].sessionId);
    }, this);
    list_->setObjectName(QStringLiteral("teamSessionList"));
    v->addWidget(list_);
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const auto&) { refresh(); }));
    // Must come after list_ is set, because refresh fills it.
    refresh();
}

TeamSessionComparison::~TeamSessionComparison() {
    // The listener captures this, so it is closed before the widget goes away.
    for (auto& w : watches_) w.close();
}

// A session without a type counts as training, as does any type lacking the word, so each session
// feeds exactly one of the two means.
bool TeamSessionComparison::isMatch(const TeamSessionAggregate& s) {
    return s.sessionType.value_or(QString()).toLower().contains(QLatin1String("match"));
}

std::optional<double> TeamSessionComparison::matchLoad(const std::vector<TeamSessionAggregate>& sessions) {
    return sessionMeanLoad(sessions, true);
}

std::optional<double> TeamSessionComparison::trainingLoad(const std::vector<TeamSessionAggregate>& sessions) {
    return sessionMeanLoad(sessions, false);
}

QStringList TeamSessionComparison::tileTexts() const {
    const std::optional<double> match = matchLoad(sessions_), training = trainingLoad(sessions_);
    if (!match && !training) return {};
    return {sessionLoadCaption(true) + QLatin1Char(' ') + teamLoadText(match), sessionLoadCaption(false) + QLatin1Char(' ') + teamLoadText(training)};
}

// Works in two passes, since a row's badge depends on the highest and lowest load of the whole
// list. Rows keep the order of the sessions, which lets refresh and the callbacks use the same
// index.
std::vector<TeamSessionComparison::Row> TeamSessionComparison::rowsFor(const std::vector<TeamSessionAggregate>& sessions, DistanceUnit d) {
    std::vector<std::optional<double>> loads;
    for (const TeamSessionAggregate& s : sessions) loads.push_back(s.avgLoad);
    const std::optional<double> peak = maxMeasured(loads);
    std::optional<double> low;
    for (const auto& l : loads)
        if (l && (!low || *l < *low)) low = l;
    std::vector<Row> out;
    for (const TeamSessionAggregate& s : sessions) {
        Tag tag = Tag::none;
        // Loads of 10, 14, 14 and 8 give none, peak, peak and low. Peak is tested first, so when
        // all loads are equal each measured row is a peak and none is low. A lone session gets no
        // badge, having nothing to compare with. The check on s.avgLoad comes before peak and low
        // are dereferenced, as both may be empty when nothing was measured.
        if (sessions.size() >= 2 && s.avgLoad) tag = *s.avgLoad == *peak ? Tag::peak : *s.avgLoad == *low ? Tag::low : Tag::none;
        out.push_back({s.sessionId, s.date ? teamDayText(*s.date) : QStringLiteral("—"), s.sessionType.value_or(QStringLiteral("Session")).toUpper(),
                       tag, QString::number(s.playerCount) + QStringLiteral(" players · dist ") + teamDistanceText(d, s.avgDistance),
                       teamAvgLoadName() + QLatin1Char(' ') + teamLoadText(s.avgLoad)});
    }
    return out;
}

// Replaces rows_ before telling the list, because the paint callback looks up rows_ with the
// list's row numbers and at() throws on one out of range.
void TeamSessionComparison::refresh() {
    rows_ = rowsFor(sessions_, container_.read(distanceUnitProvider));
    QStringList texts;
    for (const Row& r : rows_) texts << r.date + QLatin1Char(' ') + r.type + QLatin1Char(' ') + r.load;
    list_->rows()->setRows(texts);
    list_->fit();
}

} // namespace kv
