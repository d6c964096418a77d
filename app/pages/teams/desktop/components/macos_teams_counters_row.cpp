/*
 * Shows how many teams are listed and how many players they have together, beside the search box.
 * Both figures come from the one list passed to setTeams, so they cannot disagree, while search
 * edits leave through searchChanged for the owner to act on.
 */
#include "app/pages/teams/desktop/components/macos_teams_counters_row.h"

#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/plural_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

// A team without a player count adds nothing: counts of 12, none and 8 give 20.
int64_t teamsPlayerTotal(const std::vector<TeamModel>& teams) {
    int64_t total = 0;
    for (const TeamModel& t : teams) total += t.playerCount.value_or(0);
    return total;
}

QString teamsPlayerLine(int64_t total) {
    // One player needs its own wording; every other total, 0 included, goes through countOf.
    if (total == 1) return QStringLiteral("ACROSS 1 PLAYER");
    return QStringLiteral("ACROSS ") + countOf(total, QStringLiteral("PLAYER"));
}

MacOSTeamsCountersRow::MacOSTeamsCountersRow(const QString& search, QWidget* parent)
    : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSTeamsCountersRow"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 16, 20, 8);
    h->setSpacing(16);
    auto* stat = new QVBoxLayout;
    stat->setSpacing(2);
    auto* caption = new KvLabel(QStringLiteral("ALL TEAMS"), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.4}),
                                KvColor::inkSubtle, this);
    caption->setReadableOn(KvColor::background);
    stat->addWidget(caption);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    // Both labels start at zero and stay so until the first setTeams call.
    count_ = new KvLabel(QStringLiteral("0"),
                         KvTheme::sansStyle({.fontSize = 28, .fontWeight = 700, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}),
                         KvColor::ink, this);
    count_->setObjectName(QStringLiteral("teamsCount"));
    line->addWidget(count_, 0, Qt::AlignBottom);
    players_ = new KvLabel(teamsPlayerLine(0), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.2}),
                           KvColor::inkMuted, this);
    players_->setObjectName(QStringLiteral("teamsPlayerLine"));
    players_->setReadableOn(KvColor::background);
    // Bottom alignment sets the small player line at the foot of the much larger count instead of
    // at its middle.
    line->addWidget(players_, 0, Qt::AlignBottom);
    line->addStretch(1);
    stat->addLayout(line);
    // The stretch gives the counters all spare width, which keeps the search box at the right
    // edge.
    h->addLayout(stat, 1);
    search_ = new KvSearchInput(search, QStringLiteral("NAME, SPORT, LEVEL…"), 240, KvSearchVariant::compact, this);
    search_->setObjectName(QStringLiteral("teamsSearch"));
    // Signal joined to signal: the text is passed on unchanged and nothing is filtered here.
    connect(search_, &KvSearchInput::changed, this, &MacOSTeamsCountersRow::searchChanged);
    h->addWidget(search_, 0, Qt::AlignBottom);
}

void MacOSTeamsCountersRow::setTeams(const std::vector<TeamModel>& shown) {
    count_->setText(QString::number(shown.size()));
    players_->setText(teamsPlayerLine(teamsPlayerTotal(shown)));
}

void MacOSTeamsCountersRow::setSearch(const QString& search) { search_->setValue(search); }
// The labels themselves hold the current texts; no separate copy has to be kept in step.
QString MacOSTeamsCountersRow::countText() const { return count_->text(); }
QString MacOSTeamsCountersRow::playerLineText() const { return players_->text(); }

} // namespace kv
