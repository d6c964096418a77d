/*
 * Shows the form with which a coach creates a player, picks the sports and assigns teams. Apart
 * from the sports, what is entered is kept in the form provider: syncForm() copies the fields into
 * it, the team tiles write their assignments to it, and showCreateState() brings its state back to
 * the tiles, the error box and the button. The team list comes from a provider of its own, and
 * showTeams() builds the tiles anew from it. createPlayer() checks the input, sends it and, on
 * success, resets the providers and closes the route with the new player's id, which is the result
 * of show().
 */
#include "app/pages/players/forms/add_player_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_phone_field.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/players/forms/player_field_set.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/utils/phone_input.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kv {

namespace {

// The height of a tile's head, the part that is visible whether or not the team is selected. The
// layout, the painting and the hit test all use it, so they move together.
constexpr int kTopLine = 52;

KvLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700, .letterSpacing = 1.0}), KvColor::ink, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

KvLabel* sectionNote(const QString& text, QWidget* parent) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// The dialog's error box.
class ErrorBox : public KvWidget {
public:
    explicit ErrorBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Half a pixel inwards, so that a 1 px line falls on whole pixels and is not cut off at
        // the widget's edge.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.surface, t.red);
        // The icon ends at x = 32. The label in this box is laid out with a left margin of 40,
        // which leaves 8 px between them.
        paintKvIcon(p, QRectF(10, 10, 22, 22), KvIcon::material(MaterialIcons::errorOutline), 20, t.readable(t.red, t.surface));
    }
};

// Gives show() a finished task without a result for the case where there is no parent to show
// over.
QCoro::Task<std::optional<QString>> noDialog() { co_return std::nullopt; }

} // namespace

// ---- team tile ------------------------------------------------------------------------------

namespace add_player {

// These are the values the form works with, and their order is the order of the dropdown. "player"
// stands first because index 0 is also the fallback for an unknown role.
const QStringList& TeamCheckboxTile::roles() {
    static const QStringList r = {QStringLiteral("player"), QStringLiteral("starter"), QStringLiteral("reserve"), QStringLiteral("captain")};
    return r;
}

TeamCheckboxTile::TeamCheckboxTile(TeamModel team, QWidget* parent) : KvTapWidget(parent), team_(std::move(team)) {
    setObjectName(QStringLiteral("teamTile"));
    setFocusPolicy(Qt::StrongFocus);
    setClickable(false);
    // A click is just passed on. The tile does not select itself; that happens in setAssignment()
    // once the form has changed.
    connect(this, &KvButtonBase::clicked, this, &TeamCheckboxTile::toggled);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(team_.name.value_or(QStringLiteral("Team")));
    auto* v = new QVBoxLayout(this);
    // The top margin keeps the head free for paintBody(), which draws the name and the sport
    // there, while the child widgets start below it.
    v->setContentsMargins(14, kTopLine, 14, 12);
    details_ = new QWidget(this);
    auto* h = new QHBoxLayout(details_);
    h->setContentsMargins(0, 10, 0, 0);
    h->setSpacing(14);
    KvFormField::Options o;
    o.hint = QStringLiteral("00");
    o.maxLength = 3;
    o.keyboardType = KeyboardType::number;
    jersey_ = new KvFormField(QStringLiteral("Jersey #"), o, details_);
    if (auto* line = qobject_cast<QLineEdit*>(jersey_->editor()))
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), line));
    connect(jersey_, &KvFormField::changed, this, [this](const QString& t) {
        // The text is noted before the signal goes out. When the form answers with the same
        // number, setAssignment() finds no difference and leaves the field alone. An emptied field
        // means no number.
        shownJersey_ = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
        emit jerseyChanged(shownJersey_);
    });
    QStringList labels;
    // "captain" becomes "Captain". The labels keep the order of roles(), so an index in the
    // dropdown is also an index into the roles.
    for (const QString& r : roles()) labels << r.left(1).toUpper() + r.mid(1);
    role_ = new KvDropdownField(QStringLiteral("Role"), labels, 0, std::nullopt, std::nullopt, details_);
    connect(role_, &KvDropdownField::changed, this, [this](int i) {
        role_->setValue(i);
        // value() gives an empty string for an index outside the list instead of failing.
        emit roleChanged(roles().value(i));
    });
    h->addWidget(jersey_, 1, Qt::AlignTop);
    h->addWidget(role_, 2, Qt::AlignTop);
    v->addWidget(details_);
    details_->hide();
    setMinimumHeight(kTopLine);
}

