/*
 * Shows a player's sessions as a painted list under category chips, and the personal bests as a
 * grid of cards. The texts are worked out by static helpers from the models, and the delegate and
 * card view only place and colour them. Both widgets listen to providers, ignore the value passed
 * to the callback and read the current state again in refresh(), which replaces the dependent
 * child widgets. The history refreshes at once, while the bests gather notifications into one
 * refresh on the next event loop turn. The provider callbacks hold the widget pointer, so each
 * destructor closes its subscriptions.
 */
#include "app/pages/players/player_session_history.h"
#include "app/utils/date_text.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_section.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_session_categories_provider.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/models/load_management/match_relative_intensity.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/plural_text.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kIconRuler = 0xe41c, kIconFitness = 0xeb43, kIconSpeed = 0xe9e4, kIconBolt = 0xea0b, kIconTimer = 0xe425,
                   kIconRunner = 0xe566, kIconFlash = 0xe3e7, kIconRocket = 0xeb9b, kIconChevron = 0xe5cc;

// The date block, the time and the accessible text all take their date from here, so they agree on
// the fallback to created_at when a session has no date of its own.
std::optional<DateTime> historyDate(const SessionDataModel& row) { return row.session_date ? row.session_date : row.created_at; }

// The text for a missing date is also compared in PersonalBestCardView to pick a fainter colour,
// so the two strings must change together.
QString historyDateText(const std::optional<DateTime>& d) { return d ? formatDate(*d, DateForm::shortForm) : QStringLiteral("No date"); }

// One personal best: the icon tile, the title, the value with its unit and the date.
class PersonalBestCardView : public KvWidget {
public:
    PersonalBestCardView(PersonalBestCardText card, QWidget* parent) : KvWidget(parent), card_(std::move(card)) {
        setAccessibleName(card_.title + QLatin1Char(' ') + card_.value + QLatin1Char(' ') + card_.unit);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height follows the text scale and the vertical size policy is fixed, so larger text gets
    // a taller card rather than overlapping lines.
    QSize sizeHint() const override { return {240, int(std::ceil(84 * textScale()))}; }
    QSize minimumSizeHint() const override { return {150, sizeHint().height()}; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.raised, t.line);
        // Centred vertically: in a card 84 high the 36 pixel tile starts at y = 24.
        const QRectF tile(12, (height() - 36) / 2.0, 36, 36);
        KvPaint::box(p, tile, 6, t.surface, t.line);
        paintKvIcon(p, tile, KvIcon::material(card_.icon), 20, t.readable(t.accent, t.surface));
        // The text column starts at 12 + 36 + 12 = 60 and keeps 10 free on the right, which leaves
        // 170 pixels in a card 240 wide.
        const double x = tile.right() + 12, w = width() - x - 10;
        const QFont titleFont = fontFor(KvTheme::sansStyle({.fontSize = 11.5, .fontWeight = 600}));
        const QFont valueFont = fontFor(KvTheme::sansStyle({.fontSize = 20, .fontWeight = 800}));
        const QFont unitFont = fontFor(KvTheme::sansStyle({.fontSize = 12}));
        const QFont dateFont = fontFor(KvTheme::sansStyle({.fontSize = 11}));
        double y = 12;
        p.setFont(titleFont);
        p.setPen(t.readable(t.inkMuted, t.raised));
        const double th = QFontMetricsF(titleFont).height();
        p.drawText(QRectF(x, y, w, th), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(titleFont).elidedText(card_.title, Qt::ElideRight, w));
        y += th + 2;
        const QFontMetricsF vm(valueFont);
        // The unit's width is set aside before the value is elided, so a long value is shortened
        // instead of pushing the unit out of the card. The floor of 10 keeps the width positive in
        // very narrow cards.
        const double unitW = QFontMetricsF(unitFont).horizontalAdvance(card_.unit) + 6;
        const QString value = vm.elidedText(card_.value, Qt::ElideRight, std::max(10.0, w - unitW));
        p.setFont(valueFont);
        p.setPen(t.ink);
        p.drawText(QRectF(x, y, w, vm.height()), Qt::AlignLeft | Qt::AlignVCenter, value);
        // Measured on the elided value, so the unit follows directly after the text that is really
        // drawn.
        const double vw = vm.horizontalAdvance(value);
        p.setFont(unitFont);
        p.setPen(t.readable(t.inkMuted, t.raised));
        // Drawing at a point places the text's baseline there. Using the value font's ascent puts
        // the small unit on the same baseline as the large figure.
        p.drawText(QPointF(x + vw + 5, y + vm.ascent()), card_.unit);
        y += vm.height() + 1;
        p.setFont(dateFont);
        QColor dateColor = t.readable(t.inkMuted, t.raised);
        if (card_.date == QLatin1String("No date")) dateColor = t.readable(t.inkSubtle, t.raised);
        p.setPen(dateColor);
        p.drawText(QRectF(x, y, w, QFontMetricsF(dateFont).height()), Qt::AlignLeft | Qt::AlignVCenter, card_.date);
    }

private:
    PersonalBestCardText card_;
};

} // namespace

