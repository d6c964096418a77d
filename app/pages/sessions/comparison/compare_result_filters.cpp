/*
 * Shows the comparison's filter chips and keeps them in step with three providers. A chip tap only
 * writes to a provider; the listeners then queue one rebuild for a later turn of the event loop,
 * and rebuild reads the providers afresh and replaces the whole set of rows. The position row also
 * depends on the aggregates given at construction. Rebuild tags each chip with its row and label,
 * and the lookup methods search by those tags. A small separate widget shows the hint for too few
 * matching sessions.
 */
#include "app/pages/sessions/comparison/compare_result_filters.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/theme/kv/kv_theme.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kv {

// Looks through the row's descendants for flow layouts; a widget with no layout or another kind is
// passed over. Returning the same row lets the call wrap its construction.
KvChipRow* startAlignedChipRow(KvChipRow* row) {
    for (QWidget* w : row->findChildren<QWidget*>())
        if (auto* flow = dynamic_cast<KvFlowLayout*>(w->layout())) flow->setStartAligned(true);
    return row;
}

CompareResultFilters::CompareResultFilters(ProviderContainer& container, std::vector<SessionMetricsAggregate> aggregates, QWidget* parent)
    : KvWidget(parent), container_(container), aggregates_(std::move(aggregates)) {
    setObjectName(QStringLiteral("CompareResultFilters"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // A tap sets a holder whose listeners rebuild this bar: rebuild after the tap has returned.
    const auto later = [this] {
        // Several providers can change in one turn, as when a reset touches all three; the flag
        // folds those changes into a single rebuild.
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        // With this as the timer's context, Qt drops the call if the bar is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before rebuilding, so a change that arrives during the rebuild can queue
            // another.
            rebuildQueued_ = false;
            rebuild();
        });
    };
    watches_.push_back(container_.listen(compareResultActivityFilterProvider, [later](const QString&) { later(); }));
    watches_.push_back(container_.listen(selectedComparePlayerScopeProvider, [later](const ComparePlayerScope&) { later(); }));
    watches_.push_back(container_.listen(selectedComparePositionsProvider, [later](const std::vector<QString>&) { later(); }));
    rebuild();
}

// The listeners capture this, so they are closed before the members go. The container is held by
// reference and must outlive the bar.
CompareResultFilters::~CompareResultFilters() {
    for (ProviderSubscription& w : watches_) w.close();
}

void CompareResultFilters::rebuild() {
    // The old rows are hidden at once but deleted later, so they never show beside the new ones.
    // Lookups search only under rows_ and so miss the old chips from here on.
    if (rows_) {
        rows_->hide();
        rows_->deleteLater();
    }
    rows_ = new QWidget(this);
    auto* v = new QVBoxLayout(rows_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const QString filter = container_.read(compareResultActivityFilterProvider);
    const ComparePlayerScope scope = container_.read(selectedComparePlayerScopeProvider);
    const std::vector<QString> picked = container_.read(selectedComparePositionsProvider);
    ProviderContainer* c = &container_;

    // Tags the chips and the row with the caption; chip and chipLabels depend on these properties,
    // so a row made without this helper would not be found.
    const auto row = [&](const QString& caption, QList<QWidget*> chips, bool divider) {
        for (QWidget* chip : chips) chip->setProperty("filterRow", caption);
        auto* r = startAlignedChipRow(new KvChipRow(chips, {.label = caption, .padding = QMargins(0, 8, 0, 8), .bottomBorder = divider}, rows_));
        r->setObjectName(QStringLiteral("compareFilterRow"));
        r->setProperty("filterRow", caption);
        v->addWidget(r);
    };

    QList<QWidget*> types;
    // The first of each pair is the value stored in the provider, the second the text shown. A
    // stored value outside this list leaves every chip unselected.
    for (const auto& [key, label] : {std::pair{"all", "All"}, std::pair{"match", "Match"}, std::pair{"training", "Training"}}) {
        auto* chip = new KvFilterChip(QString::fromLatin1(label), std::nullopt, filter == QLatin1String(key));
        chip->setProperty("chipLabel", QString::fromLatin1(label));
        connect(chip, &KvFilterChip::tapped, this, [c, k = QString::fromLatin1(key)] { c->notifier(compareResultActivityFilterProvider).set(k); });
        types << chip;
    }
    row(QStringLiteral("TYPE:"), types, true);

    QList<QWidget*> scopes;
    for (const auto& [value, label] : {std::pair{ComparePlayerScope::players, "Players"}, std::pair{ComparePlayerScope::positions, "Positions"}}) {
        auto* chip = new KvFilterChip(QString::fromLatin1(label), std::nullopt, scope == value);
        chip->setProperty("chipLabel", QString::fromLatin1(label));
        connect(chip, &KvFilterChip::tapped, this, [c, s = value] { c->notifier(selectedComparePlayerScopeProvider).set(s); });
        scopes << chip;
    }
    // The last row carries the bottom border: this one in the players scope, the POSITION row when
    // it follows.
    row(QStringLiteral("COMPARE:"), scopes, scope == ComparePlayerScope::players);

    if (scope == ComparePlayerScope::positions) {
        QList<QWidget*> positions;
        for (const ComparePositionCount& p : distinctComparePositions(aggregates_)) {
            bool selected = false;
            // Ignores case, since the chip shows capitals while the stored pick keeps the spelling
            // of p.position, which is also what a tap toggles.
            for (const QString& q : picked) selected = selected || q.toLower() == p.position.toLower();
            auto* chip = new KvFilterChip(p.position.toUpper(), p.playerCount, selected);
            chip->setProperty("chipLabel", p.position.toUpper());
            connect(chip, &KvFilterChip::tapped, this, [c, pos = p.position] { c->notifier(selectedComparePositionsProvider).toggle(pos); });
            positions << chip;
        }
        row(QStringLiteral("POSITION:"), positions, true);
    }
    layout()->addWidget(rows_);
    // Qt does not show a child added to a parent that is already visible. During construction the
    // bar is not visible yet, and the rows appear with it.
    if (isVisible()) rows_->show();
    updateGeometry();
}

KvFilterChip* CompareResultFilters::chip(const QString& row, const QString& label) const {
    if (!rows_) return nullptr;
    for (KvFilterChip* c : rows_->findChildren<KvFilterChip*>())
        if (c->property("filterRow").toString() == row && c->property("chipLabel").toString() == label) return c;
    return nullptr;
}

QStringList CompareResultFilters::chipLabels(const QString& row) const {
    QStringList out;
    if (!rows_) return out;
    for (KvFilterChip* c : rows_->findChildren<KvFilterChip*>())
        if (c->property("filterRow").toString() == row) out << c->property("chipLabel").toString();
    return out;
}

QString CompareActivityFilterEmptyHint::text() { return QStringLiteral("Fewer than two sessions match this activity filter."); }

CompareActivityFilterEmptyHint::CompareActivityFilterEmptyHint(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("CompareActivityFilterEmptyHint"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(32, 32, 32, 32);
    auto* label = KvLabel::wrapping(text(), KvTheme::sans(13, 400, {}, 1.45), KvColor::inkMuted, this);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(420);
    v->addWidget(label, 0, Qt::AlignHCenter);
}

} // namespace kv