// Brings the tile in line with the form: an assignment selects it and opens the details, none
// closes them.
void TeamCheckboxTile::setAssignment(const std::optional<TeamAssignment>& assignment) {
    selected_ = assignment.has_value();
    details_->setVisible(selected_);
    // Without the details the bottom margin goes too, so an unselected tile is as high as its
    // head, 52 px.
    layout()->setContentsMargins(14, kTopLine, 14, selected_ ? 12 : 0);
    if (assignment) {
        // The text is set only when it differs from what the field shows, so the answer to the
        // user's own typing does not reset the field and move the cursor. A team that is removed
        // and added again without a number is caught here too, as the old number is still noted.
        if (assignment->jerseyNumber != shownJersey_) {
            shownJersey_ = assignment->jerseyNumber;
            jersey_->controller()->setText(shownJersey_.value_or(QString()));
        }
        const qsizetype at = roles().indexOf(assignment->role);
        // A role that is not in the list shows as the first one, "player".
        role_->setValue(at >= 0 ? int(at) : 0);
    }
    update();
}

void TeamCheckboxTile::paintBody(QPainter& p, const KvTokens& t) {
    const QColor fill = hover_ ? t.raised : t.surface;
    KvPaint::box(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, fill, selected_ ? t.accent : t.line, selected_ ? 2 : 1);
    // Centred in the head: (52 - 20) / 2 puts the box at 16 from the top.
    const QRectF box(14, (kTopLine - 20) / 2.0, 20, 20);
    // The 20 px box grows by 2 on each side to hold the 24 px icon.
    paintKvIcon(p, box.adjusted(-2, -2, 2, 2), KvIcon::material(selected_ ? MaterialIcons::checkBox : MaterialIcons::checkBoxOutlineBlank), 24,
                selected_ ? t.readable(t.accent, fill, 3.0) : t.readable(t.inkMuted, fill, 3.0));
    const QString name = team_.name && !team_.name->isEmpty() ? *team_.name : QStringLiteral("Team");
    const bool sport = team_.sport && !team_.sport->isEmpty();
    p.setPen(selected_ ? t.readable(t.accent, fill) : t.readable(t.ink, fill));
    const TextStyle nameStyle = KvTheme::sansStyle({.fontSize = 14, .fontWeight = selected_ ? 600 : 500});
    // With a sport the name takes the band from 8 to 28 and the sport the one from 28 to 44.
    // Without one the name is centred in the whole head. The 60 taken off the width is the 46 on
    // the left plus 14 on the right.
    KvText::draw(p, QRectF(46, sport ? 8 : 0, width() - 60, sport ? 20 : kTopLine), nameStyle, name,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    if (sport) {
        p.setPen(t.readable(t.inkMuted, fill));
        KvText::draw(p, QRectF(46, 28, width() - 60, 16), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 0.6}),
                     team_.sport->toUpper(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    }
    if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 8, t.accent);
}

// Limits the click area to the head, so a click beside the jersey or role field does not deselect
// the team.
bool TeamCheckboxTile::hitButton(const QPoint& pos) const { return pos.y() < kTopLine && KvTapWidget::hitButton(pos); }

