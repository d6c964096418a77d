/*
 * Builds the form for editing a player, turns its fields into column updates and sends them
 * through the providers. The constructor lays out either the editable profile or a read-only
 * summary, then the membership section if there is one, and frame() wraps the result in the dialog
 * that show() puts on a route. Sports and position names arrive later through provider listeners,
 * and a choice the user has already made wins over them. A save runs from requestSave through
 * save, collect and saveChanges: collect checks the input before anything is sent, and saveChanges
 * writes the player first and the membership second. While saving_ is set, a second save, CANCEL
 * and Escape have no effect.
 */
#include "app/pages/players/desktop/edit_player_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_phone_field.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/teams/add_player_provider.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <stdexcept>

namespace kv {

namespace {

// A task that finishes with no result, so that show, which is not a coroutine itself, can return
// one when there is no container.
QCoro::Task<std::optional<bool>> editPlayerNoContainer() { co_return std::nullopt; }

KvLabel* editPlayerHeading(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text.toUpper(), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 1.0}), KvColor::ink, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Two fields side by side, sharing the row's width.
void editPlayerPair(KvFormBuilder& form, QWidget* a, QWidget* b) { form.row({{a, 1, Qt::AlignTop}, {b, 1, Qt::AlignTop}}, 14); }

// The information banner of a player who keeps their own profile.
class SelfManagedBanner : public KvWidget {
public:
    explicit SelfManagedBanner(QWidget* parent) : KvWidget(parent) {
        auto* text = KvLabel::wrapping(QStringLiteral("This player manages their own profile. You can only edit team membership details."),
                                       KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, this);
        // The left margin of 44 keeps the text clear of the icon, whose box in paintBody runs from
        // x 12 to 36.
        KvFormBuilder::rowLayout(this, QMargins(44, 12, 14, 12), 0, {{text}});
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Moving the edges in by half a pixel centres a one-pixel outline on whole pixels and
        // keeps it inside the widget: a width of 100 is drawn from 0.5 to 99.5.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, t.blue);
        paintKvIcon(p, QRectF(12, 0, 24, height()), KvIcon::material(MaterialIcons::infoOutline), 20, t.readable(t.blue, t.raised));
    }
};

// A framed block of label and value lines.
class ReadOnlyBlock : public KvWidget {
public:
    // The builder is kept as a member because lines are added after construction, one call of add
    // per line.
    explicit ReadOnlyBlock(QWidget* parent) : KvWidget(parent), column_(this, QMargins(14, 12, 14, 12), 10) {}
    void add(const QString& label, const QString& value) {
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.8}), KvColor::inkMuted, this);
        auto* v = new KvLabel(value, KvTheme::sansStyle({.fontSize = 14}), KvColor::ink, this);
        // The value label is named after its caption, for example "readOnly_NAME", so that it can
        // be found among the children.
        v->setObjectName(QStringLiteral("readOnly_") + label);
        // The inner column holds a caption close to its value, while the outer one sets the pairs
        // further apart.
        column_.column(2, [&](KvFormBuilder& line) { line.add(l).add(v); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().surface, tokens().line);
    }

private:
    KvFormBuilder column_;
};

// A holder's failure as an exception of its own (a generic one when it kept none).
[[noreturn]] void rethrowFailure(std::exception_ptr failure) {
    // Rethrowing a null exception_ptr is undefined behaviour, hence the check and the generic
    // error after it.
    if (failure) std::rethrow_exception(failure);
    throw std::runtime_error("the update failed");
}

// Takes the null that field() returns for a label the current form did not build, and reads it as
// empty text.
QString trimmedText(KvFormField* f) { return f ? f->text().trimmed() : QString(); }

