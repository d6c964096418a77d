/*
 * Simple cards of label and value rows for a player's page, and the lookup of the player's peer
 * group. A base card draws the frame and the title and swaps all its rows on request. Two cards
 * subscribe to holders and refill their rows when the state changes, so they close the
 * subscription when destroyed; the other two write their rows once from the summary passed in.
 */
#include "app/pages/players/record/player_performance_stand_ins.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/playing_categories_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "platform/base/number_format.h"
#include "platform/state/watch_value.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// Gives none when the player isn't found, before the categories are asked for. The id is taken by
// value because the coroutine suspends and a reference could outlive its string.
QCoro::Task<std::optional<QString>> standInPeerGroup(Ref ref, QString playerId) {
    const std::optional<PlayerModel> player = co_await watchValue(ref, playerByIdProvider(playerId));
    if (!player) co_return std::nullopt;
    const std::vector<PlayingCategoryModel> categories = co_await watchValue(ref, playingCategoriesProvider);
    co_return normalizePlayingCategoryCode(player->age_group, categories);
}

// The sign is chosen before rounding: 4.26 gives +4.3%, 0 gives 0.0%, and 0.04 still gives +0.0%.
// A minus comes with the number itself.
QString standInPercent(double v) { return (v > 0 ? QStringLiteral("+") : QString()) + toStringAsFixed(v, 1) + QStringLiteral("%"); }
QString standInNumber(double v, int decimals) { return toStringAsFixed(v, decimals); }

} // namespace

const FutureProviderFamily<std::optional<QString>, QString> playerCurrentPeerGroupProvider(&standInPeerGroup);

StandInFiguresCard::StandInFiguresCard(const QString& title, QWidget* parent) : KvWidget(parent), title_(title) {
    setObjectName(QStringLiteral("standIn_") + title);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 16);
    v->setSpacing(10);
    auto* t = new KvLabel(title.toUpper(), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.3}), KvColor::ink, this);
    t->setReadableOn(KvColor::surface);
    v->addWidget(t);
    rows_ = new QWidget(this);
    new QGridLayout(rows_);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(rows_);
}

// Replaces all rows at once, and keeps a copy of the texts that rowTexts() reads.
void StandInFiguresCard::setRows(const std::vector<std::pair<QString, QString>>& rows) {
    shown_ = rows;
    auto* grid = static_cast<QGridLayout*>(rows_->layout());
    // takeAt() only detaches an item from the layout, so the label and the item must both be
    // deleted, or old labels would stay on the card beneath the new ones.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int r = 0;
    for (const auto& [label, value] : rows) {
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, rows_);
        l->setReadableOn(KvColor::surface);
        auto* v = new KvLabel(value, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, rows_);
        v->setReadableOn(KvColor::surface);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    }
}

QStringList StandInFiguresCard::rowTexts() const {
    QStringList out;
    for (const auto& [label, value] : shown_) out << label + QStringLiteral(": ") + value;
    return out;
}

void StandInFiguresCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    // Half a pixel in on each side puts a one-pixel outline on pixel centres, so that it's drawn
    // sharp.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
}

PlayerComparisonCard::PlayerComparisonCard(ProviderContainer& container, QString playerId, QWidget* parent)
    : StandInFiguresCard(QStringLiteral("Peer Benchmark"), parent) {
    // Two levels can be missing: a null pointer means there's no value, an empty optional that no
    // group was found. While loading both show an ellipsis, otherwise a dash, also after an error.
    auto show = [this](const AsyncValue<std::optional<QString>>& state) {
        const std::optional<QString>* group = state.valueOrNull();
        const QString text = group && *group ? **group : (state.isLoading() ? QStringLiteral("…") : QStringLiteral("—"));
        setRows({{QStringLiteral("Peer group"), text}});
    };
    watches_.push_back(container.listen(playerCurrentPeerGroupProvider(playerId), show, true));
}

PlayerComparisonCard::~PlayerComparisonCard() {
    // The callbacks hold this card's pointer, so they must be closed before it goes.
    for (auto& w : watches_) w.close();
}

PlayerPerformanceTrends::PlayerPerformanceTrends(const PlayerPerformance& performance, QWidget* parent)
    : StandInFiguresCard(QStringLiteral("Performance Trends"), parent) {
    setRows({{QStringLiteral("Sessions"), QString::number(performance.sessionCount)},
             {QStringLiteral("Distance change"), standInPercent(performance.distanceChange)},
             {QStringLiteral("HMLD change"), standInPercent(performance.hmldChange)},
             {QStringLiteral("HSR change"), standInPercent(performance.hsrChange)}});
}

PlayerPersonalBests::PlayerPersonalBests(ProviderContainer& container, QString playerId, QWidget* parent)
    : StandInFiguresCard(QStringLiteral("Personal Bests"), parent) {
    auto show = [this](const AsyncValue<PersonalBests>& state) {
        const PersonalBests* b = state.valueOrNull();
        // Without a value there's one row in place of three: a dash after an error, an ellipsis
        // while waiting.
        if (!b) {
            setRows({{QStringLiteral("Top speed"), state.hasError() ? QStringLiteral("—") : QStringLiteral("…")}});
            return;
        }
        setRows({{QStringLiteral("Top speed"), standInNumber(b->maxSpeed, 1) + QStringLiteral(" m/s")},
                 {QStringLiteral("Distance"), standInNumber(b->maxDistance, 0) + QStringLiteral(" m")},
                 {QStringLiteral("HMLD"), standInNumber(b->maxHmld, 0) + QStringLiteral(" m")}});
    };
    watches_.push_back(container.listen(playerPersonalBestsProvider(playerId), show, true));
}

PlayerPersonalBests::~PlayerPersonalBests() {
    for (auto& w : watches_) w.close();
}

PlayerSessionHistoryList::PlayerSessionHistoryList(QString, const PlayerPerformance& performance, QWidget* parent)
    : StandInFiguresCard(QStringLiteral("Session History"), parent) {
    std::vector<std::pair<QString, QString>> rows;
    int n = 0;
    for (const SessionDataModel& row : performance.sessions) {
        // At most ten rows, in the order the summary gives: with twelve sessions, the eleventh
        // ends the loop.
        if (++n > 10) break;
        // A missing distance is a dash; a recorded zero is still shown as 0 m.
        rows.emplace_back(QStringLiteral("Session %1").arg(n),
                          row.total_distance_m ? standInNumber(*row.total_distance_m, 0) + QStringLiteral(" m") : QStringLiteral("—"));
    }
    if (rows.empty()) rows.emplace_back(QStringLiteral("Sessions"), QStringLiteral("0"));
    setRows(rows);
}

} // namespace kv
