/*
 * Edits an existing player, with a form that depends on who manages the player. For a
 * coach-managed player a field set offers the whole profile and the sports; otherwise the personal
 * data is a read-only card and only the position can change. Jersey, role and notes are added in
 * both cases when the input holds a team membership. Saving compares the form with the stored
 * values, then awaits the profile update, the membership update and a team refresh in that order.
 * A flag blocks a second save meanwhile, and the page closes only after a success.
 */
#include "app/pages/players/forms/edit_player_page.h"

#include "app/components/kv_button.h"
#include "app/components/kv_card_frame.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_phone_field.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/user_model.h"
#include "app/pages/players/forms/player_field_set.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/teams/add_player_provider.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/phone_input.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace kv {

namespace {

constexpr char32_t kManageAccounts = 0xf02e;
const QString kSaveFailed = QStringLiteral("Failed to update player. Please try again.");

// An optional text column: a value replaces, an emptied field that held a value clears it, an
// empty one that held none is left out.
ColumnUpdate<QString> columnOf(const std::optional<QString>& text, const std::optional<QString>& stored) {
    // The text is sent even when it equals the stored one. With an empty field, a stored "Hill" is
    // cleared, while a stored value of blanks counts as none and is left out.
    if (text) return text;
    if (stored && !stored->trimmed().isEmpty()) return clearedColumn<QString>();
    return std::nullopt;
}

// A measure left as shown keeps the stored value; an emptied one clears it.
ColumnUpdate<double> measureOf(const QString& text, const QString& shown) {
    const QString t = text.trimmed();
    // The comparison is on text, so a stored number that was rounded for display isn't written
    // back in its rounded form. With "180" shown, "180" sends nothing, "182" sends 182 and an
    // empty field clears the column.
    if (t == shown) return std::nullopt;
    if (t.isEmpty()) return shown.isEmpty() ? ColumnUpdate<double>() : clearedColumn<double>();
    return player_form::measureValue(t);
}

// A flat card of label and value rows.
class ReadOnlyCard : public KvCardFrame {
public:
    explicit ReadOnlyCard(QWidget* parent) : KvCardFrame(parent), column_(this, QMargins(16, 12, 16, 12), 10) {
        setObjectName(QStringLiteral("readOnlyCard"));
    }
    void add(const QString& label, const QString& value) {
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::inkMuted, this);
        l->setFixedWidth(110);
        l->setReadableOn(KvColor::surface);
        auto* v = new KvLabel(value, KvTheme::sansStyle({.fontSize = 14}), KvColor::ink, this);
        // The object name is built from the visible label, so "Age Group" gives "readOnly_Age
        // Group"; a changed label changes the name as well.
        v->setObjectName(QStringLiteral("readOnly_") + label);
        v->setReadableOn(KvColor::surface);
        // The label keeps its fixed width and the value takes the rest, which lines the values up
        // from row to row.
        column_.row({{l}, {v, 1}}, -1);
    }

private:
    KvFormBuilder column_;
};

} // namespace

// Pairs of stored key and shown label. The dropdown works with positions in this list, so labels
// and keys must be read from it in the same order.
const std::vector<std::pair<QString, QString>>& EditPlayerPage::roles() {
    static const std::vector<std::pair<QString, QString>> r = {{QStringLiteral("player"), QStringLiteral("Player")},
                                                               {QStringLiteral("captain"), QStringLiteral("Captain")},
                                                               {QStringLiteral("vice_captain"), QStringLiteral("Vice Captain")}};
    return r;
}