// An optional text column: a value replaces, an emptied field that held a value clears it, an
// empty one that held none is left out.
ColumnUpdate<QString> textUpdate(const QString& text, const std::optional<QString>& stored) {
    // Text is not compared with the stored value, so an unchanged entry is sent again. With
    // "Hawks" stored, "Lions" replaces it and an empty field clears it.
    if (!text.isEmpty()) return text;
    // A stored value made of blanks counts as none, so an empty field leaves it out of the update.
    if (stored && !stored->trimmed().isEmpty()) return clearedColumn<QString>();
    return std::nullopt;
}

} // namespace

// What collect hands to saveChanges. The position is filled for both kinds of player, profile and
// sports just for a coach-managed one, and membership when the stored membership has an id.
struct EditPlayerDialog::Values {
    std::optional<QString> position;
    ManagedPlayerUpdate profile;
    SportSelection sports;
    std::optional<TeamPlayerUpdate> membership;
};

// The position in this list is also the drop-down index, so buildMembership can turn an index
// straight into a key: 1 is "captain". The list is built on first use and the returned reference
// stays valid.
const std::vector<std::pair<QString, QString>>& EditPlayerDialog::roles() {
    static const std::vector<std::pair<QString, QString>> r = {{QStringLiteral("player"), QStringLiteral("Player")},
                                                               {QStringLiteral("captain"), QStringLiteral("Captain")},
                                                               {QStringLiteral("vice_captain"), QStringLiteral("Vice Captain")},
                                                               {QStringLiteral("starter"), QStringLiteral("Starter")},
                                                               {QStringLiteral("reserve"), QStringLiteral("Reserve")}};
    return r;
}

// For example 175.0 gives "175" and 70.5 stays "70.5". collect compares the field with this same
// text to see whether a measure was changed, so both sides must go through this method.
QString EditPlayerDialog::measureText(const std::optional<double>& value) {
    if (!value) return {};
    QString text = numToString(*value);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text;
}

// Looks up the container before creating anything; a context without one gives a finished task
// with no result. The route's bool result is the true that save passes when it closes the dialog.
QCoro::Task<std::optional<bool>> EditPlayerDialog::show(const QWidget* context, EditPlayerInput input) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return editPlayerNoContainer();
    auto* form = new EditPlayerDialog(*container, std::move(input));
    return showRoute<bool>(context, formDialogRoute(form->frame(), true));
}

// managed_ is read from input_, which works because input_ is declared before it in the class and
// so is initialised first. An unset is_managed counts as a player who keeps their own profile.
EditPlayerDialog::EditPlayerDialog(ProviderContainer& container, EditPlayerInput input, QWidget* parent)
    : KvWidget(parent), container_(container), input_(std::move(input)), managed_(input_.player.is_managed.value_or(false)) {
    setObjectName(QStringLiteral("EditPlayerDialog"));
    KvFormBuilder form(this, {}, 14);
    if (managed_) buildManaged(form);
    else buildSelfManaged(form);
    if (input_.membership) buildMembership(form);
    form.stretch();
    // The sports of a coach-managed player load once.
    if (managed_ && input_.player.id) {
        const QString id = *input_.player.id;
        // The subscription is stored in subs_ because its callback captures this and belongs to
        // the dialog's lifetime.
        subs_.push_back(container_.listen(
            playerSportsProvider(id),
            [this](const AsyncValue<std::vector<PlayerSportModel>>& s) {
                // The first state that is no longer loading settles the matter, whether it holds
                // data or an error. Later reports are ignored, so a refresh cannot overwrite what
                // the form shows.
                if (s.isLoading() || sportsLoaded_) return;
                sportsLoaded_ = true;
                // After a failed load the selection stays as it is; if that is empty, save asks
                // for at least one sport.
                if (s.hasError()) {
                    qCDebug(kvApp).noquote() << "[EditPlayerDialog] getPlayerSports failed: " + s.errorText();
                    return;
                }
                // A selection made before the load finished is kept. The loaded one is set
                // directly and not through setSports, which would mark it as the user's own.
                if (!sportsTouched_) {
                    selection_ = *s.valueOrNull();
                    sports_->setSelectedSports(selection_);
                }
            },
            true));
    }
}

EditPlayerDialog::~EditPlayerDialog() = default;