void TeamCheckboxTile::keyPressEvent(QKeyEvent* e) {
    // An ignored key event goes on to the parent widgets and so reaches the dialog's frame, where
    // Enter creates the player. Other keys keep the behaviour of the base class.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) e->ignore();
    else KvTapWidget::keyPressEvent(e);
}

void TeamCheckboxTile::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void TeamCheckboxTile::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

} // namespace add_player

// ---- dialog ---------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AddPlayerDialog::show(const QWidget* parent, ProviderContainer& container) {
    // There is nothing to show the dialog over, so the caller gets a finished task with no player
    // id.
    if (!parent) return noDialog();
    auto* form = new AddPlayerDialog(container);
    return showRoute<QString>(parent, formDialogRoute(form->frame(), true));
}

AddPlayerDialog::AddPlayerDialog(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("AddPlayerDialog"));
    fields_ = new PlayerFieldSet(container_, this, {.look = PlayerFieldSet::Look::dialog});
    errorBox_ = new ErrorBox(this);
    error_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, errorBox_);
    error_->setObjectName(QStringLiteral("addPlayerError"));
    error_->setReadableOn(KvColor::surface);
    // The left margin of 40 leaves room for the icon that ErrorBox paints itself.
    KvFormBuilder::rowLayout(errorBox_, QMargins(40, 10, 12, 10), 0, {{error_}});
    errorBox_->hide();
    // The order of these calls is the order on screen. showTeams() puts the tab order together
    // separately, so a field moved here has to be moved there as well.
    KvFormBuilder(this, {}, 14)
        .add(sectionTitle(QStringLiteral("PLAYER DETAILS"), this))
        .add(sectionNote(QStringLiteral("Enter the player information"), this))
        .row({{fields_->firstName(), 1, Qt::AlignTop}, {fields_->lastName(), 1, Qt::AlignTop}}, 14)
        .add(fields_->ageGroup())
        .row({{fields_->dateOfBirth(), 1, Qt::AlignTop}, {fields_->phone(), 1, Qt::AlignTop}}, 14)
        .row({{fields_->school(), 1, Qt::AlignTop}, {fields_->club(), 1, Qt::AlignTop}}, 14)
        .add(fields_->idNumber())
        .add(sectionTitle(QStringLiteral("PHYSICAL ATTRIBUTES"), this))
        .row({{fields_->height(), 1, Qt::AlignTop}, {fields_->weight(), 1, Qt::AlignTop}}, 14)
        .gap(6)
        .add(sectionTitle(QStringLiteral("SPORTS *"), this))
        .add(sectionNote(QStringLiteral("Select every sport the player practices. One is the primary."), this))
        .add(fields_->sports())
        .add(fields_->position())
        .gap(6)
        .add(sectionTitle(QStringLiteral("TEAM ASSIGNMENT *"), this))
        .add(sectionNote(QStringLiteral("Select one or more teams to assign this player to"), this))
        .column(8, [this](KvFormBuilder& teams) { teamsColumn_ = teams.column(); })
        .add(errorBox_)
        .stretch();

    connect(fields_, &PlayerFieldSet::edited, this, [this] { syncForm(); });
    // The form and the creation share one handler because the button depends on both: the data
    // must be valid and no creation may be running.
    subs_.push_back(container_.listen(desktopAddPlayerFormProvider, [this](const DesktopAddPlayerFormData&) { showCreateState(); }, true));
    subs_.push_back(container_.listen(desktopCreatePlayerProvider, [this](const auto&) { showCreateState(); }, true));
    subs_.push_back(container_.listen(browseableTeamsProvider, [this](const auto&) { showTeams(); }, true));
}

AddPlayerDialog::~AddPlayerDialog() = default;

