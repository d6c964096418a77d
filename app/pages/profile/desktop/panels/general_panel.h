#pragma once

#include "app/components/kv_panel.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <array>

namespace kv {

class KvActionTile;
class KvInfoRow;
class KvButton;
class ProfileAvatar;

// The profile's "general" panel: the photo with its menu, who the user is, and three shortcuts.
class GeneralPanel : public KvPanel {
    Q_OBJECT
public:
    GeneralPanel(ProviderContainer& container, const UserModel& user, QWidget* parent = nullptr);
    ProfileAvatar* avatar() const { return avatar_; }
    KvButton* changePhotoButton() const { return changePhoto_; }
    // Opens the profile form page.
    KvButton* editProfileButton() const { return editProfile_; }
    // Name, Email, Role.
    const std::array<KvInfoRow*, 3>& rows() const { return rows_; }
    // My Teams, Sessions, Players.
    const std::array<KvActionTile*, 3>& tiles() const { return tiles_; }

private:
    ProfileAvatar* avatar_;
    KvButton* changePhoto_;
    KvButton* editProfile_;
    std::array<KvInfoRow*, 3> rows_{};
    std::array<KvActionTile*, 3> tiles_{};
};

} // namespace kv