void EditPlayerDialog::buildManaged(KvFormBuilder& column) {
    const PlayerModel& p = input_.player;
    // Makes a text field and registers it in fields_ under its label. The label is therefore also
    // the key that collect and frame pass to field(), and renaming it here means renaming it
    // there.
    auto text = [this](const QString& label, const std::optional<QString>& value, const QString& hint, KeyboardType keys = KeyboardType::text) {
        KvFormField::Options o;
        o.initialValue = value.value_or(QString());
        o.hint = hint;
        o.keyboardType = keys;
        auto* f = new KvFormField(label, o, this);
        f->setObjectName(QStringLiteral("editPlayer_") + label);
        fields_.emplace_back(label, f);
        return f;
    };
    column.add(editPlayerHeading(QStringLiteral("Personal"), this));
    KvFormField* first = text(QStringLiteral("First Name"), p.first_name, QStringLiteral("Given name"));
    KvFormField* last = text(QStringLiteral("Last Name"), p.last_name, QStringLiteral("Family name"));
    editPlayerPair(column, first, last);
    // The required-name error, which collect sets on a save, goes away as soon as the field holds
    // more than blanks.
    for (KvFormField* f : {first, last})
        connect(f, &KvFormField::changed, f, [f](const QString& t) {
            if (!t.trimmed().isEmpty()) f->setErrorText(std::nullopt);
        });

    ageGroupValue_ = p.age_group;
    ageGroups_ = ageGroupItemsFor(container_, p.age_group);
    // A missing or unlisted age group gives -1 and nothing is selected. ageGroupValue_ still holds
    // the stored group, so a save without a new pick sends that one back.
    const qsizetype at = p.age_group ? ageGroups_.indexOf(*p.age_group) : -1;
    ageGroup_ = new KvDropdownField(QStringLiteral("Age Group"), ageGroups_, at >= 0 ? std::optional<int>(int(at)) : std::nullopt,
                                    QStringLiteral("Select age group"), std::nullopt, this);
    ageGroup_->setObjectName(QStringLiteral("editPlayerAgeGroup"));
    connect(ageGroup_, &KvDropdownField::changed, this, [this](int i) {
        ageGroup_->setValue(i);
        ageGroupValue_ = ageGroups_.value(i);
    });
    column.add(ageGroup_);
    phone_ = new KvPhoneField(QStringLiteral("Contact Number"), phone_input::parseStoredPhone(p.contact_number), this);
    column.add(phone_);

    column.gap(4);
    column.add(editPlayerHeading(QStringLiteral("Sports"), this));
    // The selector reports a change to setSports, which stores it and hands the selection back for
    // display, so selection_ is what a save reads.
    sports_ = new PlayerSportsSelector(container_, {.onChanged = [this](const SportSelection& s) { setSports(s); }, .playerId = p.id}, this);
    column.add(sports_);

    column.gap(4);
    column.add(editPlayerHeading(QStringLiteral("Details"), this));
    editPlayerPair(column, text(QStringLiteral("School"), p.school, QStringLiteral("School name")),
                   text(QStringLiteral("Club"), p.club, QStringLiteral("Club name")));
    column.add(text(QStringLiteral("ID Number"), p.id_number, QStringLiteral("National ID or passport")));

    column.gap(4);
    column.add(editPlayerHeading(QStringLiteral("Physical"), this));
    auto* note = new KvLabel(QStringLiteral("Used for momentum calculations."), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, this);
    note->setReadableOn(KvColor::surface);
    column.add(note);
    // Shown through measureText so that an untouched field matches the stored measure again in
    // collect.
    KvFormField* height = text(QStringLiteral("Height (cm)"), measureText(p.height_cm), QStringLiteral("175"), KeyboardType::number);
    KvFormField* weight = text(QStringLiteral("Weight (kg)"), measureText(p.weight_kg), QStringLiteral("70"), KeyboardType::number);
    height->setFixedWidth(130);
    weight->setFixedWidth(130);
    column.row(14, [&](KvFormBuilder& measures) { measures.add(height, 0, Qt::AlignTop).add(weight, 0, Qt::AlignTop).stretch(); });
}

