#pragma once
// The role-profile pages: the add-role form ("/profile/add-role") and the view-role form
// ("/profile/view-role"), with the pickers they open (sport, playing position, the player's
// sports).

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/sport_option_model.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvFormField;
class KvLabel;
class KvButton;

// A read-only field that shows a chosen value and asks for a new one when tapped.
class RoleProfilePickField : public KvTapWidget {
    Q_OBJECT
public:
    explicit RoleProfilePickField(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override { return QSize(240, 48); }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    QString text_;
};

// The loaded sport options by title; a tap closes the sheet with the title.
class PreferredSportBottomSheet : public KvWidget {
    Q_OBJECT
public:
    explicit PreferredSportBottomSheet(ProviderContainer& container, QWidget* parent = nullptr);
};

// The positions of the pending player profile's sport; a tap stores the position in the pending
// profile and closes the sheet with its text.
class SportPositionsBottomsheet : public KvWidget {
    Q_OBJECT
public:
    explicit SportPositionsBottomsheet(ProviderContainer& container, QWidget* parent = nullptr);
};

// The button of the role-profile forms: 400 wide, at least 48 high, a spinner while the profile
// holders are busy.
KvButton* roleProfileButton(ProviderContainer& container, const QString& label, QWidget* parent);

class AddProfileFormPage : public KvWidget {
    Q_OBJECT
public:
    AddProfileFormPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);

    QString titleText() const;
    KvFormField* ageGroupField() const { return ageGroup_; }
    KvFormField* schoolField() const { return school_; }
    KvFormField* clubField() const { return club_; }
    PlayerSportsSelector* sportsSelector() const { return sports_; }
    RoleProfilePickField* positionField() const { return position_; }
    RoleProfilePickField* sportField() const { return sport_; }
    KvButton* submitButton() const { return submit_; }
    std::optional<QString> sportsError() const { return sportsError_; }
    const std::vector<PlayerSportModel>& selectedSports() const { return selected_; }
    void submit();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void buildPlayerForm(QVBoxLayout* column);
    void buildCoachForm(QVBoxLayout* column);
    void buildParentForm(QVBoxLayout* column);
    void addSportPicker(QVBoxLayout* column);
    void addSubmitButton(QVBoxLayout* column, const QString& text);
    void sportsChanged(const std::vector<PlayerSportModel>& sports);
    void pickSport();
    void pickPosition();
    static QCoro::Task<void> runPlayerSubmit(QPointer<AddProfileFormPage> self, ProviderContainer* container, KvNavigator& navigation);
    static QCoro::Task<void> runCoachSubmit(QPointer<AddProfileFormPage> self, ProviderContainer* container, KvNavigator& navigation);
    static QCoro::Task<void> runParentSubmit(QPointer<AddProfileFormPage> self, ProviderContainer* container);

    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::optional<QString> role_;
    KvFormField* ageGroup_ = nullptr;
    KvFormField* school_ = nullptr;
    KvFormField* club_ = nullptr;
    PlayerSportsSelector* sports_ = nullptr;
    QWidget* positionBlock_ = nullptr;
    RoleProfilePickField* position_ = nullptr;
    RoleProfilePickField* sport_ = nullptr;
    KvButton* submit_ = nullptr;
    std::vector<PlayerSportModel> selected_;
    // The value of the sport picked in the coach's "Preferred Sport" field.
    std::optional<QString> pickedSport_;
    std::optional<QString> sportsError_;
    std::vector<ProviderSubscription> keep_;
};

class UserProfilePage : public KvWidget {
    Q_OBJECT
public:
    explicit UserProfilePage(ProviderContainer& container, QWidget* parent = nullptr);

    QString titleText() const;
    QList<KvFormField*> fields() const;
    KvFormField* field(const QString& label) const;
    RoleProfilePickField* sportField() const { return sport_; }
    RoleProfilePickField* positionField() const { return position_; }
    KvButton* submitButton() const { return submit_; }
    // Checks the form; nothing is sent (no operation updates a role profile).
    bool submit();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    void pickSport();
    void pickPosition();

    ProviderContainer& container_;
    std::optional<QString> role_;
    QWidget* form_ = nullptr;
    QVBoxLayout* holder_ = nullptr;
    RoleProfilePickField* sport_ = nullptr;
    RoleProfilePickField* position_ = nullptr;
    KvButton* submit_ = nullptr;
    std::vector<ProviderSubscription> keep_;
};

} // namespace kv
