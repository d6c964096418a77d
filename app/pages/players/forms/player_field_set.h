#pragma once
// The fields of a coach-managed player's profile, made once for the create page, the edit page
// and the roster's add player dialog; each host lays them out in its own order.

#include "app/design_system/kv_widget.h"
#include "app/models/player_model.h"
#include "app/models/sport_option_model.h"
#include "app/pages/players/forms/player_form_rules.h"
#include "platform/state/provider.h"

#include <QDate>
#include <QObject>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvDropdownField;
class KvFormField;
class KvIconButton;
class KvPhoneField;
class PlayerSportsSelector;

// A drop-down whose entries can change: it shows the choices it was last given and reports the
// picked value. Hidden while it has no entry when asked to be.
class PlayerChoiceField : public KvWidget {
    Q_OBJECT
public:
    PlayerChoiceField(QString label, QString hint, bool hideWhenEmpty, QWidget* parent = nullptr);
    void setChoices(std::vector<player_form::PositionChoice> choices, std::optional<QString> current);
    void setErrorText(std::optional<QString> text);
    const std::vector<player_form::PositionChoice>& choices() const { return choices_; }
    std::optional<QString> current() const { return current_; }
    KvDropdownField* dropdown() const { return dropdown_; }

signals:
    void picked(const QString& value);

private:
    QString label_, hint_;
    bool hideWhenEmpty_;
    std::vector<player_form::PositionChoice> choices_;
    std::optional<QString> current_;
    std::optional<QString> error_;
    KvDropdownField* dropdown_ = nullptr;
    QVBoxLayout* column_;
};

// A date that is picked, never typed: a click, Enter or Space opens the date picker; the cross
// clears it.
class PlayerDateField : public KvWidget {
    Q_OBJECT
public:
    PlayerDateField(QString label, QString hint, QWidget* parent = nullptr);
    std::optional<QDate> date() const { return date_; }
    void setDate(std::optional<QDate> date);
    KvFormField* field() const { return field_; }
    KvIconButton* clearButton() const { return clear_; }
    void openPicker();

signals:
    void dateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KvFormField* field_;
    KvIconButton* clear_;
    std::optional<QDate> date_;
    bool picking_ = false;
};

class PlayerFieldSet : public QObject {
    Q_OBJECT
public:
    enum class Look { page, dialog };
    struct Options {
        Look look = Look::page;
        PlayerModel player{};                    // the stored values shown at first
        bool phoneRequired = false;              // the edit page asks for a valid number
        bool positionOfPrimary = true;           // else the positions of positionSport
        std::optional<QString> positionSport{};  // none: every sport's positions
    };
    PlayerFieldSet(ProviderContainer& container, QWidget* host, Options options);
    ~PlayerFieldSet() override;

    KvFormField* firstName() const { return first_; }
    KvFormField* lastName() const { return last_; }
    PlayerChoiceField* ageGroup() const { return ageGroup_; }
    KvPhoneField* phone() const { return phone_; }
    PlayerSportsSelector* sports() const { return sports_; }
    PlayerChoiceField* position() const { return position_; }
    PlayerDateField* dateOfBirth() const { return dob_; }
    KvFormField* school() const { return school_; }
    KvFormField* club() const { return club_; }
    KvFormField* idNumber() const { return idNumber_; }
    KvFormField* height() const { return height_; }
    KvFormField* weight() const { return weight_; }

    std::optional<QString> ageGroupValue() const { return ageGroupValue_; }
    // The position picked (or stored) while the offered list holds it or no list was loaded.
    std::optional<QString> positionValue() const { return positionValue_; }
    const std::vector<PlayerSportModel>& selection() const { return selection_; }
    std::optional<QString> sportsError() const { return sportsError_; }
    void setSports(std::vector<PlayerSportModel> sports);
    void setSportsError(std::optional<QString> text);

    // Runs every check of the fields, each message under its field; true when all pass.
    bool check();
    // After check(): a required number was left empty.
    bool missingPhone() const { return missingPhone_; }
    // Trimmed text; none when that leaves nothing.
    static std::optional<QString> optionalText(const KvFormField* field);
    // The widgets in their Tab order, for the host to chain.
    QList<QWidget*> focusChain() const;

signals:
    void edited(); // any change of a value

private:
    void showAgeGroups();
    void showPositions();

    ProviderContainer& container_;
    Options options_;
    KvFormField* first_;
    KvFormField* last_;
    PlayerChoiceField* ageGroup_;
    KvPhoneField* phone_;
    PlayerSportsSelector* sports_;
    PlayerChoiceField* position_;
    PlayerDateField* dob_;
    KvFormField* school_;
    KvFormField* club_;
    KvFormField* idNumber_;
    KvFormField* height_;
    KvFormField* weight_;
    std::optional<QString> ageGroupValue_;
    std::optional<QString> positionValue_;
    std::vector<PlayerSportModel> selection_;
    std::optional<QString> sportsError_;
    bool missingPhone_ = false;
    std::vector<ProviderSubscription> subs_;
};

// Chains the widgets' Tab order as listed (hidden ones stay in the chain and are skipped by Qt).
void chainTabOrder(const QList<QWidget*>& widgets);

} // namespace kv
