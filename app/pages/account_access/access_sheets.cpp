/*
 * Builds two forms, one that invites a person to an account and one that edits a listed member's
 * access, and turns backend failures into readable sentences. Each form discards and recreates its
 * controls from current state whenever something changes, so handlers update state or send a
 * request and never patch a widget. The invite form collects choices in its own fields until
 * submit, while the member form sends each choice at once and redraws from the reloaded account.
 * Requests run as coroutines: a flag raised before the first wait disables the controls, and a
 * QPointer is checked after it because the form may have closed meanwhile.
 */
#include "app/pages/account_access/access_sheets.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/account.h"
#include "app/pages/account_access/access_controls.h"
#include "app/providers/account/account_access_provider.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/json.h"
#include "platform/base/task_guard.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kv {

namespace {

KvLabel* sheetsNote(const QString& text, KvColor color, QWidget* parent, double size = 10, double height = 1.5) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = size, .height = height}), color, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

void sheetsGap(QVBoxLayout* v, int px) { v->addSpacing(px); }

// The list of teams that can be granted, or what stands in its place; note gets that text.
QWidget* sheetsTeamList(const AsyncValue<std::vector<TeamModel>>& teams, bool showEmptyNote,
                        const std::function<std::optional<GrantedScope>(const QString&)>& scopeOf, bool enabled,
                        const std::function<void(TeamScopeRow*, const QString&)>& wire, QString* note, QWidget* parent) {
    // scopeOf and wire are called only inside the loop below and are not stored, so callers can
    // pass lambdas that live on their own stack. note must point to a string; it is cleared first,
    // so it stays empty whenever rows are shown.
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    note->clear();
    // A reload that still holds earlier teams skips the spinner, so the rows stay visible while
    // fresh data arrives.
    if (teams.isLoading() && !teams.hasValue()) {
        auto* spinner = new KvSpinner(20, 2, box);
        v->addSpacing(16);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addSpacing(16);
        *note = QStringLiteral("loading");
        return box;
    }
    // Tested before the value is used, so a failure replaces the list even if older teams are
    // still held.
    if (teams.hasError()) {
        *note = teamLoadFailureText(teams.errorText());
        v->addWidget(sheetsNote(*note, KvColor::red, box, 10, 1.4));
        return box;
    }
    // The dereference depends on the two returns above: what gets here is neither a first load nor
    // a failure.
    const std::vector<TeamModel>& list = *teams.valueOrNull();
    if (list.empty() && showEmptyNote) {
        *note = QStringLiteral("There are no teams to grant yet.");
        v->addWidget(sheetsNote(*note, KvColor::inkSubtle, box));
        return box;
    }
    for (const TeamModel& team : list) {
        // A grant is keyed by team id, so a team without one gets no row.
        if (!team.id) continue;
        auto* row = new TeamScopeRow(team.name.value_or(QStringLiteral("Team")), scopeOf(*team.id), enabled, box);
        wire(row, *team.id);
        v->addWidget(row);
    }
    return box;
}

// Mirrors the spinner and failure branches of sheetsTeamList; keep the two in step, or the send
// button could be active with no rows to choose from. A loaded but empty list counts as available
// here, and runSubmit then asks for a team.
bool sheetsTeamsUnavailable(const AsyncValue<std::vector<TeamModel>>& teams) {
    return (teams.isLoading() && !teams.hasValue()) || teams.hasError();
}

// Empties w for refilling. The children are hidden at once because deleteLater only takes effect
// when control returns to the event loop, and until then they would show beneath the new ones.
// Direct children are enough, since each takes its own descendants with it.
void sheetsClearLayout(QWidget* w) {
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // A widget holds one layout at a time, so the old one has to go now for the caller's new
    // QVBoxLayout to be installed. Deleting a layout leaves its widgets alone, and a null layout
    // is harmless here.
    delete w->layout();
}

QString sheetsExceptionText(const std::exception& e) { return userErrorText(e); }

// A change's task without its result data.
QCoro::Task<void> sheetsDiscard(QCoro::Task<Json> task) { co_await std::move(task); }

} // namespace