// Creates no input fields, so ageGroup_, phone_ and sports_ stay null here, and code that uses
// them must check managed_ first. The name line is unconditional; the others are left out when
// their value is missing or empty.
void EditPlayerDialog::buildSelfManaged(KvFormBuilder& column) {
    const PlayerModel& p = input_.player;
    column.add(new SelfManagedBanner(this));
    auto* block = new ReadOnlyBlock(this);
    block->add(QStringLiteral("NAME"), p.displayName());
    if (p.position && !p.position->isEmpty()) block->add(QStringLiteral("POSITION"), p.position->toUpper());
    if (p.age_group && !p.age_group->isEmpty()) block->add(QStringLiteral("AGE GROUP"), *p.age_group);
    if (p.contact_number && !p.contact_number->isEmpty()) block->add(QStringLiteral("CONTACT"), *p.contact_number);
    column.add(block);
}

// Needs input_.membership to be set, which the constructor checks before the call.
void EditPlayerDialog::buildMembership(KvFormBuilder& column) {
    const TeamPlayerModel& m = *input_.membership;
    column.gap(4);
    column.add(editPlayerHeading(QStringLiteral("Team Membership"), this));
    // An empty drop-down takes the place first. It has to exist and sit in the layout before the
    // listener below is registered, because showPositions uses position_ to find where its
    // replacement goes.
    position_ = new KvDropdownField(QStringLiteral("Position"), {}, std::nullopt, QStringLiteral("Select position"), std::nullopt, this);
    position_->setObjectName(QStringLiteral("editPlayerPosition"));
    connect(position_, &KvDropdownField::changed, this, [this](int i) {
        position_->setValue(i);
        positionChoice_ = positionNames_.value(i);
    });
    column.add(position_);
    subs_.push_back(container_.listen(
        sportPositionsStateProvider, [this](const AsyncValue<std::vector<SportPositionModel>>& s) { showPositions(s); }, true));

    KvFormField::Options jersey;
    jersey.initialValue = m.jersey_number.value_or(QString());
    jersey.hint = QStringLiteral("10");
    auto* jerseyField = new KvFormField(QStringLiteral("Jersey Number"), jersey, this);
    // Registered by hand, as the helper in buildManaged is not available here; collect finds the
    // field by this label.
    fields_.emplace_back(QStringLiteral("Jersey Number"), jerseyField);
    // A membership without a role starts as "player". A stored role that is not in roles() leaves
    // the drop-down unselected, but roleKey_ keeps it, so a save sends it back unchanged.
    roleKey_ = m.role.value_or(QStringLiteral("player"));
    QStringList labels;
    std::optional<int> roleAt;
    for (int i = 0; i < int(roles().size()); ++i) {
        labels << roles()[size_t(i)].second;
        if (roles()[size_t(i)].first == roleKey_) roleAt = i;
    }
    role_ = new KvDropdownField(QStringLiteral("Role"), labels, roleAt, std::nullopt, std::nullopt, this);
    role_->setObjectName(QStringLiteral("editPlayerRole"));
    connect(role_, &KvDropdownField::changed, this, [this](int i) {
        role_->setValue(i);
        roleKey_ = roles()[size_t(i)].first;
    });
    editPlayerPair(column, jerseyField, role_);

    KvFormField::Options notes;
    notes.initialValue = m.notes.value_or(QString());
    notes.hint = QStringLiteral("Coach notes (optional)");
    notes.maxLines = 3;
    notes.maxLength = 240;
    notes.keyboardType = KeyboardType::multiline;
    auto* notesField = new KvFormField(QStringLiteral("Notes"), notes, this);
    fields_.emplace_back(QStringLiteral("Notes"), notesField);
    column.add(notesField);
}