// ---- texts --------------------------------------------------------------------------------

QStringList SessionHistoryText::dateBlock(const SessionDataModel& row) {
    // The result has exactly two entries in both cases, and the delegate reads both without a
    // check. The date is converted to local time first, so 23:30 UTC on 4 March shows as Mar and 5
    // for a user two hours ahead.
    const std::optional<DateTime> d = historyDate(row);
    if (!d) return {QStringLiteral("N/A"), QStringLiteral("?")};
    return {formatDatePattern(d->toLocal(), u"MMM"), formatDatePattern(d->toLocal(), u"d")};
}

QString SessionHistoryText::timeText(const SessionDataModel& row) {
    const std::optional<DateTime> d = historyDate(row);
    return d ? formatTime(*d) : QStringLiteral("Unknown time");
}

std::vector<SessionMetricChip> SessionHistoryText::chips(const SessionDataModel& row, MetricUnits units) {
    // The first three chips are present for each session and read N/A when the figure is missing,
    // so rows start alike. High-speed distance and distance per minute are appended only when they
    // are above zero.
    const QString na = QStringLiteral("N/A");
    // Distances whole in metres, the catalogue's rounding otherwise.
    const auto text = [&](const char* key, const std::optional<double>& v) {
        // The key selects the catalogue entry that decides the unit and rounding, so it must name
        // the same metric as the value passed with it.
        const MetricColumnDef& m = metricDef(QLatin1String(key));
        return v ? metricText(m, *v, units, wholeMetres(m)) : na;
    };
    std::vector<SessionMetricChip> out = {
        {KvColor::accent, kIconRuler, text("total_distance_m", row.total_distance_m)},
        {KvColor::amber, kIconFitness, text("hmld_distance_m", row.hmld_distance_m)},
        {KvColor::red, kIconSpeed, text("max_speed_ms", row.max_speed_ms)},
    };
    if (row.hsr_distance_m && *row.hsr_distance_m > 0) out.push_back({KvColor::green, kIconBolt, text("hsr_distance_m", row.hsr_distance_m)});
    if (row.distance_per_min && *row.distance_per_min > 0)
        out.push_back({KvColor::blue, kIconTimer, text("distance_per_min", row.distance_per_min)});
    return out;
}

std::optional<double> SessionHistoryText::percentOfMatch(const SessionDataModel& row, const MatchBaseline* baseline) {
    // A match is not compared with the match baseline, and without a baseline there is nothing to
    // compare with. Both cases give no value, and the delegate then leaves the chip out.
    if (MatchBaseline::isMatch(row) || !baseline) return std::nullopt;
    return baseline->percentOfMatch(row);
}

// Rounds half away from zero before converting: 84.5 becomes "85% OF MATCH".
QString SessionHistoryText::matchChip(double percent) { return QString::number(int64_t(std::round(percent))) + QStringLiteral("% OF MATCH"); }

// ---- model and delegate ---------------------------------------------------------------------

QVariant SessionHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // The delegate reads rows straight from the model, so these roles exist for text consumers
    // such as screen readers. They get the same date, time and chip texts that are painted.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const SessionDataModel& r = row(index.row());
        QStringList parts{historyDateText(historyDate(r)), SessionHistoryText::timeText(r)};
        for (const SessionMetricChip& c : SessionHistoryText::chips(r, units_)) parts << c.text;
        return parts.join(QLatin1Char(' '));
    }
    return {};
}

