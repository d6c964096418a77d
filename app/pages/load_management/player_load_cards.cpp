/*
 * Shows a squad's load figures as a grid of cards, with chips to filter by risk and to sort. The
 * widget listens to the squad load provider and, on each change, picks one of several states:
 * error, loading, empty roster or the card body. Once the body stands, the provider's rows pass
 * through the id restriction, the risk filter and the sort into one model, which the grid reads. A
 * delegate paints the cards straight from that model's entries and finds tooltips by vertical
 * offset, so the painted positions and the tooltip bands have to change together. Filter and sort
 * live in the widget and outlast a rebuild of the chips.
 */
#include "app/pages/load_management/player_load_cards.h"
#include "app/config/metric_catalog.h"
#include "app/providers/display_preferences.h"

#include "app/components/brutalist_chip_group.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/pages/load_management/chart_sizing.h"
#include "app/pages/load_management/load_risk_terms.h"
#include "app/pages/load_management/squad_panel_parts.h"
#include "app/providers/players_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Shared by the delegate's size hint, the grid cell and the fixed height of the view, so that the
// rows fit without scrolling.
constexpr int kCardHeight = 300;
constexpr int kGap = 12;
constexpr KvColor kDisabled = KvColor::inkSubtle;
} // namespace

KvColor loadRiskColor(const QString& r) { return loadRiskTone(loadRiskOf(r)); }

QString loadRiskBadge(const QString& r) { return loadRiskLabel(loadRiskOf(r)); }

// The enum's number is used as an index into loadRiskChoices(), so LoadFilterBy must keep the
// order of that list. An index past its end gives an empty value.
QString loadFilterValue(LoadFilterBy filter) { return loadRiskChoices().value(int(filter)).value; }

// The reverse of loadFilterValue, resting on the same shared order; a value not in the list falls
// back to all.
LoadFilterBy loadFilterByValue(const QString& value) {
    const QList<LoadRiskChoice> choices = loadRiskChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return LoadFilterBy(i);
    return LoadFilterBy::all;
}

// Both limits are exclusive: 75 is still amber and 25 still green.
KvColor loadFatigueColor(double v) {
    if (v > 75) return KvColor::red;
    if (v > 25) return KvColor::amber;
    return KvColor::green;
}

// Runs the other way from fatigue, with inclusive limits: 75 is green, 25 is amber and 24.9 is
// red. A missing value gets the subtle ink and is not treated as zero.
KvColor loadRecoveryColor(std::optional<double> v) {
    if (!v) return KvColor::inkSubtle;
    if (*v >= 75) return KvColor::green;
    if (*v >= 25) return KvColor::amber;
    return KvColor::red;
}

// The width is that inside the card's margins, not the widget's. 599 gives one column, 600 two,
// 900 three and 1200 four.
int loadCardColumns(int width) {
    if (width < 600) return 1;
    if (width < 900) return 2;
    if (width < 1200) return 3;
    return 4;
}

// Only exactly 1 takes the singular; 0 reads "0 days ago".
QString lastSessionText(int days) { return QString::number(days) + (days == 1 ? QStringLiteral(" day ago") : QStringLiteral(" days ago")); }

// Works on a copy and leaves the input as it was. Names sort ascending by plain QString
// comparison, which is case-sensitive; the three figures sort from highest to lowest.
std::vector<PlayerLoadData> filterAndSortLoads(const std::vector<PlayerLoadData>& all, LoadFilterBy filter, LoadSortBy sort) {
    std::vector<PlayerLoadData> out;
    for (const PlayerLoadData& d : all) {
        if (loadRiskKeeps(loadFilterValue(filter), loadRiskOf(d.riskRating))) out.push_back(d);
    }
    // Name is handled in the comparator before this is called, so the last branch stands for
    // chronicLoad alone.
    auto key = [sort](const PlayerLoadData& d) {
        return sort == LoadSortBy::acwr ? d.acwr : sort == LoadSortBy::acuteLoad ? d.acuteLoad : d.chronicLoad;
    };
    // Stable, so players with equal keys keep the order they came in and do not swap places
    // between updates.
    std::stable_sort(out.begin(), out.end(), [&](const PlayerLoadData& a, const PlayerLoadData& b) {
        if (sort == LoadSortBy::name) return a.player.displayName() < b.player.displayName();
        return key(a) > key(b);
    });
    return out;
}