// Runs for each reported state and builds a new drop-down with the names known so far. A state
// without a value, or with an error, gives an empty list.
void EditPlayerDialog::showPositions(const AsyncValue<std::vector<SportPositionModel>>& state) {
    positionNames_.clear();
    if (const std::vector<SportPositionModel>* all = state.valueOrNull(); all && !state.hasError()) {
        // The team's sport comes before the player's preferred one. With neither, the positions of
        // all sports are offered.
        const std::optional<QString> sport = input_.sport ? input_.sport : input_.player.preferred_sport;
        for (const SportPositionModel& p : *all)
            if ((!sport || p.sportName == sport) && p.position) positionNames_ << *p.position;
    }
    auto* replacement = new KvDropdownField(QStringLiteral("Position"), positionNames_, std::nullopt, QStringLiteral("Select position"),
                                            std::nullopt, this);
    replacement->setObjectName(QStringLiteral("editPlayerPosition"));
    // The user's pick outlives a rebuild and goes before the stored position. If the name is not
    // in the new list, nothing is selected, yet collect still sends that name.
    const std::optional<QString> current = positionChoice_ ? positionChoice_ : input_.player.position;
    const qsizetype at = current ? positionNames_.indexOf(*current) : -1;
    if (at >= 0) replacement->setValue(int(at));
    connect(replacement, &KvDropdownField::changed, this, [this, replacement](int i) {
        replacement->setValue(i);
        positionChoice_ = positionNames_.value(i);
    });
    // The old field's index is read while it is still in the layout, so the new one lands in the
    // same spot below the heading.
    if (QLayout* l = position_->parentWidget()->layout()) {
        if (auto* box = qobject_cast<QBoxLayout*>(l)) {
            const int index = box->indexOf(position_);
            if (index >= 0) box->insertWidget(index, replacement);
        }
    }
    // deleteLater leaves the old field alive until the event loop gets to it; hiding it keeps the
    // two from showing together.
    position_->deleteLater();
    position_->hide();
    position_ = replacement;
}

// Gives null for a label the form did not build, such as "School" on a self-managed player.
// Callers go through trimmedText, test the result, or run for managed players, where the field
// exists.
KvFormField* EditPlayerDialog::field(const QString& label) const {
    for (const auto& [name, f] : fields_)
        if (name == label) return f;
    return nullptr;
}

// Creates the frame on the first call and returns the same one afterwards, so the signals are
// connected once.
KvDialog* EditPlayerDialog::frame() {
    if (frame_) return frame_;
    frame_ = makeFormDialogFrame(this, {.title = QStringLiteral("Edit Player"), .primary = QStringLiteral("SAVE"),
                                        .objectName = QStringLiteral("editPlayerDialog"), .scrollName = QStringLiteral("editPlayerScroll"),
                                        .width = 580, .maxHeight = 600});
    connect(frame_, &KvDialog::primaryPressed, this, [this] { requestSave(); });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] {
        if (!saving_) closeRouteOf(frame_);
    });
    // The dialog watches its own frame to handle Escape and to set the focus when it is shown.
    frame_->installEventFilter(this);
    // The self-managed form has no such field, and the focus is then left alone.
    if (KvFormField* first = field(QStringLiteral("First Name"))) first->editor()->setFocus(Qt::OtherFocusReason);
    return frame_;
}

bool EditPlayerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape is consumed even during a save, so the key cannot close the frame by another way
        // while the request runs.
        if (!saving_) closeRouteOf(frame_);
        return true;
    }
    if (watched == frame_ && event->type() == QEvent::Show)
        if (KvFormField* first = field(QStringLiteral("First Name"))) first->editor()->setFocus(Qt::OtherFocusReason);
    return KvWidget::eventFilter(watched, event);
}

// Marking the selection as touched keeps a late load in the constructor's listener from replacing
// it. The error is dropped once a sport is chosen; an empty selection leaves it standing.
void EditPlayerDialog::setSports(SportSelection sports) {
    sportsTouched_ = true;
    selection_ = std::move(sports);
    sports_->setSelectedSports(selection_);
    if (sportsError_ && !selection_.empty()) {
        sportsError_.reset();
        sports_->setErrorText(std::nullopt);
    }
}