// Rows are keyed by id, which is a different field from the session_id that openRow() uses for the
// route.
SessionHistoryModel::SessionHistoryModel(QObject* parent)
    : KvRowsModel<SessionDataModel>([](const SessionDataModel& r) { return r.id.value_or(QString()); }, parent) {}

void SessionHistoryModel::setRows(std::vector<SessionDataModel> rows, std::shared_ptr<const MatchBaseline> baseline, MetricUnits units) {
    // Has to be worked out before the members below are overwritten. The baselines are compared by
    // pointer, so a new object counts as a change even if its figures are the same.
    const bool all = baseline != baseline_ || units.distance != units_.distance || units.speed != units_.speed;
    baseline_ = std::move(baseline);
    units_ = units;
    // The new baseline and units are stored before this call, so a view that reacts to the model's
    // signals already reads the row texts with the new settings.
    KvRowsModel<SessionDataModel>::setRows(std::move(rows));
    // The rows themselves may be unchanged while their painted units or match percentages differ,
    // so the whole range is announced as changed. An empty model has no last row to name and is
    // skipped.
    if (all && size() > 0) emit dataChanged(index(0), index(size() - 1));
}

std::optional<double> SessionHistoryModel::percent(int i) const { return SessionHistoryText::percentOfMatch(row(i), baseline_.get()); }

// The view is also the parent and so owns the delegate, which keeps view_ valid for as long as the
// delegate is used.
SessionHistoryDelegate::SessionHistoryDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}

QSize SessionHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height is the same for each row. The uniform item sizes set on the list and the fixed
    // height computed in refresh() both depend on this.
    return {option.rect.width(), kRowHeight};
}

void SessionHistoryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Both casts are unchecked. The delegate works only on a view that uses SessionHistoryModel
    // directly, without a proxy, and whose parent widget is a KvWidget, as PlayerSessionHistory
    // sets it up. The parent is needed for its fontFor().
    const auto* model = static_cast<const SessionHistoryModel*>(index.model());
    const SessionDataModel& row = model->row(index.row());
    auto* kv = static_cast<KvWidget*>(view_->parentWidget());
    const KvTokens& t = KvTokens::of(view_);
    // Paired with the restore at the end, so pens, fonts and the antialiasing hint do not leak
    // into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    const bool hover = option.state & QStyle::State_MouseOver;
    // The row paints its own fill, so the tones below are read against the colour behind them.
    const QColor bg = hover || (option.state & QStyle::State_HasFocus) ? t.raised : t.surface;
    p->fillRect(r, bg);
    // The divider is drawn at the top of a row, and the first row is left out so that no line
    // appears above the list.
    if (index.row() > 0) KvPaint::hline(*p, r.left(), r.right(), r.top(), t.line);

    // The date block.
    const QRectF block(r.left() + 4, r.top() + 12, 48, 48);
    KvPaint::box(*p, block, 6, t.accent, Qt::transparent);
    const QStringList date = SessionHistoryText::dateBlock(row);
    // The block is filled with the accent colour, so its text is chosen for contrast with that and
    // not with the row's fill.
    const QColor onAccent = t.readable(t.background, t.accent);
    p->setPen(onAccent);
    p->setFont(kv->fontFor(KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700})));
    p->drawText(QRectF(block.left(), block.top() + 4, block.width(), 16), Qt::AlignCenter, date[0].toUpper());
    p->setFont(kv->fontFor(KvTheme::sansStyle({.fontSize = 17, .fontWeight = 800})));
    p->drawText(QRectF(block.left(), block.top() + 18, block.width(), 26), Qt::AlignCenter, date[1]);

    // The time and the match chip, then the figure chips.
    double x = block.right() + 14;
    // Keeps 30 pixels free for the chevron, which is drawn from 26 to 4 pixels before the row's
    // edge.
    const double right = r.right() - 30;
    const QFont timeFont = kv->fontFor(KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}));
    p->setFont(timeFont);
    p->setPen(t.ink);
    const QString time = SessionHistoryText::timeText(row);
    const double tw = QFontMetricsF(timeFont).horizontalAdvance(time);
    p->drawText(QRectF(x, r.top() + 12, tw + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, time);
    // The chip is placed after the measured time text, so it moves with the length of the time.
    // Without a percentage the space simply stays empty.
    if (const std::optional<double> pct = model->percent(index.row())) {
        const QFont chipFont = kv->fontFor(KvTheme::monoStyle({.fontSize = 9.5, .fontWeight = 800, .letterSpacing = 1.0}));
        const QString text = SessionHistoryText::matchChip(*pct);
        const double cw = QFontMetricsF(chipFont).horizontalAdvance(text) + 14;
        const QRectF chip(x + tw + 10, r.top() + 13, cw, 18);
        KvPaint::box(*p, chip, 4, t.raised, t.line);
        p->setFont(chipFont);
        p->setPen(t.readable(t.inkMuted, t.raised));
        p->drawText(chip, Qt::AlignCenter, text);
    }
    const QFont chipFont = kv->fontFor(KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}));
    p->setFont(chipFont);
    double cx = x;
    for (const SessionMetricChip& c : SessionHistoryText::chips(row, model->units())) {
        // The 22 extra pixels are 18 for the icon and its gap and 4 to spare. A text 50 wide makes
        // a chip of 72, and the next one starts 84 further on.
        const double w = QFontMetricsF(chipFont).horizontalAdvance(c.text) + 22;
        // Stops at the first chip that does not fit instead of trying shorter ones behind it, so a
        // narrow row shows the leading chips in their usual order with no gaps.
        if (cx + w > right) break;
        const QColor tone = t.readable(t.color(c.color), bg);
        paintKvIcon(*p, QRectF(cx, r.top() + 38, 16, 20), KvIcon::material(c.icon), 14, tone);
        p->setPen(tone);
        p->drawText(QRectF(cx + 18, r.top() + 38, w - 18, 20), Qt::AlignLeft | Qt::AlignVCenter, c.text);
        cx += w + 12;
    }
    paintKvIcon(*p, QRectF(r.right() - 26, r.top(), 22, r.height()), KvIcon::material(kIconChevron), 20, t.readable(t.inkMuted, bg));
    p->restore();
}