PlayerLoadCardsModel::PlayerLoadCardsModel(QObject* parent)
    : KvRowsModel<PlayerLoadData>([](const PlayerLoadData& d) { return d.player.id.value_or(QString()); }, parent) {}

// No role of data() depends on the unit, but the delegate writes its loads through loadText(). The
// dataChanged signal over all rows is what makes an attached view repaint them.
void PlayerLoadCardsModel::setDistanceUnit(DistanceUnit unit) {
    if (unit == unit_) return;
    unit_ = unit;
    // With no rows, size() - 1 would be -1 and the index invalid, hence the check.
    if (size() > 0) emit dataChanged(index(0), index(size() - 1));
}

// Acute and chronic load are both written by the rules of the hmld_distance_m metric, in the
// model's current unit.
QString PlayerLoadCardsModel::loadText(double metres) const {
    const MetricColumnDef& hmld = metricDef(QStringLiteral("hmld_distance_m"));
    return metricText(hmld, metres, {.distance = unit_}, wholeMetres(hmld));
}


// Serves the name, for display and accessibility, and the id. The figures on a card do not pass
// through here; the delegate takes them from entries().
QVariant PlayerLoadCardsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    const PlayerLoadData& d = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return d.player.displayName();
    if (role == Qt::UserRole) return d.player.id.value_or(QString());
    return {};
}

