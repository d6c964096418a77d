/*
 * Shows the squad's recovery as a strip of painted cards, or a placeholder box while there is
 * nothing to draw. Each notification of the recovery provider runs show_(), which picks one state
 * and either drops the body for a box or builds the body once and keeps it. It then hands over to
 * apply(), which filters a copy of the provider's entries by the chosen ids, sorts them, fills the
 * model and rewrites the legend counts. The setters store their choice and call apply() directly.
 * The delegate paints straight from the model's entries, and the model outlives rebuilds of the
 * body because the panel holds it as a member.
 */
#include "app/pages/load_management/recovery_timeline.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/pages/load_management/chart_sizing.h"
#include "app/pages/load_management/squad_panel_parts.h"
#include "app/providers/players_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

namespace kv {

namespace {
// The item size the delegate reports; the height also sets the fixed height of the strip, so the
// two change together.
constexpr int kCardW = 128, kCardH = 128;
}

// Moderate and needsRest share amber, so only the legend text tells their dots apart. Unknown
// leaves the switch and takes the neutral colour below it.
KvColor recoveryStatusColor(RecoveryStatus s) {
    switch (s) {
    case RecoveryStatus::optimal: return KvColor::green;
    case RecoveryStatus::moderate:
    case RecoveryStatus::needsRest: return KvColor::amber;
    case RecoveryStatus::atRisk: return KvColor::red;
    case RecoveryStatus::unknown: break;
    }
    return KvColor::inkSubtle;
}

// Only exactly 1 is singular: 0 gives "0 days", and a missing value is told apart from 0.
QString recoveryDaysText(std::optional<int> days) {
    if (!days) return QStringLiteral("No data");
    return QString::number(*days) + (*days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

// The recovery order compares the statuses by their enum values, highest first, so reordering
// RecoveryStatus would reorder the cards. Within a status more days come first and a missing count
// ranks as 0: two at-risk players with 9 and 12 days come out as 12, 9. The sort is stable, so
// ties keep the order they came in.
void sortRecovery(std::vector<PlayerRecoveryData>& entries, RecoverySortBy sort) {
    std::stable_sort(entries.begin(), entries.end(), [sort](const PlayerRecoveryData& a, const PlayerRecoveryData& b) {
        if (sort == RecoverySortBy::name) return a.player.displayName() < b.player.displayName();
        if (a.status != b.status) return int(a.status) > int(b.status);
        return a.daysSinceLastSession.value_or(0) > b.daysSinceLastSession.value_or(0);
    });
}

// Rows are keyed by player id; players without an id all share the empty key.
RecoveryTimelineModel::RecoveryTimelineModel(QObject* parent)
    : KvRowsModel<PlayerRecoveryData>([](const PlayerRecoveryData& d) { return d.player.id.value_or(QString()); }, parent) {}

// Only the name and a spoken form such as "name, 2 days" go through roles. The delegate takes
// colours and days from the entries themselves, so a new visual detail needs no role here.
QVariant RecoveryTimelineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PlayerRecoveryData& d = row(index.row());
    if (role == Qt::DisplayRole) return d.player.displayName();
    if (role == Qt::AccessibleTextRole) return d.player.displayName() + QStringLiteral(", ") + recoveryDaysText(d.daysSinceLastSession);
    return {};
}

namespace {

// Reads the entry by row number from the model it refers to, so the view must show that very
// model, with no proxy that sorts or filters in between.
class RecoveryCardDelegate : public QStyledItemDelegate {
public:
    RecoveryCardDelegate(const RecoveryTimelineModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kCardW, kCardH}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // An index past the current entries paints nothing instead of reading out of bounds.
        if (index.row() >= int(model_.entries().size())) return;
        const PlayerRecoveryData& d = model_.entries()[size_t(index.row())];
        const KvTokens& t = KvTokens::of(qobject_cast<const QWidget*>(option.widget));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The inset of 5 on each side turns a 128 pixel wide item into a 118 pixel wide card and
        // leaves a gap of 10 between neighbours.
        const QRectF r = QRectF(option.rect).adjusted(5, 5, -5, -5);
        const QColor c = t.color(recoveryStatusColor(d.status));
        // The fill is the surface tinted with the status colour; the text colours below are worked
        // out against this mixed colour, not against the bare surface.
        const QColor fill = mixColor(t.surface, c, 0.10);
        QPainterPath path;
        path.addRoundedRect(r, 10, 10);
        p->fillPath(path, fill);
        p->setPen(QPen(withOpacity(c, 0.6), 1));
        p->drawPath(path);
        const QRectF circle(r.center().x() - 20, r.top() + 12, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(c);
        p->drawEllipse(circle);
        p->setPen(t.onFill(c));
        p->setFont(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}).font());
        p->drawText(circle, Qt::AlignCenter, loadInitials(d.player.displayName()));
        const QFont name = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 500}).font();
        p->setFont(name);
        p->setPen(t.readable(t.ink, fill));
        const QRectF nameBox(r.left() + 6, circle.bottom() + 8, r.width() - 12, 18);
        // The metrics must come from the font set on the painter, or the elided name would not fit
        // its box. With a 118 pixel card the box is 118 - 12 = 106 pixels wide.
        p->drawText(nameBox, Qt::AlignCenter, QFontMetrics(name).elidedText(d.player.displayName(), Qt::ElideRight, int(nameBox.width())));
        p->setFont(KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}).font());
        // The days line keeps the status colour as far as readable() allows on the tinted fill;
        // the neutral unknown colour is passed 3.0 instead of 4.5.
        p->setPen(t.readable(c, fill, d.status == RecoveryStatus::unknown ? 3.0 : 4.5));
        p->drawText(QRectF(r.left(), nameBox.bottom() + 4, r.width(), 20), Qt::AlignCenter, recoveryDaysText(d.daysSinceLastSession));
        p->restore();
    }