// Matches fragments of the backend's text, case-sensitively, and the first match wins. The index
// name comes before the general uniqueness test because a message such as "Uniqueness violation
// ... idx_account_member_pending_invite" fits both and deserves the more exact sentence.
QString inviteFailureText(const QString& t) {
    if (t.contains(QLatin1String("idx_account_member_pending_invite")))
        return QStringLiteral("That address already has an invitation waiting on this account.");
    // Both parts are required: "send_account_invitation does not exist" matches through "not
    // exist", while another failure that names the same action falls through to the later cases.
    if (t.contains(QLatin1String("send_account_invitation")) &&
        (t.contains(QLatin1String("not found")) || t.contains(QLatin1String("not exist"))))
        return QStringLiteral("The invitation row was created, but email sending is not available on this environment yet. "
                              "Open the person in the list and use Resend invitation once sending is deployed.");
    // Two spellings are needed because the match is case-sensitive: "Uniqueness" with a capital
    // does not contain "unique".
    if (t.contains(QLatin1String("Uniqueness violation")) || t.contains(QLatin1String("unique")))
        return QStringLiteral("That person is already on this account.");
    return QStringLiteral("Could not send the invitation. ") + t;
}

// Access problems are tested before connection problems, so a text containing both reads as a
// missing permission. "not found in type" is reported as a permission problem too. Unrecognised
// text is appended as it came, so no detail is lost.
QString memberChangeFailureText(const QString& t) {
    if (t.contains(QLatin1String("permission")) || t.contains(QLatin1String("not found in type")))
        return QStringLiteral("You do not have permission to change this. Ask the account owner.");
    if (t.contains(QLatin1String("Failed host lookup")) || t.contains(QLatin1String("SocketException")) ||
        t.contains(QLatin1String("timed out")))
        return QStringLiteral("Could not reach the server. Check your connection and try again.");
    return QStringLiteral("Could not save that change. ") + t;
}

// Gives sheetsTeamList its failure line, which InviteSheet also exposes through teamListNote().
QString teamLoadFailureText(const QString& t) {
    if (t.contains(QLatin1String("x-hasura-account-ids")) || t.contains(QLatin1String("missing session variable")))
        return QStringLiteral("Could not load teams: this session is missing account access. Sign out and sign back in, then try again.");
    return QStringLiteral("Could not load teams: ") + t;
}

// ---- invite sheet -----------------------------------------------------------------------

InviteSheet::InviteSheet(ProviderContainer& container, const Account& account, QWidget* parent)
    : QWidget(parent), container_(container), account_(std::make_unique<Account>(account)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(sheetsNote(QStringLiteral("They do not need an account yet — the invitation waits for them to sign up."),
                            KvColor::inkSubtle, this));
    sheetsGap(v, 18);
    email_ = new KvFormField(QStringLiteral("Email address"), {.keyboardType = KeyboardType::emailAddress}, this);
    v->addWidget(email_);
    // Enter in the address field follows the same path as the send button, including the blocked
    // check. An editor that is not a QLineEdit simply gets no such shortcut.
    if (auto* line = qobject_cast<QLineEdit*>(email_->editor())) {
        connect(line, &QLineEdit::returnPressed, this, [this] {
            if (!isBlocked()) submit();
        });
    }
    // Only what lies under dynamic_ is recreated by rebuild(). The email field stays outside it,
    // so typed text and keyboard focus survive every change of the other controls.
    dynamic_ = new QWidget(this);
    v->addWidget(dynamic_);
    teamsWatch_ = container_.listen(scopableTeamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) { rebuild(); });
    // The callback does nothing because no control shows the user; runSubmit reads the value when
    // sending, to fill in who invited.
    userWatch_ = container_.listen(userStateProvider, [](const std::optional<UserModel>&) {});
    rebuild();
}

// Defined here, where Account is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
InviteSheet::~InviteSheet() = default;