namespace {

// Paints one load card; the tooltips follow the figure under the pointer.
class LoadCardDelegate : public QStyledItemDelegate {
public:
    // Holds a reference, not a copy, so the model has to be alive whenever a card is painted or
    // asked for a tooltip.
    LoadCardDelegate(const PlayerLoadCardsModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {260, kCardHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.row() >= int(model_.entries().size())) return;
        const PlayerLoadData& d = model_.entries()[size_t(index.row())];
        const KvTokens& t = KvTokens::of(qobject_cast<const QWidget*>(option.widget));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Half the gap is taken off each side, 6 of 12 pixels, so neighbouring cards stand a full
        // gap apart.
        const QRectF r = QRectF(option.rect).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0);
        const QColor c = t.color(loadRiskColor(d.riskRating));
        // The risk colour tints the surface by a tenth. Text colours below are passed through
        // readable() with this fill, not with the plain surface.
        const QColor fill = mixColor(t.surface, c, 0.10);
        QPainterPath frame;
        frame.addRoundedRect(r, 10, 10);
        p->fillPath(frame, fill);
        p->setPen(QPen(withOpacity(c, 0.6), 1));
        p->drawPath(frame);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(t.accent, 2));
            p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
        }
        const QFont bold = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}).font();
        const QFont small = KvTheme::sansStyle({.fontSize = 12}).font();
        const QFont smallBold = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700}).font();
        // Header: initials in a circle of C, the name.
        const QRectF circle(r.left() + 12, r.top() + 12, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(c);
        p->drawEllipse(circle);
        p->setPen(t.onFill(c));
        p->setFont(KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}).font());
        p->drawText(circle, Qt::AlignCenter, loadInitials(d.player.displayName()));
        p->setPen(t.readable(t.ink, fill));
        p->setFont(bold);
        const QRectF nameBox(circle.right() + 10, circle.top(), r.right() - circle.right() - 22, circle.height());
        p->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(bold).elidedText(d.player.displayName(), Qt::ElideRight, int(nameBox.width())));
        const double left = r.left() + 14, right = r.right() - 14;
        // From here y runs down the card. It starts 68 pixels below the top of the cell: 6 for the
        // half gap, 12 of padding, 36 for the circle and 14 below it.
        double y = circle.bottom() + 14;
        const QColor muted = t.readable(t.inkMuted, fill);
        // A card without data ends here with its own message, and so has to restore the painter
        // itself before returning.
        if (!d.hasData) {
            const QColor disabled = t.readable(t.inkSubtle, fill, 3.0);
            const QRectF rest(r.left(), y, r.width(), r.bottom() - y);
            paintKvIcon(*p, QRectF(rest.center().x() - 14, rest.center().y() - 40, 28, 28), KvIcon::material(SquadIcons::info), 28, disabled);
            p->setPen(disabled);
            p->setFont(smallBold);
            p->drawText(QRectF(rest.left(), rest.center().y() - 6, rest.width(), 18), Qt::AlignCenter, QStringLiteral("No session data"));
            p->setFont(small);
            p->drawText(QRectF(rest.left(), rest.center().y() + 14, rest.width(), 18), Qt::AlignCenter, QStringLiteral("Sync a pod to track load"));
            p->restore();
            return;
        }
        // ACWR: a small ring, or "Not enough history".
        if (d.riskRating == QLatin1String("INSUFFICIENT_DATA")) {
            p->setPen(muted);
            p->setFont(small);
            p->drawText(QRectF(left, y, right - left, 40), Qt::AlignCenter, QStringLiteral("Not enough history"));
        } else {
            const QRectF ring(r.center().x() - 20, y, 40, 40);
            // Above 1.5 is red, above 1.3 up to 1.5 amber, 0.8 to 1.3 with both ends green, and
            // below 0.8 amber again, since too little load is marked as well.
            const QColor rc = t.color(d.acwr > 1.5 ? KvColor::red : d.acwr > 1.3 ? KvColor::amber : d.acwr >= 0.8 ? KvColor::green : KvColor::amber);
            p->setPen(QPen(t.lineStrong, 4));
            p->setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, with negative spans clockwise. The
            // track starts at the lower left and sweeps 270 degrees, leaving the gap at the
            // bottom.
            p->drawArc(ring.adjusted(2, 2, -2, -2), 225 * 16, -270 * 16);
            p->setPen(QPen(rc, 4, Qt::SolidLine, Qt::RoundCap));
            // A ratio of 3.0 fills the ring: 1.5 sweeps 135 degrees, half the track. The clamp
            // limits the arc only; the number in the middle is written as it is.
            p->drawArc(ring.adjusted(2, 2, -2, -2), 225 * 16, int(-270 * 16 * std::clamp(d.acwr, 0.0, 3.0) / 3.0));
            p->setPen(t.readable(t.ink, fill));
            p->setFont(smallBold);
            p->drawText(ring, Qt::AlignCenter, toStringAsFixed(d.acwr, 2));
        }
        // Advances equally for the ring and for the "Not enough history" text, so the rows below
        // keep their offsets, on which helpEvent relies.
        y += 48;
        // Draws one label and value line and moves y down by 24. A row with an icon must also pass
        // a colour, because the icon dereferences valueColor without a check.
        auto row = [&](const QString& label, const QString& value, std::optional<QColor> valueColor, char32_t icon = 0) {
            double x = left;
            if (icon) {
                paintKvIcon(*p, QRectF(x, y + 1, 16, 16), KvIcon::material(icon), 16, *valueColor);
                x += 20;
            }
            p->setPen(muted);
            p->setFont(small);
            p->drawText(QRectF(x, y, right - x, 18), Qt::AlignVCenter | Qt::AlignLeft, label);
            p->setPen(valueColor ? t.readable(*valueColor, fill) : t.readable(t.ink, fill));
            p->setFont(valueColor ? smallBold : small);
            p->drawText(QRectF(left, y, right - left, 18), Qt::AlignVCenter | Qt::AlignRight, value);
            y += 24;
        };
        row(QStringLiteral("Acute:"), model_.loadText(d.acuteLoad), std::nullopt);
        row(QStringLiteral("Chronic:"), model_.loadText(d.chronicLoad), std::nullopt);
        const QColor fatigue = t.color(loadFatigueColor(d.fatigueValue));
        row(QStringLiteral("Fatigue:"), toStringAsFixed(d.fatigueValue, 0) + QLatin1Char('%'), fatigue, SquadIcons::bolt);
        const QColor recovery = t.color(loadRecoveryColor(d.recoveryValue));
        row(QStringLiteral("Recovery"), d.recoveryValue ? toStringAsFixed(*d.recoveryValue, 0) + QLatin1Char('%') : QStringLiteral("—"),
            recovery, SquadIcons::healing);
        // After four rows y stands at 116 + 4 * 24 = 212 from the top of the cell, so the bar lies
        // just under the recovery row.
        const QRectF track(left, y - 2, right - left, 5);
        p->setPen(Qt::NoPen);
        p->setBrush(t.lineStrong);
        p->drawRoundedRect(track, 2.5, 2.5);
        // An unknown recovery leaves the bare track, the same look as 0; the dash in the row above
        // tells them apart. A value of 60 fills six tenths of the width.
        if (d.recoveryValue) {
            p->setBrush(recovery);
            p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * std::clamp(*d.recoveryValue / 100, 0.0, 1.0), track.height()), 2.5, 2.5);
        }
        y += 12;
        if (d.daysSinceLastSession) row(QStringLiteral("Last session:"), lastSessionText(*d.daysSinceLastSession), std::nullopt);
        // The risk badge.
        const QString badge = loadRiskBadge(d.riskRating);
        p->setFont(smallBold);
        const double bw = QFontMetrics(smallBold).horizontalAdvance(badge) + 20;
        // Placed from the bottom edge rather than from y, so the badge stays put whether or not
        // the last session row was drawn.
        const QRectF b(left, r.bottom() - 34, bw, 24);
        p->setPen(Qt::NoPen);
        p->setBrush(c);
        p->drawRoundedRect(b, 6, 6);
        p->setPen(t.onFill(c));
        p->drawText(b, Qt::AlignCenter, badge);
        p->restore();
    }

    // Repeats the layout of paint() as fixed offsets from the top of the cell: the ring is drawn
    // at 68 to 108, the fatigue row from 164 and the recovery row from 188, with its bar ending at
    // 215. A row moved in paint() needs its band moved here. Only the height counts, so the whole
    // width of a band answers.
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override {
        if (index.row() >= int(model_.entries().size())) return false;
        const PlayerLoadData& d = model_.entries()[size_t(index.row())];
        if (!d.hasData) return false;
        const double y = e->pos().y() - option.rect.top();
        QString tip;
        if (y >= 60 && y < 108)
            tip = d.riskRating == QLatin1String("INSUFFICIENT_DATA")
                      ? QStringLiteral("ACWR needs sessions from before the last 7 days to compare against. Add more history to see it.")
                      : QStringLiteral("ACWR (Acute:Chronic Workload Ratio): Compares recent load (7 days) to long-term load (28 days). "
                                       "Optimal range: 0.8-1.3");
        else if (y >= 156 && y < 180)
            tip = QStringLiteral("Fatigue Index: Measures accumulated training stress. Higher values indicate greater fatigue. >75% needs rest.");
        else if (y >= 180 && y < 216)
            tip = QStringLiteral("Recovery Score: Estimates recovery based on rest time and load. <50% indicates insufficient recovery.");
        if (tip.isEmpty()) return false;
        QToolTip::showText(e->globalPos(), tip, view);
        return true;
    }