void EditPlayerDialog::setSaving(bool saving) {
    saving_ = saving;
    if (frame_) frame_->setBusy(saving);
}

// Starts the save without waiting for it, since a button signal cannot await a coroutine.
void EditPlayerDialog::requestSave() {
    if (saving_) return;
    spawn(save(), "EditPlayerDialog.save");
}

// The result has three meanings: none when the values are ready, an empty text when the input is
// refused without a snackbar, and any other text as the message for save to show.
std::optional<QString> EditPlayerDialog::collect(Values& out) {
    const PlayerModel& p = input_.player;
    out.position = positionChoice_ ? positionChoice_ : p.position;
    if (managed_) {
        const QString first = trimmedText(field(QStringLiteral("First Name")));
        const QString last = trimmedText(field(QStringLiteral("Last Name")));
        // Both name errors are set before the return, so two empty names are marked in one go.
        field(QStringLiteral("First Name"))->setErrorText(first.isEmpty() ? std::optional<QString>(QStringLiteral("First name is required")) : std::nullopt);
        field(QStringLiteral("Last Name"))->setErrorText(last.isEmpty() ? std::optional<QString>(QStringLiteral("Last name is required")) : std::nullopt);
        if (first.isEmpty() || last.isEmpty()) return QString();
        if (!phone_->validate()) return QString();
        ManagedPlayerUpdate& u = out.profile;
        u.firstName = first;
        u.lastName = last;
        // Without an age group the column is left out of the update.
        if (ageGroupValue_) u.ageGroup = ageGroupValue_;
        const std::optional<QString> contact = phone_input::phoneForStorage(phone_->number());
        // A number that can be stored is sent. Otherwise textUpdate gets an empty text, which
        // clears a stored number and leaves the column out when there was none.
        u.contactNumber = contact ? ColumnUpdate<QString>(contact) : textUpdate(QString(), p.contact_number);
        u.school = textUpdate(trimmedText(field(QStringLiteral("School"))), p.school);
        u.club = textUpdate(trimmedText(field(QStringLiteral("Club"))), p.club);
        u.idNumber = textUpdate(trimmedText(field(QStringLiteral("ID Number"))), p.id_number);
        // A measure left as shown keeps the stored value; an emptied one clears it.
        auto measure = [](KvFormField* f, const std::optional<double>& stored, const QString& name,
                          ColumnUpdate<double>& into) -> std::optional<QString> {
            const QString t = trimmedText(f);
            // The texts are compared, not the numbers. With 175.0 stored, "175" sends nothing,
            // "176.5" sends 176.5, an empty field clears the column and "tall" returns "Height
            // must be a number: tall".
            if (t == measureText(stored)) return std::nullopt;
            if (t.isEmpty()) {
                into = clearedColumn<double>();
                return std::nullopt;
            }
            bool ok = false;
            const double v = t.toDouble(&ok);
            if (!ok) return name + QStringLiteral(" must be a number: ") + t;
            into = v;
            return std::nullopt;
        };
        if (auto e = measure(field(QStringLiteral("Height (cm)")), p.height_cm, QStringLiteral("Height"), u.heightCm)) return e;
        if (auto e = measure(field(QStringLiteral("Weight (kg)")), p.weight_kg, QStringLiteral("Weight"), u.weightKg)) return e;
        out.sports = selection_;
    }
    // A membership without an id cannot be addressed, so its fields are not sent.
    if (input_.membership && input_.membership->id) {
        TeamPlayerUpdate m;
        m.teamPlayerId = *input_.membership->id;
        const TeamPlayerModel& stored = *input_.membership;
        m.jerseyNumber = textUpdate(trimmedText(field(QStringLiteral("Jersey Number"))), stored.jersey_number);
        m.notes = textUpdate(trimmedText(field(QStringLiteral("Notes"))), stored.notes);
        m.role = roleKey_;
        out.membership = m;
    }
    return std::nullopt;
}

