/*
 * Turns a loaded session comparison into a table with one row per player and one column per
 * session, showing one metric at a time. Everything is built once in the constructor from the
 * inputs it is handed; stages that have nothing to tabulate leave a message and return early. Taps
 * on a metric chip or on the players button go out through callbacks and change nothing here, so a
 * new choice shows once the owner builds another section with it.
 */
#include "app/pages/sessions/comparison/player_comparison_section.h"

#include "app/pages/sessions/comparison/compare_result_filters.h"
#include "app/components/kv_button.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_overline.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/sessions/comparison/comparison_tables.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/providers/sessions/session_metric_profile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

// Power plays need both conditions: a saved selection and the key among the visible ones. A
// visible key without a saved selection still passes false.
QStringList playerComparisonKeysFor(const PlayerComparisonInputs& in) {
    const bool powerPlays = in.savedSelection && in.visibleKeys.contains(QStringLiteral("power_play_count"));
    return playerComparisonMetricKeys(comparedSessionProfiles(in.aggregates), powerPlays);
}

// Tries the chosen key, then the default for these keys, then the first key. The final literal
// keeps the result non-empty for an empty list; no chip is highlighted then, because there are no
// chips.
QString selectedPlayerComparisonKey(const QStringList& keys, const std::optional<QString>& chosen) {
    if (chosen && keys.contains(*chosen)) return *chosen;
    if (auto d = defaultPlayerComparisonMetricKey(keys)) return *d;
    if (!keys.isEmpty()) return keys.front();
    return QStringLiteral("total_distance_m");
}

