#pragma once
// The first-run role choice ("/role-select"), the profile's role page ("/profile/roles") with its
// role cards, and the sheet that explains a role.

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace kv {

class AdaptiveAppBar;
class KvButtonBase;
class KvLabel;
class RoleCard;

// The thin accent bar shown while something is being saved.
class RoleSavingBar : public KvWidget {
    Q_OBJECT
public:
    explicit RoleSavingBar(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(100, 2); }

protected:
    void paintEvent(QPaintEvent*) override;
};

class RoleSelectScreen : public KvWidget {
    Q_OBJECT
public:
    RoleSelectScreen(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);

    bool isSaving() const { return saving_; }
    RoleCard* coachCard() const { return coachCard_; }
    KvButtonBase* signOutButton() const { return signOut_; }
    // The coach card's tap.
    void chooseCoach();
    void signOut();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QCoro::Task<void> runChooseCoach(QPointer<RoleSelectScreen> self, ProviderContainer* container, KvNavigator& navigation);
    static QCoro::Task<void> runSignOut(QPointer<RoleSelectScreen> self, ProviderContainer* container, KvNavigator& navigation);
    void setSaving(bool saving);

    ProviderContainer& container_;
    KvNavigator& navigation_;
    bool saving_ = false;
    RoleSavingBar* bar_ = nullptr;
    RoleCard* coachCard_ = nullptr;
    KvButtonBase* signOut_ = nullptr;
};

// The cards of the role page: player, coach and parent, the current role first. Only the coach
// and player roles are offered; the parent card is never shown.
std::vector<RoleCardModel> roleCardsFor(const std::optional<UserModel>& user);

// One role of the role page.
class UserRoleCard : public KvTapWidget {
    Q_OBJECT
public:
    UserRoleCard(ProviderContainer& container, const RoleCardModel& card, KvNavigator& navigation,
                 QWidget* parent = nullptr);
    const RoleCardModel& card() const { return card_; }
    bool isCurrent() const;
    QRect infoButtonRect() const;
    QRect editButtonRect() const;
    void showInfo();
    void edit();
    QSize sizeHint() const override { return QSize(400, 220); }

protected:
    void paintEvent(QPaintEvent*) override;
    // I shows the info, E edits; the rest as a button's.
    void keyPressEvent(QKeyEvent*) override;
    // The info icon (0) and the edit icon (1).
    int partAt(const QPoint& pos) const override;

private:
    ProviderContainer& container_;
    RoleCardModel card_;
    KvNavigator& navigation_;
};

class UserRoleSelect : public KvWidget {
    Q_OBJECT
public:
    UserRoleSelect(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~UserRoleSelect() override;

    QList<UserRoleCard*> cards() const;
    bool addButtonShown() const;
    bool emptyMessageShown() const;
    // The body's left and right padding for the current window width, and the padding applied:
    // never so much that the cards get narrower than 320.
    int sidePadding() const;
    int appliedPadding() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applyPadding();

    ProviderContainer& container_;
    KvNavigator& navigation_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    KvButtonBase* add_ = nullptr;
    QWidget* addHolder_ = nullptr;
    AdaptiveAppBar* bar_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* titleEnd_ = nullptr;
    ProviderSubscription user_;
};

// The small sheet that explains a role.
class RoleSelectCustomBottomSheet : public KvWidget {
    Q_OBJECT
public:
    explicit RoleSelectCustomBottomSheet(const QString& info, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