// ---- session history ------------------------------------------------------------------------

PlayerSessionHistory::PlayerSessionHistory(ProviderContainer& container, QString playerId, PlayerPerformance summary,
                                           QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)), summary_(std::move(summary)) {
    setObjectName(QStringLiteral("PlayerSessionHistory"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new KvLabel(QStringLiteral("Session History"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, this);
    title->setReadableOn(KvColor::surface);
    count_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, this);
    count_->setReadableOn(KvColor::surface);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(count_);
    v->addLayout(header);
    chips_ = new QWidget(this);
    new QVBoxLayout(chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(chips_);
    empty_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this);
    empty_->setReadableOn(KvColor::surface);
    v->addWidget(empty_);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("sessionHistoryList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // refresh() makes the list as tall as its rows, so it has nothing to scroll and needs no bars.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    // Allows the view to measure one row and reuse the result, which holds because the delegate's
    // height is constant.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Together with the transparent style sheet, this lets the surface behind the list show
    // through wherever no row paints.
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    model_ = new SessionHistoryModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new SessionHistoryDelegate(list_));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { openRow(i.row()); });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { openRow(i.row()); });
    v->addWidget(list_);

    // Units, the chosen category, the session categories and the category list all affect what is
    // shown. The subscriptions come after the widgets are created because refresh() uses every one
    // of those widgets without checking.
    watches_.push_back(container_.listen(speedUnitProvider, [this](const auto&) { refresh(); }));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const auto&) { refresh(); }));
    watches_.push_back(container_.listen(playerAnalyticsUIProvider, [this](const auto&) { refresh(); }));
    watches_.push_back(container_.listen(playerSessionCategoriesProvider(playerId_), [this](const auto&) { refresh(); }));
    watches_.push_back(container_.listen(playingCategoriesProvider, [this](const auto&) { refresh(); }));
    refresh();
}

PlayerSessionHistory::~PlayerSessionHistory() {
    // The callbacks capture this, so they must be cut off before the widget is gone.
    for (auto& w : watches_) w.close();
}

QString PlayerSessionHistory::countText() const { return countOf(qint64(summary_.sessions.size()), QStringLiteral("session")); }

QString PlayerSessionHistory::emptyText() const { return summary_.sessions.empty() ? empty_->text() : QString(); }