KvDialog* AddPlayerDialog::frame() {
    // Built on the first call and reused, so the signals and the event filter are attached once.
    if (frame_) return frame_;
    frame_ = makeFormDialogFrame(this, {.title = QStringLiteral("Add New Player"), .primary = QStringLiteral("CREATE PLAYER"),
                                        .objectName = QStringLiteral("addPlayerDialog"), .scrollName = QStringLiteral("addPlayerScroll"),
                                        .width = 600});
    connect(frame_, &KvDialog::primaryPressed, this, [this] { spawn(createPlayer(), "AddPlayerDialog.create"); });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] {
        // While a creation is running the secondary button does nothing, so the dialog stays up to
        // show the outcome.
        if (!container_.read(desktopCreatePlayerProvider).isLoading()) closeRouteOf(frame_);
    });
    frame_->installEventFilter(this);
    // Earlier calls found no frame and skipped the button and the busy state, so they are brought
    // up to date here.
    showCreateState();
    return frame_;
}

bool AddPlayerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            closeRouteOf(frame_);
            return true;
        }
        // Enter is consumed only if the player can be created now; otherwise the event takes its
        // usual way.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && canCreate()) {
            spawn(createPlayer(), "AddPlayerDialog.create");
            return true;
        }
    }
    // The cursor is put in the first name when the frame is shown, so typing can start without a
    // click.
    if (watched == frame_ && event->type() == QEvent::Show) fields_->firstName()->editor()->setFocus(Qt::OtherFocusReason);
    return KvWidget::eventFilter(watched, event);
}

// Copies the fields into the form provider. The sports are not part of this copy; createPlayer()
// takes them straight from the field set.
void AddPlayerDialog::syncForm() {
    DesktopAddPlayerForm& form = container_.notifier(desktopAddPlayerFormProvider);
    const DesktopAddPlayerFormData& d = container_.read(desktopAddPlayerFormProvider);
    // A setter is called just for a value that differs, so one edit does not write all the other
    // fields again.
    auto setIfChanged = [](auto current, auto value, auto setter) {
        if (current != value) setter(value);
    };
    setIfChanged(d.firstName, fields_->firstName()->text(), [&](const QString& v) { form.setFirstName(v); });
    setIfChanged(d.lastName, fields_->lastName()->text(), [&](const QString& v) { form.setLastName(v); });
    // The form gets the number in its storage form. No usable number becomes an empty string, and
    // the stored side is turned into the same shape for the comparison.
    const QString contact = phone_input::phoneForStorage(fields_->phone()->number()).value_or(QString());
    setIfChanged(d.contactNumber.value_or(QString()), contact, [&](const QString& v) { form.setContactNumber(v); });
    setIfChanged(d.ageGroup, fields_->ageGroupValue().value_or(QString()), [&](const QString& v) { form.setAgeGroup(v); });
    setIfChanged(d.position, fields_->positionValue().value_or(QString()), [&](const QString& v) { form.setPosition(v); });
    // An empty field means no value. Without this step an untouched school would differ from the
    // absent one in the form and be stored as an empty text.
    auto optionalText = [](const KvFormField* f) -> std::optional<QString> {
        if (f->text().isEmpty()) return std::nullopt;
        return f->text();
    };
    setIfChanged(d.school, optionalText(fields_->school()), [&](const std::optional<QString>& v) { form.setSchool(v); });
    setIfChanged(d.club, optionalText(fields_->club()), [&](const std::optional<QString>& v) { form.setClub(v); });
    setIfChanged(d.idNumber, optionalText(fields_->idNumber()), [&](const std::optional<QString>& v) { form.setIdNumber(v); });
    setIfChanged(d.heightCm, player_form::measureValue(fields_->height()->text()), [&](std::optional<double> v) { form.setHeightCm(v); });
    setIfChanged(d.weightKg, player_form::measureValue(fields_->weight()->text()), [&](std::optional<double> v) { form.setWeightKg(v); });
    std::optional<DateTime> dob;
    // The picked day becomes a local date and time, the type the form keeps. No day leaves the
    // value absent, which also clears an earlier one.
    if (const std::optional<QDate> day = fields_->dateOfBirth()->date()) dob = DateTime::local(day->year(), day->month(), day->day());
    setIfChanged(d.dateOfBirth, dob, [&](const std::optional<DateTime>& v) { form.setDateOfBirth(v); });
}