private:
    const PlayerLoadCardsModel& model_;
};

} // namespace

namespace {
// The sort chips' keys by LoadSortBy; a reload builds its chips on the choice held.
const char* const kLoadCardSortKeys[] = {"name", "acwr", "acuteLoad", "chronicLoad"};
} // namespace

// host_ has to exist before show_() runs, since every state is placed into it. The callbacks hold
// a QPointer, which turns null once the widget is destroyed, so a late call does nothing.
PlayerLoadCards::PlayerLoadCards(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("playerLoadCards"));
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    const QPointer<PlayerLoadCards> self(this);
    watch_ = container_.listen(squadLoadProvider, [self](const auto&) {
        if (self) self->show_();
    });
    // Gives the model its unit before the first cards are built; the listener below takes over for
    // later changes.
    model_.setDistanceUnit(container_.read(distanceUnitProvider));
    unitWatch_ = container_.listen(distanceUnitProvider, [self](const DistanceUnit& unit) {
        if (self) self->model_.setDistanceUnit(unit);
    });
    show_();
}

PlayerLoadCards::~PlayerLoadCards() = default;

// The checks run in order of precedence: the roster's error, first load and emptiness come before
// the squad load's error and loading. Only when all of them pass is the card body built or kept.
void PlayerLoadCards::show_() {
    const auto roster = container_.read(coachPlayersProvider);
    const auto state = container_.read(squadLoadProvider);
    // Clears the pointers into the old body before that body is replaced, as setFilter, setSort
    // and layoutGrid test them for null. noEntries_ may stay set, because apply() reaches it only
    // after its check of body_.
    auto drop = [this](QWidget* w) {
        body_ = nullptr;
        view_ = nullptr;
        filterChips_ = sortChips_ = nullptr;
        squadReplace(host_, shownWidget_, w);
    };
    if (roster.hasError()) {
        shown_ = Shown::error;
        return drop(squadStateBox(SquadIcons::error, QStringLiteral("Unable to load player data"), {}, true, this));
    }
    // A roster that is reloading but still has a value does not count as loading, so a refresh
    // keeps what is shown.
    if (roster.isLoading() && !roster.hasValue()) {
        shown_ = Shown::loading;
        return drop(squadLoadingBox(chart_sizing::chartPlaceholderHeight(this, 400), this));
    }
    if (roster.valueOrNull() && roster.valueOrNull()->empty()) {
        shown_ = Shown::empty;
        return drop(squadStateBox(SquadIcons::grid, QStringLiteral("No Players Found"), QStringLiteral("Add players to your team to see load summaries"),
                                  false, this));
    }
    if (state.hasError()) {
        shown_ = Shown::error;
        return drop(squadStateBox(SquadIcons::error, QStringLiteral("Unable to load player data"), {}, true, this));
    }
    // Unlike the roster, a squad load that is reloading replaces the body even if it holds a
    // value. The chips are then built anew from filter_ and sort_.
    if (state.isLoading() || !state.valueOrNull()) {
        shown_ = Shown::bodyLoading;
        return drop(squadLoadingBox(chart_sizing::chartPlaceholderHeight(this, 400), this));
    }
    // The body is built once and kept through further updates, which then only renew the entries
    // through apply().
    if (!body_) {
        auto* card = new SquadCard(this);
        card->setObjectName(QStringLiteral("loadCardsBody"));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 14);
        v->setSpacing(10);
        auto chipRow = [&](const QString& label, BrutalistChipGroup* chips) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::inkMuted, card);
            row->addWidget(l, 0, Qt::AlignTop);
            row->addWidget(chips, 1);
            v->addLayout(row);
        };
        QList<BrutalistOption> filterOptions;
        for (const LoadRiskChoice& choice : loadRiskChoices()) filterOptions.push_back({choice.value, choice.label});
        filterChips_ = new BrutalistChipGroup(filterOptions, loadFilterValue(filter_), card);
        filterChips_->setObjectName(QStringLiteral("loadFilterChips"));
        // The signal goes out after setFilter has stored and applied the choice, so a receiver
        // that looks at the cards finds them already filtered.
        connect(filterChips_, &BrutalistChipGroup::changed, this, [this](const QString& v) {
            setFilter(loadFilterByValue(v));
            emit filterChosen(filter_);
        });
        // These keys must match the spelling in kLoadCardSortKeys, which in turn must follow the
        // order of LoadSortBy; setSort selects a chip by that key.
        sortChips_ = new BrutalistChipGroup({{"name", "Name"}, {"acwr", "ACWR"}, {"acuteLoad", "Acute Load"}, {"chronicLoad", "Chronic Load"}},
                                            QLatin1String(kLoadCardSortKeys[int(sort_)]), card);
        sortChips_->setObjectName(QStringLiteral("loadSortChips"));
        connect(sortChips_, &BrutalistChipGroup::changed, this, [this](const QString& v) {
            setSort(v == QLatin1String("acwr")        ? LoadSortBy::acwr
                    : v == QLatin1String("acuteLoad") ? LoadSortBy::acuteLoad
                    : v == QLatin1String("chronicLoad") ? LoadSortBy::chronicLoad
                                                        : LoadSortBy::name);
        });
        chipRow(QStringLiteral("Filter:"), filterChips_);
        chipRow(QStringLiteral("Sort by:"), sortChips_);
        v->addWidget(new KvDivider(card));
        view_ = new QListView(card);
        view_->setObjectName(QStringLiteral("loadCardsGrid"));
        // The view does not take ownership of the model. It is a member of the widget, so its
        // entries and unit carry over when a new view is built.
        view_->setModel(&model_);
        // setItemDelegate takes no ownership either; the view as parent is what deletes the
        // delegate.
        view_->setItemDelegate(new LoadCardDelegate(model_, view_));
        view_->setViewMode(QListView::IconMode);
        view_->setFlow(QListView::LeftToRight);
        view_->setWrapping(true);
        // Icon mode would otherwise let the user drag the cards around.
        view_->setMovement(QListView::Static);
        view_->setResizeMode(QListView::Adjust);
        view_->setUniformItemSizes(true);
        view_->setSelectionMode(QAbstractItemView::NoSelection);
        view_->setFrameShape(QFrame::NoFrame);
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No scroll bar is needed, because layoutGrid makes the view tall enough for all its rows.
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view_->setMouseTracking(true);
        view_->viewport()->setAutoFillBackground(false);
        view_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        v->addWidget(view_);
        noEntries_ = squadStateBox(SquadIcons::grid, QStringLiteral("No Player Data Available"), {}, false, card);
        v->addWidget(noEntries_);
        body_ = card;
        squadReplace(host_, shownWidget_, card);
    }
    apply();
}