QStringList PlayerSessionHistory::chipLabels() const {
    QStringList out;
    // A trailing star marks the selected chip, so a list may read "All*" followed by the plain
    // category labels.
    for (KvFilterChip* c : chipList_) out << c->accessibleName() + (c->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

KvFilterChip* PlayerSessionHistory::chip(const QString& label) const {
    // Labels are not checked for duplicates; the first match wins, and an unknown label gives
    // null.
    for (KvFilterChip* c : chipList_)
        if (c->accessibleName() == label) return c;
    return nullptr;
}

void PlayerSessionHistory::openRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    // A row without a session_id has no page to open, so the tap has no effect.
    const std::optional<QString>& id = model_->row(row).session_id;
    if (id) emit sessionOpened(paths::sessionDetails(*id));
}

void PlayerSessionHistory::refresh() {
    // The current state is read afresh from each provider, so it makes no difference which
    // notification led here.
    const std::optional<QString> chosen = container_.read(playerAnalyticsUIProvider).playingCategory;
    const MetricUnits units{container_.read(distanceUnitProvider), container_.read(speedUnitProvider)};
    const AsyncValue<SessionCategoryMap> map = container_.read(playerSessionCategoriesProvider(playerId_));
    const AsyncValue<std::vector<PlayingCategoryModel>> categories = container_.read(playingCategoriesProvider);
    QSet<QString> codes;
    // While the map is loading or has failed, the set stays empty. No category then counts as
    // played and the chip row is hidden. The set also reduces many sessions of one category to a
    // single code.
    if (map.kind() == AsyncValue<SessionCategoryMap>::Kind::data)
        for (const auto& [session, code] : *map.valueOrNull()) codes.insert(code);
    std::vector<PlayingCategoryModel> played;
    // Walking the category list gives the chips that list's order rather than the order of the
    // sessions. A code that has no entry in the list gets no chip.
    if (categories.kind() == AsyncValue<std::vector<PlayingCategoryModel>>::Kind::data)
        for (const PlayingCategoryModel& c : *categories.valueOrNull())
            if (codes.contains(c.code)) played.push_back(c);

    count_->setText(countText());
    // The chips go once this turn is over (a chip's own tap may have started it).
    chipList_.clear();
    // takeAt() hands over only the layout item, which is deleted here; the widget inside it needs
    // its own removal. Hiding it at once stops the old chips from showing until their deferred
    // deletion.
    while (QLayoutItem* item = chips_->layout()->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    if (!played.empty()) {
        QList<QWidget*> chips;
        ProviderContainer* c = &container_;
        // This chip is selected exactly when no category is chosen, so one of the two states is
        // visible even before the first tap.
        auto* all = new KvFilterChip(QStringLiteral("All"), std::nullopt, !chosen);
        all->setAccessibleName(QStringLiteral("All"));
        // The tap only stores the choice. The listener on this provider then runs refresh(), which
        // builds new chips with the selection moved.
        connect(all, &KvFilterChip::tapped, this, [c] { c->notifier(playerAnalyticsUIProvider).setPlayingCategory(std::nullopt); });
        chipList_ << all;
        chips << all;
        for (const PlayingCategoryModel& cat : played) {
            auto* chip = new KvFilterChip(cat.label, std::nullopt, chosen == cat.code);
            chip->setAccessibleName(cat.label);
            // Copied for the lambda because played is local and will be gone by the time the chip
            // is tapped.
            const QString code = cat.code;
            connect(chip, &KvFilterChip::tapped, this, [c, code] { c->notifier(playerAnalyticsUIProvider).setPlayingCategory(code); });
            chipList_ << chip;
            chips << chip;
        }
        chips_->layout()->addWidget(new KvChipRow(chips, {}, chips_));
    }
    chips_->setVisible(!played.empty());
    // With a category chosen the player may still have sessions elsewhere, so the text speaks of
    // this level only and not of the whole history.
    empty_->setText(summary_.sessions.empty() ? (chosen ? QStringLiteral("No sessions at this level") : QStringLiteral("No session history available"))
                                              : QString());
    empty_->setVisible(summary_.sessions.empty());
    // The sessions go in as summary_ holds them. The chosen category marks a chip and selects the
    // empty text here; it does not filter the rows.
    model_->setRows(summary_.sessions, summary_.matchBaseline, units);
    list_->setVisible(!summary_.sessions.empty());
    // Room for all rows plus 2 pixels, so the list never has to scroll by itself. It must use the
    // same row height as the delegate's sizeHint().
    list_->setFixedHeight(int(summary_.sessions.size()) * SessionHistoryDelegate::kRowHeight + 2);
}

// The widget draws no ground of its own; its children do the painting.
void PlayerSessionHistory::paintEvent(QPaintEvent*) {}

// ---- personal bests -------------------------------------------------------------------------

bool PersonalBestsText::isEmpty(const PersonalBests& b) {
    return !(b.maxSpeed > 0) && !(b.maxDistance > 0) && !(b.maxHmld > 0) && b.maxHie < 1 && b.maxAccelerations < 1;
}

std::vector<PersonalBestCardText> PersonalBestsText::cards(const PersonalBests& b, SpeedUnit speed, DistanceUnit distance) {
    // The distance unit comes first in MetricUnits although this method takes the speed unit
    // first, so the order is easily swapped by mistake.
    const MetricUnits units{distance, speed};
    // A figure without its unit (the card sets the unit apart); distances whole in metres.
    const auto card = [&](const char* title, const char* key, double value, const std::optional<DateTime>& date, char32_t icon) {
        const MetricColumnDef& m = metricDef(QLatin1String(key));
        return PersonalBestCardText{QLatin1String(title), metricFigure(m, value, units, wholeMetres(m)), metricUnit(m, units), historyDateText(date), icon};
    };
    // The order here is the order of the cards in the grid. The two counts are written out
    // directly because they need no unit conversion or catalogue rounding.
    return {
        card("Max Speed", "max_speed_ms", b.maxSpeed, b.maxSpeedDate, kIconSpeed),
        card("Max Distance", "total_distance_m", b.maxDistance, b.maxDistanceDate, kIconRunner),
        card("Max HMLD", "hmld_distance_m", b.maxHmld, b.maxHmldDate, kIconFitness),
        {QStringLiteral("Max HIE"), QString::number(b.maxHie), QStringLiteral("events"), historyDateText(b.maxHieDate), kIconFlash},
        {QStringLiteral("Max Accelerations"), QString::number(b.maxAccelerations), QStringLiteral("count"),
         historyDateText(b.maxAccelerationsDate), kIconRocket},
        card("Max HSR", "hsr_distance_m", b.maxHsr, b.maxHsrDate, kIconBolt),
    };
}

// Picks the fewest columns that keep each card at or below 300 pixels. With a gap of 12, a width
// of 300 gives 1 and 301 gives 2; 640 gives ceil(652 / 312) = 3, with cards about 205 wide. The
// floor of 1 protects the division and modulo in layoutCards().
int PersonalBestsText::columnsFor(int width, int gap) { return std::max(1, int(std::ceil(double(width + gap) / double(300 + gap)))); }

PlayerPersonalBests::PlayerPersonalBests(ProviderContainer& container, QString playerId, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)) {
    setObjectName(QStringLiteral("PlayerPersonalBests"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget;
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new KvSection(QStringLiteral("PERSONAL BESTS"), content_, nullptr, this));
    // Several providers may report within one turn, and the flag folds those calls into a single
    // refresh. It is cleared before refresh() runs, so a notification that arrives during it can
    // queue another. Passing this as the timer's context drops the call if the widget is destroyed
    // first.
    auto queue = [this](const auto&) {
        if (refreshQueued_) return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued_ = false;
            refresh();
        });
    };
    watches_.push_back(container_.listen(playerPersonalBestsProvider(playerId_), queue));
    watches_.push_back(container_.listen(speedUnitProvider, queue));
    watches_.push_back(container_.listen(distanceUnitProvider, queue));
    refresh();
}

