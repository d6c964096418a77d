/*
 * Turns the teams' sports into a row of filter chips and ends that row with a chip for the sort
 * order. setState is the single entry for new data: it refreshes the sort label, then replaces the
 * chip row only if the sports or the filter differ from those last shown. The sort chip is made
 * once and moves from row to row, while the sport chips are made anew. Taps only emit signals; the
 * owner picks the new filter or key and calls setState again.
 */
#include "app/pages/teams/desktop/components/macos_teams_sport_filter.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
TextStyle sortChipStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }
// Measured for the size hint and drawn by the painter, so both must use this one text.
const QString kSortCaption = QStringLiteral("SORT:");
} // namespace

QStringList distinctTeamSports(const std::vector<TeamModel>& teams) {
    QStringList out;
    QSet<QString> seen;
    for (const TeamModel& t : teams) {
        // A missing sport becomes an empty text and is skipped like a blank one. For " Football ",
        // "football", none and "Athletics" the result is "Athletics", "Football".
        const QString s = t.sport.value_or(QString()).trimmed();
        if (s.isEmpty() || seen.contains(s.toLower())) continue;
        seen.insert(s.toLower());
        out << s;
    }
    // Comparing lower-case forms keeps "athletics" ahead of "Football"; a plain comparison would
    // put capitals first.
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return out;
}

QString teamSortLabel(const QString& key) {
    if (key == QLatin1String("players")) return QStringLiteral("PLAYERS");
    if (key == QLatin1String("sessions")) return QStringLiteral("SESSIONS");
    if (key == QLatin1String("newest")) return QStringLiteral("NEWEST");
    if (key == QLatin1String("sport")) return QStringLiteral("SPORT");
    // Reached by "name", by an unknown key and by the empty key the constructor passes.
    return QStringLiteral("NAME");
}

QString nextTeamSortKey(const QString& key) {
    static const QStringList cycle{QStringLiteral("name"), QStringLiteral("players"), QStringLiteral("sessions"),
                                   QStringLiteral("newest"), QStringLiteral("sport")};
    const qsizetype i = cycle.indexOf(key);
    if (i < 0) return cycle.front();
    // The remainder closes the circle: "sport" is at index 4, and (4 + 1) % 5 is 0, which is
    // "name".
    return cycle[(i + 1) % cycle.size()];
}

// ---- sort chip ------------------------------------------------------------------------------

