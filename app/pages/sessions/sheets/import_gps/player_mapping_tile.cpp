/*
 * Shows one imported name and, below it, a drop-down of roster players or a spinner or notice in
 * its place. The tile listens to importMappablePlayersProvider, and each value goes through
 * showPlayers(), which filters the roster and replaces the lower part. A choice is passed out
 * through onChosen_ and does not change mapping_ or taken_, so the tick and the filter keep
 * showing what the tile was constructed with.
 */
#include "app/pages/sessions/sheets/import_gps/player_mapping_tile.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_parts.h"
#include "app/providers/gps_import/mappable_players_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {
constexpr char32_t kTileChecked = 0xe86c, kTileUnchecked = 0xe836;
}

std::vector<PlayerModel> PlayerMappingTile::offeredPlayers(const std::vector<PlayerModel>& players, const PlayerMapping& mapping,
                                                           const std::set<QString>& taken) {
    std::vector<PlayerModel> out;
    for (const PlayerModel& p : players) {
        // Players without an id are dropped here, and the code that fills the drop-down and
        // reports a choice relies on it: both read *p.id without a test.
        if (!p.id) continue;
        // The tile's own player is tested first because taken contains it too. With taken {p1, p2}
        // and this mapping on p1, p1 stays in the list and p2 is left out.
        if ((mapping.playerId && *p.id == *mapping.playerId) || !taken.count(*p.id)) out.push_back(p);
    }
    // A missing is_generic counts as not generic. Generic "Adam" with ordinary "Zoe" and "Ben"
    // comes out as Ben, Zoe, Adam. Equal names keep their incoming order, and the comparison is
    // case-sensitive.
    std::stable_sort(out.begin(), out.end(), [](const PlayerModel& a, const PlayerModel& b) {
        const bool ga = a.is_generic.value_or(false), gb = b.is_generic.value_or(false);
        if (ga != gb) return !ga;
        return a.displayName() < b.displayName();
    });
    return out;
}

QString PlayerMappingTile::itemLabel(const PlayerModel& player) {
    return player.displayName() + (player.is_generic.value_or(false) ? QStringLiteral(" · Generic") : QString());
}

PlayerMappingTile::PlayerMappingTile(ProviderContainer& container, PlayerMapping mapping, std::set<QString> taken, Chosen onChosen,
                                     QWidget* parent)
    : KvCardFrame(parent), container_(container), mapping_(std::move(mapping)), taken_(std::move(taken)), onChosen_(std::move(onChosen)) {
    setObjectName(QStringLiteral("playerMappingTile"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new KvIconView(KvIcon::material(mapping_.isConfirmed ? kTileChecked : kTileUnchecked), 20,
                                   mapping_.isConfirmed ? KvColor::accent : KvColor::inkSubtle, this),
                    0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    KvLabel* key = importText(mapping_.importedName, 14, 700, KvColor::ink, this, true);
    key->setObjectName(QStringLiteral("mappingFileKey"));
    names->addWidget(key);
    QStringList extra;
    if (mapping_.importedFullName) extra << *mapping_.importedFullName;
    if (mapping_.importedPosition) extra << *mapping_.importedPosition;
    if (!extra.isEmpty()) names->addWidget(importText(extra.join(QStringLiteral(" · ")), 12, 400, KvColor::inkMuted, this, true));
    head->addLayout(names, 1);
    v->addLayout(head);
    choice_ = new QVBoxLayout;
    choice_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(choice_);
    // The subscription is made last because its callback uses choice_ and the other members, which
    // must be set up before a value can arrive.
    players_ = container_.listen(importMappablePlayersProvider,
                                 [this](const AsyncValue<std::vector<PlayerModel>>& value) { showPlayers(value); }, true);
}

// The callback captures this, so the subscription is closed before the members it uses are
// destroyed.
PlayerMappingTile::~PlayerMappingTile() { players_.close(); }

QString PlayerMappingTile::noticeText() const { return notice_ ? notice_->text() : QString(); }

void PlayerMappingTile::showPlayers(const AsyncValue<std::vector<PlayerModel>>& value) {
    // deleteLater() takes effect only back in the event loop, so the old widget is hidden now to
    // keep it from showing beside the new one. The pointers are cleared as well, so combo() and
    // noticeText() don't refer to a widget about to go.
    if (choiceContent_) {
        choiceContent_->hide();
        choiceContent_->deleteLater();
    }
    combo_ = nullptr;
    notice_ = nullptr;
    // A reload that still carries an earlier value doesn't show the spinner but goes on to the
    // checks below, so the list stays usable during a refresh.
    if (value.isLoading() && !value.hasValue()) {
        choiceContent_ = new AdaptiveLoadingIndicator(std::nullopt, 10.0, this);
        choice_->addWidget(choiceContent_, 0, Qt::AlignLeft);
        return;
    }
    if (value.hasError()) {
        notice_ = importText(QStringLiteral("Error loading players"), 12, 500, KvColor::red, this);
        notice_->setReadableOn(KvColor::surface);
        choiceContent_ = notice_;
        choice_->addWidget(notice_);
        return;
    }
    offered_ = offeredPlayers(value.valueOrNull() ? *value.valueOrNull() : std::vector<PlayerModel>{}, mapping_, taken_);
    if (offered_.empty()) {
        notice_ = importText(QStringLiteral("No players available to map"), 12, 500, KvColor::blue, this);
        notice_->setReadableOn(KvColor::surface);
        choiceContent_ = notice_;
        choice_->addWidget(notice_);
        return;
    }
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("mappingPlayerChoice"));
    combo_->setAccessibleName(QStringLiteral("Select Player for ") + mapping_.importedName);
    combo_->setPlaceholderText(QStringLiteral("Select Player"));
    combo_->setFocusPolicy(Qt::StrongFocus);
    combo_->setMinimumHeight(34);
    for (const PlayerModel& p : offered_) combo_->addItem(itemLabel(p), *p.id);
    // findData() returns -1 if the mapped player is no longer in the list. That gives the same
    // view as no mapping: the placeholder text and no selected entry.
    combo_->setCurrentIndex(mapping_.playerId ? combo_->findData(*mapping_.playerId) : -1);
    styleCombo();
    // activated is emitted for choices by the user, not for setCurrentIndex(), so building the
    // list never reports a choice. The index fits offered_ because the items were added in that
    // order.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(offered_.size())) return;
        const PlayerModel& p = offered_[size_t(index)];
        if (onChosen_) onChosen_(*p.id, p.displayName());
    });
    choiceContent_ = combo_;
    choice_->addWidget(combo_);
}

// The colours are written into the style sheet as fixed values, so it has to be made again when
// the theme changes. There may be no drop-down at that moment, hence the test.
void PlayerMappingTile::styleCombo() {
    if (!combo_) return;
    const KvTokens& t = tokens();
    combo_->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px 10px;"
                                         " font-family: Barlow; font-size: 13px; }"
                                         "QComboBox:focus { border: 1px solid %4; }"
                                         "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                                         " selection-color: %5; }")
                              .arg(t.raised.name(), t.ink.name(), t.lineStrong.name(), t.accent.name(), t.onAccent().name()));
}

void PlayerMappingTile::themeChanged() { styleCombo(); }

} // namespace kv
