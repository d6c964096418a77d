#pragma once
// One player named in an import file and the roster player it is mapped to.

#include "app/components/kv_card_frame.h"
#include "app/models/gps_import.h"
#include "app/models/player_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <set>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace kv {

class KvLabel;

class PlayerMappingTile : public KvCardFrame {
    Q_OBJECT
public:
    using Chosen = std::function<void(const QString& playerId, const QString& displayName)>;
    PlayerMappingTile(ProviderContainer& container, PlayerMapping mapping, std::set<QString> taken, Chosen onChosen,
                      QWidget* parent = nullptr);
    ~PlayerMappingTile() override;

    // The players offered: this mapping's own choice and every player nobody else took; the
    // players not generic first, then the generic ones, each group by display name.
    static std::vector<PlayerModel> offeredPlayers(const std::vector<PlayerModel>& players, const PlayerMapping& mapping,
                                                   const std::set<QString>& taken);
    static QString itemLabel(const PlayerModel& player);

    const PlayerMapping& mapping() const { return mapping_; }
    // The drop-down (null while the players load, after a failure or with nobody to offer).
    QComboBox* combo() const { return combo_; }
    // The line shown instead of the drop-down, "" with it.
    QString noticeText() const;

protected:
    void themeChanged() override;

private:
    void showPlayers(const AsyncValue<std::vector<PlayerModel>>& players);
    void styleCombo();

    ProviderContainer& container_;
    PlayerMapping mapping_;
    std::set<QString> taken_;
    Chosen onChosen_;
    std::vector<PlayerModel> offered_;
    ProviderSubscription players_;
    QVBoxLayout* choice_;
    QWidget* choiceContent_ = nullptr;
    QComboBox* combo_ = nullptr;
    KvLabel* notice_ = nullptr;
};

} // namespace kv