QCoro::Task<void> EditPlayerDialog::save() {
    // The dialog can be destroyed while the save waits for the backend. This pointer then turns
    // null and tells the code after the wait not to touch any member.
    QPointer<EditPlayerDialog> self(this);
    // Checked here as well as in requestSave, because save is public and can be called directly.
    if (saving_) co_return;
    // This comes before collect, so with no sport chosen the name and phone errors wait for the
    // next try. A self-managed player has no selector and skips the check.
    if (managed_ && selection_.empty()) {
        sportsError_ = QStringLiteral("Select at least one sport");
        sports_->setErrorText(sportsError_);
        co_return;
    }
    Values values;
    if (std::optional<QString> problem = collect(values)) {
        if (!problem->isEmpty()) StandardSnackbarVariants::error(this, QStringLiteral("Failed to update player: ") + *problem);
        co_return;
    }
    // Set before the first wait, so a second press during the request finds it already on.
    setSaving(true);
    // The window is taken while the frame is still open, since the success message appears after
    // the dialog has closed.
    QPointer<QWidget> host = frame_ ? frame_->window() : QWidget::window();
    std::exception_ptr failure;
    bool sportsSaved = true;
    try {
        sportsSaved = co_await saveChanges(std::move(values));
    } catch (...) {
        // The exception is stored and not reported here, because whether the dialog still exists
        // has to be checked first.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The busy state ends before the outcome is looked at, so after a failure the user can correct
    // the input and save again.
    setSaving(false);
    if (failure) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to update player: ") + friendlyMessage(failure));
        co_return;
    }
    // Passes true to whoever awaits show(). From here on the code uses just the locals host and
    // sportsSaved, as closing may take the dialog with it.
    closeRouteOf(frame_, true);
    if (!host) co_return;
    if (sportsSaved) StandardSnackbarVariants::success(host, QStringLiteral("Player updated successfully"));
    else StandardSnackbarVariants::warning(host, QStringLiteral("Player updated, but sports could not be saved. Please retry."));
}

// Whatever is needed after a wait is copied into locals first, and values arrives by value, so the
// remaining steps run on even if the dialog is gone by then. Returns false when the player was
// saved but the sports were not; other failures are thrown.
QCoro::Task<bool> EditPlayerDialog::saveChanges(Values values) {
    ProviderContainer* c = &container_;
    const PlayerModel player = input_.player;
    const std::optional<QString> teamId = input_.teamId;
    const bool managed = managed_;
    bool sportsSaved = true;
    // A coach-managed player is written on every save. For a self-managed one the position is the
    // sole change possible here, so the call is skipped when it equals the stored one.
    if (player.id && (managed || values.position != player.position)) {
        QCoro::Task<UpdateManagedPlayerResult> update =
            c->notifier(updateManagedPlayerProvider)
                .updatePlayer(*player.id, values.position, managed ? values.profile : ManagedPlayerUpdate{}, managed ? values.sports : SportSelection{});
        const UpdateManagedPlayerResult r = co_await std::move(update);
        // The provider reports failure through its result and keeps the error in its state.
        // Throwing it brings it to the catch in save and stops before the membership is written.
        if (!r.success) rethrowFailure(c->read(updateManagedPlayerProvider).error());
        sportsSaved = r.sportsSaved;
    }
    if (values.membership) {
        QCoro::Task<bool> update = c->notifier(updateTeamPlayerProvider).updatePlayer(*values.membership, teamId.value_or(QString()));
        if (!co_await std::move(update)) rethrowFailure(c->read(updateTeamPlayerProvider).error());
    }
    // Reached once the writes above have succeeded, or succeeded without the sports, so that the
    // team is read afresh with the new values.
    if (teamId) c->invalidate(teamProvider(*teamId));
    co_return sportsSaved;
}

} // namespace kv