// A player without an is_managed value counts as not managed. That flag is read from input_ after
// the parameter was moved into it, so input_ must be declared before managed_ in the class.
EditPlayerPage::EditPlayerPage(ProviderContainer& container, EditPlayerInput input, QWidget* parent)
    : PlayerFormPage(QStringLiteral("Edit Player"), parent), container_(container), input_(std::move(input)),
      managed_(input_.player.is_managed.value_or(false)) {
    setObjectName(QStringLiteral("EditPlayerPage"));
    const PlayerModel& p = input_.player;
    KvFormBuilder& c = column();
    if (managed_)
        c.add(banner(QStringLiteral("This is a coach-managed player. You can edit all their information."), KvColor::violet, kManageAccounts));
    else
        c.add(banner(QStringLiteral("This player has their own account. You can only edit team-specific information."), KvColor::amber,
                            MaterialIcons::infoOutline));
    c.add(heading(QStringLiteral("Personal Information")));
    // The sport given by the caller wins; the player's preferred sport is used only when there is
    // none. It decides which positions are offered.
    const std::optional<QString> positionSport = input_.sport ? input_.sport : p.preferred_sport;
    QList<QWidget*> chain;
    if (managed_) {
        fields_ = new PlayerFieldSet(container_, form(),
                                     {.look = PlayerFieldSet::Look::page, .player = p, .phoneRequired = true, .positionOfPrimary = false,
                                      .positionSport = positionSport});
        // The date of birth has no place in this column and save() doesn't send it, so the field
        // set's widget is hidden.
        fields_->dateOfBirth()->hide();
        c.add(fields_->firstName());
        c.add(fields_->lastName());
        c.add(fields_->ageGroup());
        c.add(fields_->phone());
        c.add(heading(QStringLiteral("Sports *")));
        c.add(fields_->sports());
        addDetailSections(fields_);
        // Both branches end with position_ set, so the team section below can place it without
        // knowing who manages the player.
        position_ = fields_->position();
        chain = {fields_->firstName(), fields_->lastName(), fields_->ageGroup(), fields_->phone(), fields_->sports(),
                 fields_->school(), fields_->club(), fields_->idNumber(), fields_->height(), fields_->weight()};
    } else {
        c.add(note(QStringLiteral("This information is managed by the player.")));
        buildReadOnlyCard();
        position_ = new PlayerChoiceField(QStringLiteral("Position"), QStringLiteral("Select position"), false, form());
        position_->setObjectName(QStringLiteral("playerPosition"));
        // Starts from the stored position and follows each pick. Without a field set, save() reads
        // the position from here.
        positionValue_ = p.position;
        connect(position_, &PlayerChoiceField::picked, this, [this](const QString& v) { positionValue_ = v; });
        subs_.push_back(container_.listen(
            sportPositionsStateProvider,
            [this, positionSport](const AsyncValue<std::vector<SportPositionModel>>& s) {
                // While the positions load, or after an error, the choice list is empty. The
                // current value is handed over each time, so a pick isn't lost when the list is
                // filled again.
                const std::vector<SportPositionModel>* all = s.hasError() || s.isLoading() ? nullptr : s.valueOrNull();
                position_->setChoices(all ? player_form::positionChoices(*all, positionSport) : std::vector<player_form::PositionChoice>{},
                                      positionValue_);
            },
            true));
    }
    c.add(heading(QStringLiteral("Team Membership")));
    c.add(note(input_.membership ? QStringLiteral("Edit this player's team-specific details.")
                                        : QStringLiteral("Edit this player's position.")));
    c.add(position_);
    chain << position_;
    // Jersey, role and notes are built only with a membership; save() reads them under the same
    // condition and must keep doing so.
    if (input_.membership) {
        buildMembership();
        chain << jersey_ << role_ << notes_;
    }
    c.gap(8);
    cancel_ = new KvButton(QStringLiteral("Cancel"), KvButtonVariant::ghost, {}, form());
    cancel_->setObjectName(QStringLiteral("editPlayerCancel"));
    cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel_, &KvButtonBase::tapped, this, [this] {
        if (!saving_) goBack();
    });
    c.add(cancel_);
    c.stretch();

    save_ = KvButton::primary(QStringLiteral("SAVE CHANGES"), KvIcon::material(MaterialIcons::save), false);
    save_->setObjectName(QStringLiteral("editPlayerSave"));
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(save_, &KvButtonBase::tapped, this, [this] { requestSave(); });
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("saveBar"));
    KvFormBuilder::rowLayout(bar, QMargins(24, 10, 24, 14), 0, {{save_}});
    pinBottom(bar);
    // Save sits in the pinned bar below the column, so it comes after Cancel in the tab order.
    chain << cancel_ << save_;
    chainTabOrder(chain);

    // The sports of a coach-managed player load once; sports picked meanwhile are replaced.
    if (managed_ && p.id) {
        subs_.push_back(container_.listen(
            playerSportsProvider(*p.id),
            [this](const AsyncValue<std::vector<PlayerSportModel>>& s) {
                if (s.isLoading() || sportsLoaded_) return;
                // Set before the error test, so a failed load also counts as the one load. Later
                // results from the provider then can't overwrite sports the coach has picked.
                sportsLoaded_ = true;
                if (s.hasError()) {
                    qCDebug(kvApp).noquote() << "[EditPlayerPage] getPlayerSports failed: " + s.errorText();
                    return;
                }
                // Loading and error have both been ruled out above, which is what allows the value
                // to be dereferenced.
                fields_->setSports(*s.valueOrNull());
            },
            true));
    }
    // Only a coach-managed player has a field set, so the other form opens without a field being
    // focused here.
    if (fields_) fields_->firstName()->editor()->setFocus(Qt::OtherFocusReason);
}

