#pragma once
// The dialog that edits one player: the whole profile of a coach-managed player, a read-only
// summary of a player who keeps their own, and, when opened for a membership, its position,
// jersey number, role and notes.

#include "app/design_system/kv_widget.h"
#include "app/models/player_model.h"
#include "app/models/sport_option_model.h"
#include "app/models/team_player_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>


namespace kv {

class KvDialog;
class KvDropdownField;
class KvFormBuilder;
class KvFormField;
class KvPhoneField;
class PlayerSportsSelector;

struct EditPlayerInput {
    PlayerModel player;
    std::optional<TeamPlayerModel> membership = std::nullopt;
    std::optional<QString> teamId = std::nullopt;
    std::optional<QString> sport = std::nullopt; // the team's sport, else the player's preferred one
};

class EditPlayerDialog : public KvWidget {
    Q_OBJECT
public:
    // Membership roles: key and label, in the drop-down's order.
    static const std::vector<std::pair<QString, QString>>& roles();
    // A stored height or weight as text: as stored, without a trailing ".0"; empty for none.
    static QString measureText(const std::optional<double>& value);

    // Shows the dialog over context: true after a save, none when closed without one (CANCEL,
    // Escape, a click beside it).
    static QCoro::Task<std::optional<bool>> show(const QWidget* context, EditPlayerInput input);

    EditPlayerDialog(ProviderContainer& container, EditPlayerInput input, QWidget* parent = nullptr);
    ~EditPlayerDialog() override;

    KvDialog* frame();
    bool isManaged() const { return managed_; }
    KvFormField* field(const QString& label) const; // "First Name", "School", "Notes", …
    KvDropdownField* ageGroupField() const { return ageGroup_; }
    KvDropdownField* positionField() const { return position_; }
    KvDropdownField* roleField() const { return role_; }
    KvPhoneField* phoneField() const { return phone_; }
    PlayerSportsSelector* sportsSelector() const { return sports_; }
    const std::vector<PlayerSportModel>& sports() const { return selection_; }
    bool sportsLoaded() const { return sportsLoaded_; }
    std::optional<QString> sportsError() const { return sportsError_; }
    bool isSaving() const { return saving_; }
    // The position names offered for the dialog's sport.
    QStringList positionNames() const { return positionNames_; }

    // A new sports selection, as the selector reports it.
    void setSports(std::vector<PlayerSportModel> sports);
    // SAVE: checks, sends, closes and reports; a failure keeps the dialog as entered.
    QCoro::Task<void> save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Values; // what a save sends, read from the fields
    void buildManaged(KvFormBuilder& column);
    void buildSelfManaged(KvFormBuilder& column);
    void buildMembership(KvFormBuilder& column);
    void showPositions(const AsyncValue<std::vector<SportPositionModel>>& state);
    void requestSave();
    void setSaving(bool saving);
    // The checks before anything is sent: names, numbers, phone; the failure's text or none.
    std::optional<QString> collect(Values& out);
    QCoro::Task<bool> saveChanges(Values values);

    ProviderContainer& container_;
    EditPlayerInput input_;
    bool managed_;
    KvDialog* frame_ = nullptr;
    std::vector<std::pair<QString, KvFormField*>> fields_;
    KvDropdownField* ageGroup_ = nullptr;
    QStringList ageGroups_;
    std::optional<QString> ageGroupValue_;
    KvPhoneField* phone_ = nullptr;
    PlayerSportsSelector* sports_ = nullptr;
    KvDropdownField* position_ = nullptr;
    QStringList positionNames_;
    std::optional<QString> positionChoice_;
    KvDropdownField* role_ = nullptr;
    std::optional<QString> roleKey_;
    std::vector<PlayerSportModel> selection_;
    bool sportsLoaded_ = false;
    bool sportsTouched_ = false;
    std::optional<QString> sportsError_;
    bool saving_ = false;
    std::vector<ProviderSubscription> subs_;
};

} // namespace kv