void AddPlayerDialog::showTeams() {
    // deleteLater() keeps a tile alive until control is back in the event loop, so a tile whose
    // signal is still being handled survives the rebuild.
    for (auto* t : tiles_) t->deleteLater();
    tiles_.clear();
    delete teamsLine_;
    // teamsText() looks at this pointer, so it must not keep pointing at the deleted label.
    teamsLine_ = nullptr;
    const AsyncValue<std::vector<TeamModel>> state = container_.read(browseableTeamsProvider);
    QString line;
    // The order counts: the list is looked into only after loading and error are ruled out. A line
    // in place of the tiles ends the method below, so the loop further down has a list that is
    // there and not empty.
    if (state.isLoading()) line = QStringLiteral("Loading teams…");
    else if (state.hasError()) line = QStringLiteral("Error loading teams: ") + friendlyMessage(state.error());
    else if (state.valueOrNull()->empty()) line = QStringLiteral("No teams available. Create a team first.");
    if (!line.isEmpty()) {
        teamsLine_ = KvLabel::wrapping(line, KvTheme::sansStyle({.fontSize = 13}), state.hasError() ? KvColor::red : KvColor::inkMuted, this);
        teamsLine_->setObjectName(QStringLiteral("teamsLine"));
        teamsLine_->setReadableOn(KvColor::surface);
        teamsColumn_->addWidget(teamsLine_);
        return;
    }
    // Fits the tab order to the layout of this dialog. The phone goes in front of the school
    // first, and then the birth date in front of the phone, which gives birth date, phone, school.
    // The sports and the position move to the end, just before the tiles.
    QList<QWidget*> chain = fields_->focusChain();
    chain.removeAll(fields_->phone());
    chain.insert(chain.indexOf(fields_->school()), fields_->phone());
    chain.removeAll(fields_->dateOfBirth());
    chain.insert(chain.indexOf(fields_->phone()), fields_->dateOfBirth());
    chain.removeAll(fields_->sports());
    chain.removeAll(fields_->position());
    chain << fields_->sports() << fields_->position();
    for (const TeamModel& team : *state.valueOrNull()) {
        // Assignments are kept by team id, so a team without one could not be assigned.
        if (!team.id) continue;
        auto* tile = new add_player::TeamCheckboxTile(team, this);
        const QString id = *team.id;
        connect(tile, &add_player::TeamCheckboxTile::toggled, this, [this, tile, id] {
            DesktopAddPlayerForm& form = container_.notifier(desktopAddPlayerFormProvider);
            // The tile still shows the state before the click, so a selected one asks for removal
            // and an unselected one for an assignment.
            if (tile->isSelected()) form.removeTeamAssignment(id);
            else form.addTeamAssignment(tile->team());
        });
        connect(tile, &add_player::TeamCheckboxTile::jerseyChanged, this,
                [this, id](const std::optional<QString>& j) { container_.notifier(desktopAddPlayerFormProvider).updateJerseyNumber(id, j); });
        connect(tile, &add_player::TeamCheckboxTile::roleChanged, this,
                [this, id](const QString& r) { container_.notifier(desktopAddPlayerFormProvider).updateRole(id, r); });
        teamsColumn_->addWidget(tile);
        tiles_ << tile;
        // Each tile is followed by its own two fields, so Tab goes through one team before it
        // moves to the next.
        chain << tile << tile->jerseyField() << tile->roleField();
    }
    chainTabOrder(chain);
    // New tiles start unselected. This call gives them the assignments held by the form, so a
    // selection outlasts a reload of the teams.
    showCreateState();
}