// Recomputes the entries from the provider's current rows and the three held choices. Without a
// body or a value it does nothing; the choices stay stored and take effect when show_() next gets
// here.
void PlayerLoadCards::apply() {
    const auto state = container_.read(squadLoadProvider);
    const auto* all = state.valueOrNull();
    if (!body_ || !all) return;
    std::vector<PlayerLoadData> entries;
    // No id set means no restriction, while a set that is present but empty hides everyone. With a
    // set, a player without an id is left out.
    for (const PlayerLoadData& d : *all)
        if (!shownIds_ || (d.player.id && shownIds_->contains(*d.player.id))) entries.push_back(d);
    model_.setEntries(filterAndSortLoads(entries, filter_, sort_));
    const bool none = model_.entries().empty();
    shown_ = none ? Shown::noEntries : Shown::cards;
    // The hint to sync a pod appears only when nothing narrows the list; otherwise the filter or
    // the id set may be the cause and the message says so.
    message_ = none ? (filter_ == LoadFilterBy::all && !shownIds_ ? QStringLiteral("Sync a pod to a session to see player load summaries")
                                                    : QStringLiteral("No players match the current filter"))
                    : QString();
    view_->setVisible(!none);
    noEntries_->setVisible(none);
    if (none) {
        // The detail label is looked up by object name, so it is created at most once per box and
        // later calls only change its text. The name given below is what lets the next call find
        // it.
        if (auto* d = noEntries_->findChild<KvLabel*>(QStringLiteral("squadStateDetail"))) d->setText(message_);
        else {
            auto* l = KvLabel::wrapping(message_, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, noEntries_);
            l->setObjectName(QStringLiteral("squadStateDetail"));
            l->setAlignment(Qt::AlignHCenter);
            // The cast is unchecked and needs squadStateBox to lay out its box with a QVBoxLayout.
            static_cast<QVBoxLayout*>(noEntries_->layout())->addWidget(l);
        }
    }
    // Comes after the entries are set, as the height of the view follows from their number.
    layoutGrid();
}