KvTileButton* teamsSortChip(const QString& label, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("teamsSortChip"));
    b->setTitle(label);
    b->setAccessibleName(QStringLiteral("Sort by ") + label.toLower());
    // Sums the same parts the painter lays out: left inset, caption, gap, label, gap, arrow and
    // right inset. A caption of 40.2 and a label of 30.5 give 116.7, rounded up to 117 so the text
    // is not cut. The height does not follow the text scale.
    const auto hint = [](const KvTileButton& b) {
        const double a = KvText::measure(sortChipStyle(600), kSortCaption, KvText::kUnbounded, {.textScale = b.textScale()}).width();
        const double w = KvText::measure(sortChipStyle(800), b.title(), KvText::kUnbounded, {.textScale = b.textScale()}).width();
        return QSize(int(std::ceil(12 + a + 6 + w + 4 + 16 + 8)), 30);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    b->setPainter([](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QRectF r(b.rect());
        KvPaint::box(p, r, 6, t.surface, b.hovered() ? t.accent : t.lineStrong);
        const double scale = b.textScale();
        TextStyle caption = sortChipStyle(600);
        caption.color = t.readable(t.inkSubtle, t.surface);
        // Each drawn text box is one wider than its measure, and the gap after it is one smaller
        // (5 for 6, 3 for 4), so the arrow still lands where the size hint expects it.
        const double a = KvText::measure(caption, kSortCaption, KvText::kUnbounded, {.textScale = scale}).width() + 1;
        KvText::draw(p, QRectF(12, 0, a, b.height()), caption, kSortCaption, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        TextStyle value = sortChipStyle(800);
        value.color = t.ink;
        const double w = KvText::measure(value, b.title(), KvText::kUnbounded, {.textScale = scale}).width() + 1;
        KvText::draw(p, QRectF(12 + a + 5, 0, w, b.height()), value, b.title(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        paintKvIcon(p, QRectF(12 + a + 5 + w + 3, b.height() / 2.0 - 8, 16, 16), KvIcon::material(MaterialIcons::arrowDropDown), 16, t.inkMuted);
        // Drawn last, above the box, and one pixel inward so that the ring stays inside the
        // button.
        if (b.keyboardFocused()) KvPaint::focusRing(p, r.adjusted(1, 1, -1, -1), 6, t.accent);
    });
    return b;
}

void setTeamsSortChipLabel(KvTileButton* chip, const QString& label) {
    if (label == chip->title()) return;
    chip->setTitle(label);
    chip->setAccessibleName(QStringLiteral("Sort by ") + label.toLower());
    // The size hint depends on the title, so the layout has to ask for it again or the chip would
    // keep its old width.
    chip->updateGeometry();
}

// ---- chip row -------------------------------------------------------------------------------

MacOSTeamsSportFilter::MacOSTeamsSportFilter(QWidget* parent) : KvWidget(parent), sort_(teamsSortChip(teamSortLabel(QString()), this)) {
    setObjectName(QStringLiteral("MacOSTeamsSportFilter"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(20, 4, 20, 12);
    row_->setSpacing(0);
    // Hidden until the first setState places it at the end of a chip row.
    sort_->hide();
    connect(sort_, &KvButtonBase::tapped, this, &MacOSTeamsSportFilter::sortChipTapped);
}

void MacOSTeamsSportFilter::setState(const std::vector<TeamModel>& teams, const QString& sportFilter, const QString& sortKey) {
    // Done before the early return below, since a new sort key alone does not rebuild the chips.
    setTeamsSortChipLabel(sort_, teamSortLabel(sortKey));
    const QStringList sports = distinctTeamSports(teams);
    // The chips_ test makes the first call build a row even when there are no sports and the
    // filter is empty, which would otherwise match the initial state.
    if (chips_ && sports == shownSports_ && sportFilter == shownFilter_) return;
    shownSports_ = sports;
    shownFilter_ = sportFilter;
    // Keeps the keyboard on the chip that had it.
    QString focused;
    // The name is remembered rather than the pointer, because the chip itself is about to be
    // replaced.
    for (KvFilterChip* c : std::as_const(chipList_))
        if (c->hasFocus()) focused = c->objectName();
    if (chips_) {
        // Left inside the old row, the sort chip would be deleted with it.
        sort_->setParent(this); // kept out of the row that goes
        chips_->hide();
        // Deletion waits for the event loop because this call may come from the tapped signal of a
        // chip in that very row. Hiding it first takes it off the screen at once.
        chips_->deleteLater();
    }
    chipList_.clear();
    QList<QWidget*> children;
    auto add = [&](const QString& label, bool selected, const QString& value) {
        auto* chip = new KvFilterChip(label, std::nullopt, selected);
        chip->setObjectName(QStringLiteral("sportChip_") + label);
        // The value is captured by copy because the connection outlives this call.
        connect(chip, &KvFilterChip::tapped, this, [this, value] { emit sportChosen(value); });
        chipList_ << chip;
        children << chip;
    };
    add(QStringLiteral("ALL"), sportFilter == QLatin1String("all"), QStringLiteral("all"));
    // The label is upper case and the value lower case: "Football" gives a chip "FOOTBALL" that
    // emits "football" and is selected by a filter in either spelling.
    for (const QString& s : sports) add(s.toUpper(), sportFilter.toLower() == s.toLower(), s.toLower());
    KvChipRow::Options options;
    options.label = QStringLiteral("SPORT:");
    options.trailing = sort_;
    options.scroll = true;
    auto* row = new KvChipRow(children, options, this);
    chips_ = row;
    row_->addWidget(row, 1);
    row->show();
    // Changing a widget's parent hides it, so the sort chip must be shown again after every move.
    sort_->show();
    // Chaining neighbours makes Tab run from ALL through the sports and then to the sort chip.
    for (int i = 1; i < chipList_.size(); ++i) setTabOrder(chipList_[i - 1], chipList_[i]);
    if (!chipList_.isEmpty()) setTabOrder(chipList_.back(), sort_);
    // If the sport that had the focus is gone, no chip matches and the focus is not set.
    for (KvFilterChip* c : std::as_const(chipList_))
        if (!focused.isEmpty() && c->objectName() == focused) c->setFocus(Qt::OtherFocusReason);
}

QStringList MacOSTeamsSportFilter::chipLabels() const {
    QStringList out;
    // Labels are recovered from the object names, so the prefix must stay the same here, in
    // setState and in chip().
    for (KvFilterChip* c : chipList_) out << c->objectName().mid(QStringLiteral("sportChip_").size());
    return out;
}

KvFilterChip* MacOSTeamsSportFilter::chip(const QString& label) const {
    // The match is exact, so a sport has to be asked for in upper case, as its label is.
    for (KvFilterChip* c : chipList_)
        if (c->objectName() == QStringLiteral("sportChip_") + label) return c;
    return nullptr;
}

} // namespace kv