void AddPlayerDialog::showCreateState() {
    const DesktopAddPlayerFormData& d = container_.read(desktopAddPlayerFormProvider);
    for (auto* tile : tiles_) {
        // Stays empty when the form has no assignment for this team, and setAssignment() then
        // deselects the tile.
        std::optional<TeamAssignment> a;
        for (const TeamAssignment& x : d.teamAssignments)
            if (tile->team().id == x.teamId) a = x;
        tile->setAssignment(a);
    }
    const AsyncValue<std::optional<QString>> create = container_.read(desktopCreatePlayerProvider);
    const bool failed = create.hasError();
    // A state without an error clears the text and hides the box, so an old message goes away when
    // a new attempt starts.
    error_->setText(failed ? userErrorText(create.error()) : QString());
    errorBox_->setVisible(failed);
    // The providers can report before frame() was called, when there is no button yet.
    if (frame_) {
        if (frame_->isBusy() != create.isLoading()) frame_->setBusy(create.isLoading());
        KvButton* b = frame_->primaryButton();
        if (b && b->isActive() != (d.isValid() && !create.isLoading())) b->setActive(d.isValid());
    }
}

// The rule shared by the Enter key and createPlayer(): the form is valid and no creation is
// running.
bool AddPlayerDialog::canCreate() const {
    return !container_.read(desktopCreatePlayerProvider).isLoading() && container_.read(desktopAddPlayerFormProvider).isValid();
}

// isVisible() is false as long as a parent is not on screen. The second test asks whether the box
// itself was hidden, so the text can be read before the dialog is shown too.
QString AddPlayerDialog::errorText() const { return errorBox_->isVisible() || !errorBox_->isHidden() ? error_->text() : QString(); }

QString AddPlayerDialog::teamsText() const { return teamsLine_ ? teamsLine_->text() : QString(); }

QCoro::Task<void> AddPlayerDialog::createPlayer() {
    // Taken before the wait, because afterwards it is the one way to tell whether the dialog still
    // exists.
    QPointer<AddPlayerDialog> self(this);
    // Both the button and the Enter key end up here, so a second press during a running creation
    // returns at this point.
    if (!canCreate()) co_return;
    // The form data holds what syncForm() copies and the teams, but not the sports, so an empty
    // selection has to be caught here.
    if (fields_->selection().empty()) {
        fields_->setSportsError(QStringLiteral("Select at least one sport"));
        co_return;
    }
    if (!fields_->phone()->validate()) co_return;
    syncForm();
    // The container pointer and the data are held by the coroutine itself, so neither has to be
    // fetched through the dialog after the wait.
    ProviderContainer* c = &container_;
    const DesktopAddPlayerFormData data = c->read(desktopAddPlayerFormProvider);
    QCoro::Task<DesktopCreatePlayerResult> create = c->notifier(desktopCreatePlayerProvider).createPlayerWithTeams(data, fields_->selection());
    const DesktopCreatePlayerResult result = co_await std::move(create);
    // During the wait the dialog may have been destroyed or its route closed. In both cases there
    // is nothing left to close and no message is shown.
    if (!self || !frame_ || (OverlayRoute::of(frame_) && OverlayRoute::of(frame_)->isClosed())) co_return;
    // Without an id the dialog stays open with its input. An error in the create provider is shown
    // by showCreateState(), which listens to it.
    if (!result.playerId) co_return;
    // The window is fetched before the route closes, because the message has to appear on it after
    // the dialog is gone.
    QPointer<QWidget> host = frame_->window();
    // The input lives in the container and not in the dialog, so it is cleared by hand, along with
    // the outcome of the creation.
    c->notifier(desktopAddPlayerFormProvider).reset();
    c->notifier(desktopCreatePlayerProvider).reset();
    fields_->setSports({});
    closeRouteOf(frame_, *result.playerId);
    if (host) StandardSnackbar::show(host, QStringLiteral("Player created successfully"), SnackbarType::success, std::chrono::seconds(2));
}

} // namespace kv