EditPlayerPage::~EditPlayerPage() = default;

// The name row is always there; each other row appears only when its value is present and not
// empty, so the card shows no blank lines.
void EditPlayerPage::buildReadOnlyCard() {
    const PlayerModel& p = input_.player;
    auto* card = new ReadOnlyCard(form());
    card->add(QStringLiteral("Name"), p.displayName());
    if (p.position && !p.position->isEmpty()) card->add(QStringLiteral("Position"), *p.position);
    if (p.age_group && !p.age_group->isEmpty()) card->add(QStringLiteral("Age Group"), *p.age_group);
    if (p.contact_number && !p.contact_number->isEmpty()) card->add(QStringLiteral("Contact"), *p.contact_number);
    if (p.user && p.user->email && !p.user->email->isEmpty()) card->add(QStringLiteral("Email"), *p.user->email);
    column().add(card);
}

// Must be called only when input_.membership is set, because it is dereferenced at once.
void EditPlayerPage::buildMembership() {
    const TeamPlayerModel& m = *input_.membership;
    KvFormBuilder& c = column();
    KvFormField::Options jersey;
    jersey.initialValue = m.jersey_number.value_or(QString());
    jersey.hint = QStringLiteral("Enter jersey number");
    jersey.keyboardType = KeyboardType::number;
    jersey_ = new KvFormField(QStringLiteral("Jersey Number"), jersey, form());
    jersey_->setObjectName(QStringLiteral("editPlayerJersey"));
    c.add(jersey_);
    // The key is kept apart from the dropdown so that a role outside the list survives. A stored
    // "starter" matches no entry, the dropdown gets no selected index, and roleKey_ stays
    // "starter" until another role is picked. A missing role becomes "player".
    roleKey_ = m.role.value_or(QStringLiteral("player"));
    QStringList labels;
    std::optional<int> at;
    for (int i = 0; i < int(roles().size()); ++i) {
        labels << roles()[size_t(i)].second;
        if (roles()[size_t(i)].first == roleKey_) at = i;
    }
    role_ = new KvDropdownField(QStringLiteral("Role"), labels, at, std::nullopt, std::nullopt, form());
    role_->setObjectName(QStringLiteral("editPlayerRole"));
    connect(role_, &KvDropdownField::changed, this, [this](int i) {
        role_->setValue(i);
        roleKey_ = roles()[size_t(i)].first;
    });
    c.add(role_);
    KvFormField::Options notes;
    notes.initialValue = m.notes.value_or(QString());
    notes.hint = QStringLiteral("Add any notes about this player");
    notes.maxLines = 3;
    notes.keyboardType = KeyboardType::multiline;
    notes_ = new KvFormField(QStringLiteral("Notes"), notes, form());
    notes_->setObjectName(QStringLiteral("editPlayerNotes"));
    c.add(notes_);
}

// Keeps the flag and the two buttons in step. The flag is what actually blocks a second save,
// since the keyboard path doesn't go through the button.
void EditPlayerPage::setSaving(bool saving) {
    saving_ = saving;
    save_->setBusy(saving);
    cancel_->setActive(!saving);
}

void EditPlayerPage::requestSave() {
    if (!saving_) spawn(save(), "EditPlayerPage.save");
}

void EditPlayerPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is used up even during a running save; requestSave() then does nothing.
        requestSave();
        return;
    }
    PlayerFormPage::keyPressEvent(event);
}