PlayerPersonalBests::~PlayerPersonalBests() {
    for (auto& w : watches_) w.close();
}

QStringList PlayerPersonalBests::cardTexts() const {
    QStringList out;
    // The texts exist only in the cards state. An entry has the form title=value unit|date, for
    // example "Max HIE=12 events|No date".
    if (shows_ != Shows::cards) return out;
    for (const PersonalBestCardText& c : cards_) out << c.title + QLatin1Char('=') + c.value + QLatin1Char(' ') + c.unit + QLatin1Char('|') + c.date;
    return out;
}

void PlayerPersonalBests::refresh() {
    while (QLayoutItem* item = content_->layout()->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // The old grid and cards are now waiting for deletion. Clearing these before any early return
    // makes a layoutCards() call still queued from a resize stop at its null check.
    grid_ = nullptr;
    cardWidgets_.clear();
    cards_.clear();
    const AsyncValue<PersonalBests> state = container_.read(playerPersonalBestsProvider(playerId_));
    // Stores the message along with the label, so message_ matches the text on screen for the
    // empty and error states.
    auto text = [&](const QString& s, KvColor color) {
        auto* l = new KvLabel(s, KvTheme::sansStyle({.fontSize = 13}), color, content_);
        l->setReadableOn(KvColor::surface);
        l->setAlignment(Qt::AlignCenter);
        content_->layout()->addWidget(l);
        message_ = s;
    };
    if (state.isLoading()) {
        shows_ = Shows::loading;
        message_.clear();
        auto* spinner = new AdaptiveLoadingIndicator(std::nullopt, std::nullopt, content_);
        static_cast<QVBoxLayout*>(content_->layout())->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (state.hasError()) {
        shows_ = Shows::error;
        auto* icon = new KvLabel(QString(QChar(0x26A0)), KvTheme::sansStyle({.fontSize = 20}), KvColor::red, content_);
        icon->setAlignment(Qt::AlignCenter);
        content_->layout()->addWidget(icon);
        text(QStringLiteral("Error loading personal bests"), KvColor::inkMuted);
        return;
    }
    // Loading and error have been handled above, which is why the value is dereferenced without a
    // check. The reference points into state, so state has to stay alive until the cards are
    // built.
    const PersonalBests& bests = *state.valueOrNull();
    if (PersonalBestsText::isEmpty(bests)) {
        shows_ = Shows::empty;
        text(QStringLiteral("No personal best records yet"), KvColor::inkMuted);
        return;
    }
    shows_ = Shows::cards;
    message_.clear();
    cards_ = PersonalBestsText::cards(bests, container_.read(speedUnitProvider), container_.read(distanceUnitProvider));
    grid_ = new QWidget(content_);
    new QGridLayout(grid_);
    grid_->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout*>(grid_->layout())->setSpacing(12);
    // Created as children of grid_, so the cards are deleted together with it on the next refresh.
    // Their places are assigned by layoutCards().
    for (const PersonalBestCardText& c : cards_) cardWidgets_ << new PersonalBestCardView(c, grid_);
    content_->layout()->addWidget(grid_);
    layoutCards();
}

void PlayerPersonalBests::layoutCards() {
    if (!grid_) return;
    auto* g = static_cast<QGridLayout*>(grid_->layout());
    const int columns = PersonalBestsText::columnsFor(std::max(1, grid_->width() > 0 ? grid_->width() : width() - 32));
    // Nothing to do when the column count is the same and the cards are already placed. The count
    // matters after refresh(): the new grid is empty, so the cards are added even though the
    // columns have not changed.
    if (columns == columns_ && g->count() == cardWidgets_.size()) return;
    columns_ = columns;
    // Takes the cards out of their old cells without deleting them, so that none is listed in the
    // grid twice when they are added again.
    for (QWidget* w : cardWidgets_) g->removeWidget(w);
    // A grid layout keeps the stretch of a column that has become empty. Going from three columns
    // to two, the third must be set back to 0 or it would still claim a share of the width. Six is
    // enough because cards() returns six entries.
    for (int c = 0; c < 6; ++c) g->setColumnStretch(c, c < columns_ ? 1 : 0);
    // Fills row by row: with three columns, index 4 goes to row 1, column 1, counted from zero.
    for (int i = 0; i < cardWidgets_.size(); ++i) g->addWidget(cardWidgets_[i], i / columns_, i % columns_);
    updateGeometry();
}

void PlayerPersonalBests::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // Waits until the resize event is over, so cards are not rearranged in the middle of it. A
    // refresh can come in between, which is why layoutCards() checks grid_ again.
    if (grid_) QTimer::singleShot(0, this, [this] { layoutCards(); });
}

} // namespace kv