PlayerComparisonSection::PlayerComparisonSection(const PlayerComparisonInputs& in, std::optional<QString> chosenKey,
                                                 std::function<void(QString)> onChooseKey, std::function<void()> onChoosePlayers,
                                                 QWidget* parent)
    : KvWidget(parent) {
    // The early returns below leave keys_ and selectedKey_ empty and table_ null, so callers must
    // allow for that. The trailing items come first and exist in each stage.
    setObjectName(QStringLiteral("playerComparison"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    // The trailing items of the section's title.
    trailing_ = new QWidget(this);
    auto* th = new QHBoxLayout(trailing_);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(12);
    th->addWidget(new KvOverline(QStringLiteral("DNP = did not play"), KvColor::inkSubtle));
    th->addStretch(1);
    if (in.scope == ComparePlayerScope::players) {
        const QString label = in.pickedPlayers.empty() ? QStringLiteral("Choose players…")
                                                       : QStringLiteral("Players (%1)").arg(in.pickedPlayers.size());
        playersButton_ = new KvButton(label, KvButtonVariant::ghost);
        playersButton_->setObjectName(QStringLiteral("choosePlayers"));
        // The callback is copied into the lambda because the parameter is gone by the time of the
        // tap; it may be empty.
        connect(playersButton_, &KvButtonBase::tapped, this, [onChoosePlayers] {
            if (onChoosePlayers) onChoosePlayers();
        });
        th->addWidget(playersButton_);
    }
    v->addWidget(trailing_);

    // Records the text for message() as well as showing it, so the two cannot differ.
    const auto say = [&](const QString& text, KvColor color) {
        message_ = text;
        auto* l = KvLabel::wrapping(text, KvTheme::sans(13, 500), color, this);
        l->setObjectName(QStringLiteral("playerSectionMessage"));
        v->addWidget(l);
    };
    if (in.summary.isLoading()) {
        auto* spinner = new KvSpinner(20, 2, this);
        v->addWidget(spinner, 0, Qt::AlignLeft);
        message_ = QStringLiteral("loading");
        return;
    }
    if (in.summary.hasError()) {
        say(QStringLiteral("Error loading players"), KvColor::red);
        return;
    }
    // Relies on the loading and error returns above: they must stay ahead of this dereference,
    // which needs a value to be present.
    const SessionComparisonSummary& summary = *in.summary.valueOrNull();
    if (summary.playerComparisons.empty()) {
        say(QStringLiteral("No player data"), KvColor::inkMuted);
        return;
    }
    const bool positions = in.scope == ComparePlayerScope::positions;
    // Blank entries do not count as picks: positions of "" and " " still lead to the prompt, while
    // "GK" among them passes.
    bool anyPosition = false;
    for (const QString& p : in.pickedPositions) anyPosition = anyPosition || !p.trimmed().isEmpty();
    if (positions && !anyPosition) {
        say(QStringLiteral("Select positions to load those players"), KvColor::inkMuted);
        return;
    }

    // An absent result means no player filter is in force, which differs from a filter that
    // matches nobody.
    const std::optional<std::vector<QString>> visibleIds =
        resolveCompareVisiblePlayerIds(in.aggregates, in.scope, in.pickedPlayers, in.pickedPositions);
    const std::vector<PlayerComparison> shown = visiblePlayerComparisons(summary.playerComparisons, visibleIds, positions);
    // The notice needs a filter that really dropped someone; one that keeps 8 of 8 players stays
    // silent.
    if (visibleIds && shown.size() != summary.playerComparisons.size()) {
        notice_ = QStringLiteral("Showing %1 of %2 players. Team metrics stay full-session.").arg(shown.size()).arg(summary.playerComparisons.size());
        auto* n = new KvOverline(notice_, KvColor::inkSubtle, this);
        n->setObjectName(QStringLiteral("playerSectionNotice"));
        v->addWidget(n);
    }

    keys_ = playerComparisonKeysFor(in);
    selectedKey_ = selectedPlayerComparisonKey(keys_, chosenKey);
    QList<QWidget*> chips;
    for (const QString& key : keys_) {
        const MetricColumnPtr column = metricColumnForKey(key);
        // A key without a catalog column is shown as its raw text.
        auto* chip = new KvFilterChip(column ? column->label : key, std::nullopt, key == selectedKey_);
        chip->setObjectName(QStringLiteral("playerMetricChip"));
        // The chips share one object name, so this property is what metricChip() tells them apart
        // by.
        chip->setProperty("metricKey", key);
        connect(chip, &KvFilterChip::tapped, this, [onChooseKey, key] {
            if (onChooseKey) onChooseKey(key);
        });
        chips << chip;
    }
    auto* chipRow = startAlignedChipRow(new KvChipRow(chips, {}, this));
    v->addWidget(chipRow);

    // A change needs two sessions to compare. The header and each row test this same flag, which
    // keeps their cell counts equal: 3 sessions give 1 + 3 + 1 = 5 cells.
    const bool withDelta = summary.aggregates.size() >= 2;
    const auto subtle = [](const KvTokens& t) { return t.inkSubtle; };
    std::vector<std::vector<ComparisonCell>> rows;
    std::vector<ComparisonCell> header{{.text = QStringLiteral("Player"), .color = subtle, .header = true}};
    for (size_t i = 0; i < summary.aggregates.size(); ++i)
        header.push_back({.text = comparisonSessionLabel(summary.aggregates[i], int(i) + 1), .color = comparisonSessionColorAt(int(i)),
                          .header = true, .centred = true});
    if (withDelta) header.push_back(comparisonDeltaHeader(subtle));
    rows.push_back(std::move(header));
    for (const PlayerComparison& pc : shown) {
        const OptionalValues values = pc.valuesFor(selectedKey_);
        std::vector<ComparisonCell> row{{.text = pc.playerName}};
        for (size_t i = 0; i < summary.aggregates.size(); ++i) {
            // The value list may be shorter than the session list. With 3 sessions and 2 values,
            // the third cell reads past the end and so becomes "DNP", like a value that is absent.
            const std::optional<double> value = i < values.size() ? values[i] : std::nullopt;
            if (!value)
                row.push_back({.text = QStringLiteral("DNP"), .color = [](const KvTokens& t) { return t.inkMuted; }, .centred = true, .italic = true});
            else row.push_back({.text = formatPlayerComparisonMetric(selectedKey_, in.speed, in.distance, *value), .centred = true});
        }
        // Takes the values with their gaps, not the formatted texts, so a "DNP" session is still
        // known as missing here.
        if (withDelta) row.push_back(comparisonDeltaCell(deltaVsImmediatelyOlderNullable(values), deltaKindForMetricKey(selectedKey_)));
        rows.push_back(std::move(row));
    }
    table_ = new ComparisonGridTable(rows);
    table_->setObjectName(QStringLiteral("playerTable"));
    v->addWidget(comparisonTableScroller(table_, this));
}

// Searches the live child widgets, so it returns nullptr for an unknown key and in the stages that
// stop before the chips are made.
KvFilterChip* PlayerComparisonSection::metricChip(const QString& key) const {
    for (KvFilterChip* c : findChildren<KvFilterChip*>(QStringLiteral("playerMetricChip")))
        if (c->property("metricKey").toString() == key) return c;
    return nullptr;
}

} // namespace kv