// May be called before the chips exist: the choice is stored, and the chips start on it when they
// are built.
void PlayerLoadCards::setFilter(LoadFilterBy filter) {
    filter_ = filter;
    if (filterChips_) filterChips_->setSelected(loadFilterValue(filter));
    apply();
}

// An absent set and an empty one compare as different, so switching between them does refresh the
// cards.
void PlayerLoadCards::setShownPlayers(std::optional<QSet<QString>> ids) {
    if (ids == shownIds_) return;
    shownIds_ = std::move(ids);
    apply();
}

void PlayerLoadCards::setSort(LoadSortBy sort) {
    sort_ = sort;
    if (sortChips_) sortChips_->setSelected(QLatin1String(kLoadCardSortKeys[int(sort)]));
    apply();
}

// The 32 are the card's left and right margins of 16. A widget 1000 wide leaves 968, which gives
// three columns of 322; seven players then need three rows and a height of 904.
void PlayerLoadCards::layoutGrid() {
    if (!view_) return;
    const int width = std::max(1, this->width() - 32);
    columns_ = loadCardColumns(width);
    const int cell = width / columns_;
    view_->setGridSize(QSize(cell, kCardHeight));
    // Integer division rounded up, so a last row that is only partly filled still counts.
    const int rows = (int(model_.entries().size()) + columns_ - 1) / columns_;
    // At least one row is reserved even without entries, so the height does not fall to zero.
    view_->setFixedHeight(std::max(1, rows) * kCardHeight + 4);
}

// The column count depends on the width, and with it the number of rows and the height, so all of
// them are worked out again.
void PlayerLoadCards::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutGrid();
}

} // namespace kv