private:
    const RecoveryTimelineModel& model_;
};

// Pairs the status to count with the text written before the count. The position in the table
// matters, since apply() matches labels to entries by index.
struct LegendItem {
    RecoveryStatus status;
    const char* text;
};
// Bands of days since the last session; the risk words are the load risk's alone.
constexpr LegendItem kLegend[] = {{RecoveryStatus::optimal, "0-2 days"},
                                  {RecoveryStatus::moderate, "3-4 days"},
                                  {RecoveryStatus::needsRest, "5-7 days"},
                                  {RecoveryStatus::atRisk, "8+ days"}};

// A dot in a status colour.
class LegendDot : public KvWidget {
public:
    LegendDot(KvColor color, QWidget* parent) : KvWidget(parent), color_(color) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().color(color_));
        p.drawEllipse(rect());
    }

private:
    KvColor color_;
};

} // namespace

RecoveryTimeline::RecoveryTimeline(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("recoveryTimeline"));
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    const QPointer<RecoveryTimeline> self(this);
    // The callback holds a QPointer, so a notification that arrives after the panel is destroyed
    // does nothing. Only the recovery provider is listened to; show_() reads the roster afresh
    // each time.
    watch_ = container_.listen(squadRecoveryProvider, [self](const auto&) {
        if (self) self->show_();
    });
    show_();
}

RecoveryTimeline::~RecoveryTimeline() = default;