// A widget can be shown more than once, so focused_ limits the focus change to the first desktop
// showing. Later showings leave the focus where the user put it.
void InviteSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!focused_ && ResponsiveHelper::isDesktop(this)) {
        focused_ = true;
        // Once the sheet's route is in place.
        QMetaObject::invokeMethod(this, [this] { email_->editor()->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
}

// Team data matters only when specific teams are being chosen. With allTeams_ true and a failed
// team load this returns false, so an invitation for the whole account can still be sent.
bool InviteSheet::isBlocked() const {
    return sending_ || (!allTeams_ && sheetsTeamsUnavailable(container_.read(scopableTeamsProvider)));
}

QList<TeamScopeRow*> InviteSheet::teamRows() const { return dynamic_->findChildren<TeamScopeRow*>(); }

// Recreates everything below the email field from the member variables. reach_ and level_ are
// nulled first so their getters don't return discarded widgets; level_ stays null while specific
// teams are being chosen.
void InviteSheet::rebuild() {
    sheetsClearLayout(dynamic_);
    reach_ = nullptr;
    level_ = nullptr;
    auto* v = new QVBoxLayout(dynamic_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    sheetsGap(v, 20);
    v->addWidget(accessCaption(QStringLiteral("WHAT THEY CAN ACCESS"), dynamic_));
    sheetsGap(v, 8);
    reach_ = new ReachChoice(allTeams_, !sending_, dynamic_);
    connect(reach_, &ReachChoice::changed, this, [this](bool all) {
        allTeams_ = all;
        // Queued so that the card's signal has finished before rebuild() discards the card that
        // sent it. The other handlers in this method do the same.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    v->addWidget(reach_);
    sheetsGap(v, 20);
    // chosen_ is left untouched in this branch, so going back to specific teams brings the earlier
    // picks back.
    if (allTeams_) {
        v->addWidget(accessCaption(QStringLiteral("ACCESS LEVEL"), dynamic_));
        sheetsGap(v, 8);
        level_ = new LevelChoice(level_value_, !sending_, true, dynamic_);
        connect(level_, &LevelChoice::changed, this, [this](const QString& level) {
            level_value_ = level;
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        v->addWidget(level_);
        teamNote_.clear();
    } else {
        v->addWidget(accessCaption(QStringLiteral("CHOOSE TEAMS"), dynamic_));
        sheetsGap(v, 8);
        // No scope exists before the invitation is sent, so the team id takes the place of the
        // scope id. With chosen_ holding ("t1", "write"), asking for "t1" gives ("t1", "write")
        // and asking for "t2" gives nothing, which makes that row ungranted.
        auto scopeOf = [this](const QString& teamId) -> std::optional<GrantedScope> {
            for (const auto& [id, level] : chosen_)
                if (id == teamId) return GrantedScope(teamId, level);
            return std::nullopt;
        };
        // These handlers edit chosen_ by the captured teamId and ignore the scope id the row
        // passes back. A new grant starts at "read" and goes to the end, which keeps the order of
        // choosing.
        auto wire = [this](TeamScopeRow* row, const QString& teamId) {
            connect(row, &TeamScopeRow::grant, this, [this, teamId] {
                chosen_.emplace_back(teamId, QStringLiteral("read"));
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            connect(row, &TeamScopeRow::revoke, this, [this, teamId](const QString&) {
                std::erase_if(chosen_, [&](const auto& e) { return e.first == teamId; });
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            connect(row, &TeamScopeRow::levelChosen, this, [this, teamId](const QString&, const QString& level) {
                for (auto& e : chosen_)
                    if (e.first == teamId) e.second = level;
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
        };
        v->addWidget(sheetsTeamList(container_.read(scopableTeamsProvider), true, scopeOf, !sending_, wire, &teamNote_, dynamic_));
    }
    sheetsGap(v, 20);
    // The kv:: prefix is required: inside the class the plain name finds the getter
    // managePeopleChoice() and hides the free function that builds the card.
    manage_ = kv::managePeopleChoice(canManagePeople_, !sending_, [this](bool on) {
        canManagePeople_ = on;
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }, dynamic_);
    v->addWidget(manage_);
    // error_ persists across rebuilds, so a message stays on screen until a submit passes both
    // input checks or puts another in its place.
    if (error_) {
        sheetsGap(v, 14);
        v->addWidget(accessErrorText(*error_, dynamic_));
    }
    sheetsGap(v, 22);
    send_ = accessButton(sending_ ? QStringLiteral("Sending…") : QStringLiteral("Send invitation"), AccessButtonKind::filled,
                             KvColor::accent, {}, 46, KvColor::surface, dynamic_);
    send_->setActive(!isBlocked());
    connect(send_, &KvButtonBase::tapped, this, [this] { submit(); });
    v->addWidget(send_);
    updateGeometry();
}

// Checks again even though the button is inactive when blocked, because this method is public and
// can be called without the button.
void InviteSheet::submit() {
    if (isBlocked()) return;
    spawn(runSubmit(), "InviteSheet.submit");
}

// Checks the input, locks the form, sends the invitation and then either shows the failure or
// closes the sheet. Both input checks return before sending_ is set, so a rejected form stays
// editable.
QCoro::Task<void> InviteSheet::runSubmit() {
    const QString email = email_->text();
    if (email.trimmed().isEmpty()) {
        error_ = QStringLiteral("An email address is needed to send the invitation.");
        rebuild();
        co_return;
    }
    if (!allTeams_ && chosen_.empty()) {
        error_ = QStringLiteral("Pick at least one team, or choose All teams.");
        rebuild();
        co_return;
    }
    // Set before the first co_await, so a second tap or Enter during the request is stopped by
    // isBlocked(). The rebuild that follows disables the controls and changes the button's label.
    sending_ = true;
    error_.reset();
    rebuild();
    QPointer<InviteSheet> self(this);
    const std::optional<UserModel> user = container_.read(userStateProvider);
    AccountAccess& access = container_.notifier(accountAccessProvider);
    const QString role = canManagePeople_ ? QStringLiteral("admin") : QStringLiteral("member");
    // Reach is expressed by which of two values is filled. All teams at "write" sends level
    // "write" and an empty team list; specific teams send no level and a list such as ("t1",
    // "read").
    const std::optional<QString> level = allTeams_ ? std::optional<QString>(level_value_) : std::nullopt;
    const std::optional<QString> invitedBy = user ? user->id : std::nullopt;
    // A copy of chosen_, which is then moved into the call, so the picks are still there to retry
    // after a failure.
    TeamLevels teams = allTeams_ ? TeamLevels{} : chosen_;
    std::optional<QString> failure;
    try {
        co_await access.invite(account_->id, email, role, level, invitedBy, std::move(teams));
    } catch (const std::exception& e) {
        failure = sheetsExceptionText(e);
    }
    // The sheet may have been destroyed during the request; from here on members are used, so this
    // check has to come first.
    if (!self) co_return;
    sending_ = false;
    if (failure) {
        error_ = inviteFailureText(*failure);
        rebuild();
        co_return;
    }
    rebuild();
    // The signal goes out while the sheet is still open, and closing comes last because nothing
    // may rely on the sheet after it.
    emit invited();
    closeRouteOf(this, true);
}

// ---- member access sheet ----------------------------------------------------------------

MemberAccessSheet::MemberAccessSheet(ProviderContainer& container, const AccountMember& member, QWidget* parent)
    : QWidget(parent), container_(container), opened_(std::make_unique<AccountMember>(member)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Any reload of the account, whatever caused it, redraws the controls from the new data.
    accountWatch_ = container_.listen(myAccountProvider, [this](const AsyncValue<std::optional<Account>>&) { rebuild(); });
    teamsWatch_ = container_.listen(scopableTeamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) { rebuild(); });
    rebuild();
}

MemberAccessSheet::~MemberAccessSheet() = default;

// Looks the member up afresh by the id the sheet was opened with. If the account has no value or
// no longer lists that id, the copy taken at opening is returned, so rebuild() has a member to
// draw in every case.
AccountMember MemberAccessSheet::member() const {
    const auto& state = container_.read(myAccountProvider);
    if (const auto* account = state.valueOrNull(); account && *account)
        for (const auto& m : (*account)->members)
            if (m.id == opened_->id) return m;
    return *opened_;
}

QList<TeamScopeRow*> MemberAccessSheet::teamRows() const { return content_ ? content_->findChildren<TeamScopeRow*>() : QList<TeamScopeRow*>{}; }

// Draws the controls from member(), not from what was last pressed. A change that fails therefore
// needs no undo: the next rebuild shows the stored access again, with the error line below it.
void MemberAccessSheet::rebuild() {
    QVBoxLayout* v = accessFreshContent(content_, column_, this);
    const AccountMember m = member();
    const QString subtitle = m.subtitle();
    if (!subtitle.isEmpty()) {
        auto* l = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 10, .height = 1.5}), KvColor::inkSubtle, content_);
        l->setEllipsis(true);
        l->setReadableOn(KvColor::surface);
        v->addWidget(l);
        sheetsGap(v, 18);
    }
    v->addWidget(accessCaption(QStringLiteral("WHAT THEY CAN ACCESS"), content_));
    sheetsGap(v, 8);
    const QString id = m.id;
    reach_ = new ReachChoice(m.reachesWholeAccount(), !busy_, content_);
    // Switching to all teams starts at "read"; switching to specific teams passes no level at all.
    // The id is captured by value because m is gone by the time the handler runs.
    connect(reach_, &ReachChoice::changed, this, [this, id](bool all) {
        const std::optional<QString> level = all ? std::optional<QString>(QStringLiteral("read")) : std::nullopt;
        change([id, level](AccountAccess& a) { return sheetsDiscard(a.setAllTeamsLevel(id, level)); });
    });
    v->addWidget(reach_);
    sheetsGap(v, 20);
    level_ = nullptr;
    if (m.reachesWholeAccount()) {
        v->addWidget(accessCaption(QStringLiteral("ACCESS LEVEL"), content_));
        sheetsGap(v, 8);
        level_ = new LevelChoice(m.allTeamsLevel.value_or(QStringLiteral("read")), !busy_, true, content_);
        connect(level_, &LevelChoice::changed, this, [this, id](const QString& level) {
            change([id, level](AccountAccess& a) { return sheetsDiscard(a.setAllTeamsLevel(id, level)); });
        });
        v->addWidget(level_);
    } else {
        v->addWidget(accessCaption(QStringLiteral("CHOOSE TEAMS"), content_));
        sheetsGap(v, 8);
        // Here the pair carries the real scope id. A scope "s1" for team "t1" at "write" gives
        // ("s1", "write"), and the row hands "s1" back when it is revoked or its level changes.
        auto scopeOf = [m](const QString& teamId) -> std::optional<GrantedScope> {
            for (const auto& s : m.scopes)
                if (s.teamId == teamId) return GrantedScope(s.id, s.level);
            return std::nullopt;
        };
        // Granting needs the member and team ids because no scope exists yet; revoking and
        // changing the level work on the scope id from the row.
        auto wire = [this, id](TeamScopeRow* row, const QString& teamId) {
            connect(row, &TeamScopeRow::grant, this, [this, id, teamId] {
                change([id, teamId](AccountAccess& a) { return sheetsDiscard(a.grantTeam(id, teamId, QStringLiteral("read"))); });
            });
            connect(row, &TeamScopeRow::revoke, this, [this](const QString& scopeId) {
                change([scopeId](AccountAccess& a) { return sheetsDiscard(a.revokeScope(scopeId)); });
            });
            connect(row, &TeamScopeRow::levelChosen, this, [this](const QString& scopeId, const QString& level) {
                change([scopeId, level](AccountAccess& a) { return sheetsDiscard(a.setScopeLevel(scopeId, level)); });
            });
        };
        // Required as an output by sheetsTeamList but not kept, since this sheet has no getter for
        // it. The false argument below also means an empty team list shows nothing, not a note.
        QString note;
        v->addWidget(sheetsTeamList(container_.read(scopableTeamsProvider), false, scopeOf, !busy_, wire, &note, content_));
    }
    sheetsGap(v, 20);
    manage_ = kv::managePeopleChoice(m.canManagePeople(), !busy_, [this, id](bool on) {
        const QString role = on ? QStringLiteral("admin") : QStringLiteral("member");
        change([id, role](AccountAccess& a) { return sheetsDiscard(a.setRole(id, role)); });
    }, content_);
    v->addWidget(manage_);
    if (error_) {
        sheetsGap(v, 14);
        v->addWidget(accessErrorText(*error_, content_));
    }
    const bool pending = isPendingMember(m);
    // Reset on every rebuild, so resendButton() is null unless the member is still pending.
    resend_ = nullptr;
    if (pending) {
        sheetsGap(v, 24);
        resend_ = accessButton(QStringLiteral("Resend invitation"), AccessButtonKind::outlined, KvColor::accent,
                                   KvIcon::material(0xe158), 46, KvColor::surface, content_);
        resend_->setActive(!busy_);
        connect(resend_, &KvButtonBase::tapped, this, [this] { resend(); });
        v->addWidget(resend_);
    }
    sheetsGap(v, 24);
    // Withdrawing and removing share one button and one path through confirmRemove(); only the
    // wording depends on pending.
    remove_ = accessButton(pending ? QStringLiteral("Withdraw invitation") : QStringLiteral("Remove from account"),
                               AccessButtonKind::outlined, KvColor::red, KvIcon::material(0xef66), 46, KvColor::surface, content_);
    remove_->setActive(!busy_);
    connect(remove_, &KvButtonBase::tapped, this, [this] { confirmRemove(); });
    v->addWidget(remove_);
    updateGeometry();
}

// The gate for every control except resend and remove: a press during a running request is
// dropped, not queued.
void MemberAccessSheet::change(Change make) {
    if (busy_) return;
    spawn(runChange(std::move(make)), "MemberAccessSheet.change");
}

// Drops settle()'s result, which only runRemove needs.
QCoro::Task<void> MemberAccessSheet::runChange(Change make) { co_await settle(std::move(make)); }

QCoro::Task<bool> MemberAccessSheet::settle(Change make) {
    QPointer<MemberAccessSheet> self(this);
    // Taken before waiting because the account reload below reaches the container after the first
    // co_await, when this sheet, and with it container_, may be gone.
    ProviderContainer* container = &container_;
    busy_ = true;
    error_.reset();
    // Queued because this can run inside the signal of a control that the rebuild discards. If the
    // sheet is destroyed first, Qt drops the call along with its context object.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    std::optional<QString> failure;
    try {
        co_await make(container->notifier(accountAccessProvider));
        // Inside the try, so a failed reload is reported like a failed change. Waiting here also
        // means the rebuild below draws the new access, not the old.
        co_await container->future(myAccountProvider);
    } catch (const std::exception& e) {
        failure = sheetsExceptionText(e);
    }
    if (!self) co_return false;
    if (failure) error_ = memberChangeFailureText(*failure);
    busy_ = false;
    rebuild();
    co_return !failure;
}

void MemberAccessSheet::resend() {
    if (busy_) return;
    spawn(runResend(), "MemberAccessSheet.resend");
}

// Follows the same steps as settle() but reports through a snack bar, for success and failure
// alike, and leaves error_ empty. m is copied before waiting so that its address can still be used
// in the message.
QCoro::Task<void> MemberAccessSheet::runResend() {
    QPointer<MemberAccessSheet> self(this);
    ProviderContainer* container = &container_;
    const AccountMember m = member();
    busy_ = true;
    error_.reset();
    rebuild();
    std::optional<QString> sentTo;
    std::optional<QString> failure;
    try {
        sentTo = co_await container->notifier(accountAccessProvider).sendInvitation(m.id);
        co_await container->future(myAccountProvider);
    } catch (const std::exception& e) {
        failure = sheetsExceptionText(e);
    }
    if (!self) co_return;
    busy_ = false;
    rebuild();
    // The address returned by the backend is preferred, then the one stored on the member; if
    // neither is present the sentence ends without one.
    const QString message = failure ? QStringLiteral("Could not resend: ") + *failure
                                    : QStringLiteral("Invitation sent again to ") + sentTo.value_or(m.invitedEmail.value_or(QString()));
    if (QWidget* w = window()) SnackbarMessenger::of(this)->show(new KvSnackBar(message, failure ? SnackbarType::error : SnackbarType::success, std::chrono::seconds(4), w));
    emit snackShown(message);
}

void MemberAccessSheet::confirmRemove() {
    if (busy_) return;
    spawn(runRemove(), "MemberAccessSheet.remove");
}

// Asks first, then removes through settle(), so a failure appears in the sheet like that of any
// other change. The member is copied up front, which keeps the question and the removed id about
// the same person while the dialog is open.
QCoro::Task<void> MemberAccessSheet::runRemove() {
    QPointer<MemberAccessSheet> self(this);
    const AccountMember m = member();
    const bool pending = isPendingMember(m);
    auto* text = KvLabel::wrapping(pending ? QStringLiteral("Withdraw this invitation?")
                                           : QStringLiteral("Remove ") + m.displayName() + QStringLiteral(" from this account?"),
                                   KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = pending ? QStringLiteral("WITHDRAW") : QStringLiteral("REMOVE"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(pending ? QStringLiteral("Withdraw Invitation?") : QStringLiteral("Remove from Account?"),
                                KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("confirmRemove"));
    // Only this button closes the dialog with true. Cancel closes it without a value, which counts
    // as a refusal below.
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog); });
    const std::optional<bool> confirmed = co_await dialog->show<bool>(this);
    // self is tested again because the sheet can disappear while the question is open.
    if (!self || !confirmed.value_or(false)) co_return;
    const QString id = m.id;
    Change removal = [id](AccountAccess& a) { return sheetsDiscard(a.remove(id)); };
    const bool removed = co_await settle(std::move(removal));
    // Closes only after a successful removal; on failure the sheet stays open with the error that
    // settle() put there.
    if (self && removed) closeRouteOf(this, true);
}

// ---- frames -----------------------------------------------------------------------------

namespace {

// Wraps the content in a scroll area and waits until its frame closes. width applies only to the
// desktop dialog; the sheet form uses a fixed 520 and full height. title is taken by value so the
// coroutine owns it across the wait.
QCoro::Task<void> sheetsShow(const QWidget* context, QWidget* content, QString title, double width) {
    auto* scroll = new KvScrollArea(content);
    if (ResponsiveHelper::isDesktop(context)) {
        KvDialog::Options options;
        options.width = width;
        auto* dialog = new KvDialog(title, KvDialog::body(scroll), options);
        co_await dialog->show<bool>(context);
        co_return;
    }
    KvDialog::Options options;
    options.width = 520;
    options.sheet = true;
    options.fullHeight = true;
    auto* dialog = new KvDialog(title, KvDialog::body(scroll), options);
    AdaptiveSheetOptions sheet;
    sheet.backgroundColor = QColor(Qt::transparent);
    sheet.isScrollControlled = true;
    // Hands over the dialog built above instead of creating one, so each call of the builder
    // yields the same widget.
    WidgetBuilder builder = [dialog] { return dialog; };
    co_await showAdaptiveSheet<bool>(context, std::move(builder), sheet);
}

} // namespace

QCoro::Task<void> showInviteMemberSheet(const QWidget* context, ProviderContainer* container, Account account) {
    const QString title = QStringLiteral("Invite Someone");
    co_await sheetsShow(context, new InviteSheet(*container, account), title, 520);
}

// The title is fixed from the member as passed in; later account reloads redraw the sheet's
// contents but not this heading.
QCoro::Task<void> showMemberAccessSheet(const QWidget* context, ProviderContainer* container, AccountMember member) {
    const QString title = member.displayName();
    co_await sheetsShow(context, new MemberAccessSheet(*container, member), title, 560);
}

} // namespace kv