// Checks the form, gathers the changes into local values, then runs the awaited steps. The locals
// live in the coroutine, so the steps can go on after the page has been closed.
QCoro::Task<void> EditPlayerPage::save() {
    QPointer<EditPlayerPage> self(this);
    if (saving_) co_return;
    // A copy, not a reference into input_, because it is still read after the first wait, when the
    // page may be gone.
    const PlayerModel player = input_.player;
    ManagedPlayerUpdate profile;
    SportSelection sports;
    std::optional<QString> position = fields_ ? fields_->positionValue() : positionValue_;
    // No pick means the stored position, so an untouched field doesn't count as a change.
    if (!position) position = player.position;
    if (managed_) {
        // The result is kept so that the message for a missing phone can be shown before leaving.
        // Other failed checks leave without a snackbar.
        const bool ok = fields_->check();
        if (fields_->missingPhone()) StandardSnackbarVariants::error(this, QStringLiteral("Valid contact number is required"));
        if (!ok) co_return;
        if (fields_->selection().empty()) {
            fields_->setSportsError(QStringLiteral("Select at least one sport"));
            co_return;
        }
        profile.firstName = fields_->firstName()->text().trimmed();
        profile.lastName = fields_->lastName()->text().trimmed();
        // An age group that isn't chosen is left out of the update, unlike the text columns below,
        // which can be cleared.
        if (fields_->ageGroupValue()) profile.ageGroup = fields_->ageGroupValue();
        profile.contactNumber = phone_input::phoneForStorage(fields_->phone()->number());
        profile.school = columnOf(PlayerFieldSet::optionalText(fields_->school()), player.school);
        profile.club = columnOf(PlayerFieldSet::optionalText(fields_->club()), player.club);
        profile.idNumber = columnOf(PlayerFieldSet::optionalText(fields_->idNumber()), player.id_number);
        profile.heightCm = measureOf(fields_->height()->text(), player.height_cm ? numToString(*player.height_cm) : QString());
        profile.weightKg = measureOf(fields_->weight()->text(), player.weight_kg ? numToString(*player.weight_kg) : QString());
        sports = fields_->selection();
        // A managed player with neither a picked nor a stored position gets an empty string. For a
        // player with an own account it stays unset and so equals the stored value.
        if (!position) position = QString();
    }
    std::optional<TeamPlayerUpdate> membership;
    // The caller's team comes first, then the team of the membership. With neither, both the
    // membership update and the refresh are skipped.
    const std::optional<QString> teamId = input_.teamId ? input_.teamId : (input_.membership ? input_.membership->team_id : std::nullopt);
    if (input_.membership && input_.membership->id && teamId) {
        TeamPlayerUpdate m;
        m.teamPlayerId = *input_.membership->id;
        m.jerseyNumber = columnOf(PlayerFieldSet::optionalText(jersey_), input_.membership->jersey_number);
        m.notes = columnOf(PlayerFieldSet::optionalText(notes_), input_.membership->notes);
        // The role goes along with every membership update, while jersey and notes are left out
        // when they are empty and were empty before.
        m.role = roleKey_;
        membership = m;
    }
    // Placed after the last check and before the first wait: an early return leaves the buttons
    // usable, and a second save is blocked from here on.
    setSaving(true);
    // The steps below run on without testing self, so they may use only locals. This pointer lets
    // them reach the container without going through the page.
    ProviderContainer* c = &container_;
    QPointer<QWidget> host = window();
    bool sportsSaved = true;
    bool failed = false;
    try {
        // For a player with an own account this call is made only for a changed position, such as
        // "Defender" picked over a stored "Goalkeeper"; profile and sports are then still empty.
        if (player.id && (managed_ || position != player.position)) {
            QCoro::Task<UpdateManagedPlayerResult> update =
                c->notifier(updateManagedPlayerProvider).updatePlayer(*player.id, position, profile, sports);
            const UpdateManagedPlayerResult r = co_await std::move(update);
            // The sports have a result of their own: the update can succeed without them, which
            // leads to the warning at the end instead of a failure.
            failed = !r.success;
            sportsSaved = r.sportsSaved;
        }
        // Each step runs only if the ones before it succeeded, so a failed profile update leaves
        // the membership untouched.
        if (!failed && membership) {
            QCoro::Task<bool> update = c->notifier(updateTeamPlayerProvider).updatePlayer(*membership, *teamId);
            failed = !co_await std::move(update);
        }
        if (!failed && teamId) {
            // Runs after the updates so that the team is loaded again with the new values.
            QCoro::Task<void> refresh = c->notifier(teamProvider(*teamId)).refresh();
            co_await std::move(refresh);
        }
    } catch (...) {
        // An exception from any of the steps, the refresh included, is reported like a refused
        // update, and the busy state below still gets cleared.
        failed = true;
    }
    // With the page closed there are no buttons to reset and nothing to leave; the awaited steps
    // have already finished.
    if (!self) co_return;
    setSaving(false);
    if (failed) {
        // The page stays open with its inputs, so the save can be tried again.
        StandardSnackbarVariants::error(this, kSaveFailed);
        co_return;
    }
    // Both messages go to the window, since the page closes right after them, even when only the
    // sports failed.
    if (sportsSaved) StandardSnackbarVariants::success(host, QStringLiteral("Player updated successfully"));
    else StandardSnackbarVariants::warning(host, QStringLiteral("Player updated, but sports could not be saved. Please retry."));
    goBack();
}

} // namespace kv