// The order of the checks decides what wins: an error of either provider comes before everything,
// then the roster's own loading and empty states, then those of the recovery data. Each early
// return goes through drop(), so no strip stays behind a placeholder.
void RecoveryTimeline::show_() {
    const auto roster = container_.read(coachPlayersProvider);
    const auto state = container_.read(squadRecoveryProvider);
    // The pointers into the body are cleared before the widget that owns their targets is
    // replaced. With body_ null, apply() returns early, setSort() skips the selector and
    // legendTexts() gives an empty list.
    auto drop = [this](QWidget* w) {
        body_ = nullptr;
        strip_ = nullptr;
        sorter_ = nullptr;
        legend_.clear();
        squadReplace(host_, shownWidget_, w);
    };
    const double placeholder = chart_sizing::chartPlaceholderHeight(this, 300, 200);
    if (roster.hasError() || state.hasError()) {
        shown_ = Shown::error;
        return drop(squadStateBox(SquadIcons::error, QStringLiteral("Unable to load recovery data"), {}, true, this));
    }
    // A roster that reloads while it still holds a value does not count as loading here.
    if (roster.isLoading() && !roster.hasValue()) {
        shown_ = Shown::loading;
        return drop(squadLoadingBox(placeholder, this));
    }
    if (roster.valueOrNull() && roster.valueOrNull()->empty()) {
        shown_ = Shown::empty;
        return drop(squadStateBox(SquadIcons::timeline, QStringLiteral("No Players Found"),
                                  QStringLiteral("Add players to your team to see recovery timeline"), false, this));
    }
    // Stricter than the roster check: loading alone is enough to take the strip down, even when a
    // value is still held.
    if (state.isLoading() || !state.valueOrNull()) {
        shown_ = Shown::bodyLoading;
        return drop(squadLoadingBox(placeholder, this));
    }
    if (state.valueOrNull()->empty()) {
        shown_ = Shown::noEntries;
        return drop(squadStateBox(SquadIcons::timeline, QStringLiteral("No Recovery Data Available"),
                                  QStringLiteral("Sync a pod to a session to track player recovery"), false, this));
    }
    // Built only when no body exists. Later updates skip to apply(), so the view and its child
    // widgets stay in place while the model's rows change.
    if (!body_) {
        auto* card = new SquadCard(this);
        card->setObjectName(QStringLiteral("recoveryBody"));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 14);
        v->setSpacing(10);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new KvLabel(QStringLiteral("Sort by:"), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::inkMuted, card));
        sorter_ = new BrutalistSegmented({{"recovery", "Recovery"}, {"name", "Name"}}, QStringLiteral("recovery"), card);
        sorter_->setObjectName(QStringLiteral("recoverySort"));
        // Any value other than "name" falls back to the recovery order.
        connect(sorter_, &BrutalistSegmented::changed, this,
                [this](const QString& v) { setSort(v == QLatin1String("name") ? RecoverySortBy::name : RecoverySortBy::recovery); });
        row->addWidget(sorter_);
        row->addStretch(1);
        v->addLayout(row);
        v->addWidget(new KvDivider(card));
        strip_ = new QListView(card);
        strip_->setObjectName(QStringLiteral("recoveryStrip"));
        strip_->setModel(&model_);
        // The view does not take ownership of a delegate, so the delegate gets the strip as its
        // parent and is deleted with it.
        strip_->setItemDelegate(new RecoveryCardDelegate(model_, strip_));
        strip_->setFlow(QListView::LeftToRight);
        strip_->setWrapping(false);
        // Lets the view measure one item for all of them, which holds because sizeHint() is
        // constant.
        strip_->setUniformItemSizes(true);
        strip_->setSelectionMode(QAbstractItemView::NoSelection);
        // Without this the strip would move by whole cards instead of smoothly.
        strip_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip_->setFrameShape(QFrame::NoFrame);
        // The viewport and the style sheet both leave the background unpainted, so the card's
        // surface shows between the items.
        strip_->viewport()->setAutoFillBackground(false);
        strip_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // 128 + 18 = 146 pixels: the extra 18 make room for the horizontal scroll bar, which is
        // always on, since vertical scrolling has no bar here.
        strip_->setFixedHeight(kCardH + 18);
        v->addWidget(strip_);
        v->addWidget(new KvDivider(card));
        // The legend wraps onto a second line in a narrow panel.
        auto* legendBox = new QWidget(card);
        auto* legend = new KvFlowLayout(legendBox, 16, 6);
        legend->setStartAligned(true);
        legend->setContentsMargins(0, 0, 0, 0);
        for (const LegendItem& item : kLegend) {
            auto* cellBox = new QWidget(legendBox);
            auto* cell = new QHBoxLayout(cellBox);
            cell->setContentsMargins(0, 0, 0, 0);
            cell->setSpacing(6);
            cell->addWidget(new LegendDot(recoveryStatusColor(item.status), cellBox));
            // Starts without text; apply() writes the band and its count.
            auto* l = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, cellBox);
            l->setObjectName(QStringLiteral("recoveryLegend"));
            cell->addWidget(l);
            legend->addWidget(cellBox);
            // Appended in kLegend order to a list that drop() has emptied or that was never
            // filled, so label i belongs to kLegend[i].
            legend_ << l;
        }
        v->addWidget(legendBox);
        body_ = card;
        squadReplace(host_, shownWidget_, card);
    }
    apply();
}

// Does nothing until the body and the data are both there; choices made earlier are stored and
// take effect when show_() ends here. If the filter leaves no one, the strip stays up without
// cards and every band reads 0.
void RecoveryTimeline::apply() {
    const auto* all = container_.read(squadRecoveryProvider).valueOrNull();
    if (!body_ || !all) return;
    // Works on a copy, so sorting and filtering leave the provider's list untouched. No id set
    // keeps everyone, an empty set keeps no one, and a player without an id is dropped as soon as
    // a set is given.
    std::vector<PlayerRecoveryData> entries;
    for (const PlayerRecoveryData& d : *all)
        if (!shownIds_ || (d.player.id && shownIds_->contains(*d.player.id))) entries.push_back(d);
    sortRecovery(entries, sort_);
    model_.setEntries(std::move(entries));
    shown_ = Shown::strip;
    for (int i = 0; i < legend_.size(); ++i) {
        int n = 0;
        // Counts the filtered entries, adding 1 for each match. Unknown has no band, so the counts
        // can add up to less than the cards: five optimal players and one unknown give "0-2 days
        // (5)" beside six cards.
        for (const PlayerRecoveryData& d : model_.entries()) n += d.status == kLegend[i].status;
        legend_[i]->setText(QLatin1String(kLegend[i].text) + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
    }
}

void RecoveryTimeline::setSort(RecoverySortBy sort) {
    sort_ = sort;
    if (sorter_) sorter_->setSelected(sort == RecoverySortBy::name ? QStringLiteral("name") : QStringLiteral("recovery"));
    apply();
}

void RecoveryTimeline::setShownPlayers(std::optional<QSet<QString>> ids) {
    // An unchanged choice leaves the model alone. An unset choice and an empty set are not equal,
    // so switching between them does refresh.
    if (ids == shownIds_) return;
    shownIds_ = std::move(ids);
    apply();
}

QStringList RecoveryTimeline::legendTexts() const {
    QStringList out;
    for (KvLabel* l : legend_) out << l->text();
    return out;
}

} // namespace kv
