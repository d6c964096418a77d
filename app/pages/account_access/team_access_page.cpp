/*
 * Shows the people on one account as rows with a one-line access summary, and opens the sheets
 * that invite them or change their access. TeamAccessBody listens to the account and user
 * providers and replaces its whole content when either changes, so widgets from an earlier build
 * must not be held elsewhere. MemberRow keeps its own copy of the member and listens to the team
 * list itself, so team names that arrive late rewrite one label and not the list. The page and the
 * panel host the same body and differ in the flag that makes it bring its own scroll area.
 */
#include "app/components/kv_button.h"
#include "app/pages/account_access/team_access_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_label.h"
#include "app/components/kv_section.h"
#include "app/models/account.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/account_access/access_controls.h"
#include "app/pages/account_access/access_sheets.h"
#include "app/providers/account/account_access_provider.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The tuning-sliders button of a row.
KvButton* teamAccessManageButton(QWidget* parent) {
    auto* b = new KvButton({.normal = {{}, {}, KvColor::inkMuted},
                            .hover = KvButtonColors{KvColor::raised, {}, KvColor::ink},
                            .radius = 6,
                            .iconSize = 18},
                           QString(), KvIcon::material(0xe429), parent);
    b->setObjectName(QStringLiteral("manageAccess"));
    // The label is empty, so the tooltip and the accessible name are the only words that tell a
    // user what the icon does.
    b->setToolTip(QStringLiteral("Manage access"));
    b->setAccessibleName(QStringLiteral("Manage access"));
    b->setFixedSize(32, 32);
    return b;
}

KvLabel* teamAccessText(const QString& text, double size, int weight, KvColor color, QWidget* parent, double height = 0) {
    KvTheme::StyleArgs args{.fontSize = size, .fontWeight = weight};
    // A height of 0 means the caller gave none, and the style keeps its own default line height.
    if (height > 0) args.height = height;
    auto* l = new KvLabel(text, KvTheme::sansStyle(args), color, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// A title over a body, with 28 around.
QWidget* teamAccessMessage(const QString& title, const QString& body, std::optional<KvColor> titleColor, QWidget* parent) {
    auto* box = new QWidget(parent);
    KvFormBuilder v(box, QMargins(28, 28, 28, 28), 8);
    v.add(teamAccessText(title, 12, 700, titleColor.value_or(KvColor::ink), box));
    auto* b = KvLabel::wrapping(body, KvTheme::sansStyle({.fontSize = 10, .height = 1.5}), KvColor::inkSubtle, box);
    b->setReadableOn(KvColor::background);
    v.add(b);
    v.stretch(0);
    return box;
}

} // namespace

QString levelWord(const QString& level) { return level == QLatin1String("write") ? QStringLiteral("Write") : QStringLiteral("Read"); }

// The cases run from widest to narrowest reach, and the first match wins. With names known for two
// of three scoped teams the result is "A · Write, B · Read, 1 more"; with no names known the same
// member reads "3 teams".
QString scopeSummary(const AccountMember& m, const std::map<QString, QString>& teamNames) {
    if (m.role == QLatin1String("owner")) return QStringLiteral("Everything on this account");
    if (m.allTeamsLevel) return QStringLiteral("All teams · ") + levelWord(*m.allTeamsLevel);
    QStringList labels;
    int scopes = 0;
    int unnamed = 0;
    for (const auto& s : m.scopes) {
        // A scope without a team id counts neither as named nor as unnamed, so a member with only
        // such scopes ends at "No teams yet".
        if (!s.teamId) continue;
        ++scopes;
        auto it = teamNames.find(*s.teamId);
        if (it == teamNames.end()) ++unnamed;
        else labels << it->second + QStringLiteral(" · ") + levelWord(s.level);
    }
    if (scopes == 0) return QStringLiteral("No teams yet — they will see nothing");
    if (!labels.isEmpty()) {
        if (unnamed > 0) labels << QString::number(unnamed) + QStringLiteral(" more");
        return labels.join(QStringLiteral(", "));
    }
    // Reached when there are scopes but none has a known name, as happens while the team list is
    // still loading.
    return QString::number(scopes) + (scopes == 1 ? QStringLiteral(" team") : QStringLiteral(" teams"));
}

// ---- row --------------------------------------------------------------------------------

MemberRow::MemberRow(ProviderContainer& container, const AccountMember& member, bool canManage, QWidget* parent)
    : KvWidget(parent), container_(container), member_(std::make_unique<AccountMember>(member)) {
    KvFormBuilder row(KvFormBuilder::rowLayout(this, QMargins(14, 14, 14, 14), 8));
    auto* column = new QVBoxLayout;
    // Spacing is 0 here and on the inner line because each gap is added by hand: 8 before the role
    // pill, 6 before the invitation pill, 4 and 6 between the lines.
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    auto* name = teamAccessText(member_->displayName(), 12, 700, KvColor::ink, this);
    name->setEllipsis(true);
    line->addWidget(name, 0);
    line->addSpacing(8);
    line->addWidget(rolePill(member_->role, this));
    if (isPendingMember(*member_)) {
        line->addSpacing(6);
        line->addWidget(member_->hasExpired() ? new AccessPill(QStringLiteral("EXPIRED"), KvColor::red, this)
                                             : new AccessPill(QStringLiteral("PENDING"), KvColor::amber, this));
    }
    line->addStretch(1);
    column->addLayout(line);
    column->addSpacing(4);
    auto* subtitle = teamAccessText(member_->subtitle(), 10, 400, KvColor::inkSubtle, this);
    subtitle->setEllipsis(true);
    column->addWidget(subtitle);
    column->addSpacing(6);
    // Created empty on purpose; refreshSummary() sets both the text and the colour at the end of
    // this constructor.
    summary_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 10, .height = 1.4}), KvColor::inkMuted, this);
    summary_->setObjectName(QStringLiteral("scopeSummary"));
    summary_->setReadableOn(KvColor::surface);
    column->addWidget(summary_);
    row.add(column, 1);
    // Without the right to manage, manage_ stays null, so callers of manageButton() must check it.
    if (canManage) {
        manage_ = teamAccessManageButton(this);
        row.add(manage_, 0, Qt::AlignTop);
        connect(manage_, &KvButtonBase::tapped, this, &MemberRow::manageRequested);
    }
    // The listener covers later changes of the team list; the direct call after it gives the label
    // its first text from whatever is known now.
    teamsWatch_ = container_.listen(scopableTeamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) { refreshSummary(); });
    refreshSummary();
}

// Defined here because the header only forward-declares AccountMember, and unique_ptr needs the
// complete type to delete it.
MemberRow::~MemberRow() = default;

// Gathers id-to-name pairs only from a team list that is loaded and free of errors. In the other
// cases the map stays empty and scopeSummary() falls back to counting teams, so the row is
// readable before the names arrive.
void MemberRow::refreshSummary() {
    std::map<QString, QString> names;
    const auto& teams = container_.read(scopableTeamsProvider);
    if (!teams.isLoading() && !teams.hasError() && teams.valueOrNull())
        for (const auto& t : *teams.valueOrNull())
            if (t.id && t.name) names[*t.id] = *t.name;
    summary_->setText(scopeSummary(*member_, names));
    // Amber marks a member who reaches nothing. One scope with a team id is enough for the muted
    // colour, the same test by which scopeSummary() counts teams, so text and colour agree.
    bool reaches = member_->reachesWholeAccount();
    for (const auto& s : member_->scopes) reaches = reaches || s.teamId.has_value();
    summary_->setColorRole(reaches ? KvColor::inkMuted : KvColor::amber);
}

void MemberRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The fill is transparent, so only the rounded outline is drawn and the background behind the
    // row shows through.
    KvPaint::box(p, QRectF(rect()), 8, Qt::transparent, tokens().line);
}

// ---- body -------------------------------------------------------------------------------

TeamAccessBody::TeamAccessBody(ProviderContainer& container, bool inPanel, QWidget* parent)
    : QWidget(parent), container_(container), inPanel_(inPanel) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    accountWatch_ = container_.listen(myAccountProvider, [this](const AsyncValue<std::optional<Account>>&) { rebuild(); });
    userWatch_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { rebuild(); });
    // The first build; the two listeners above repeat it on changes.
    rebuild();
}

TeamAccessBody::~TeamAccessBody() = default;

// The rows sit several levels below content_, which the recursive findChildren covers. Searching
// content_ and not this leaves out the rows of a replaced content that still waits for deletion.
// While loading or showing a message the list is empty.
QList<MemberRow*> TeamAccessBody::rows() const { return content_ ? content_->findChildren<MemberRow*>() : QList<MemberRow*>{}; }

// Drops the old content and builds one of four: spinner, error message, no-account message or the
// list. Each branch must set content_ and add it to column_, since the next call removes exactly
// that widget.
void TeamAccessBody::rebuild() {
    if (content_) {
        // Deletion waits for the event loop, so code still running inside the old widgets can
        // finish. Hiding takes the old content out of the layout at once; otherwise both contents
        // would share the column until then.
        content_->hide();
        content_->deleteLater();
    }
    // The old button goes with the old content, so the pointer is cleared before any early return.
    invite_ = nullptr;
    messageTitle_.clear();
    const auto& state = container_.read(myAccountProvider);
    loading_ = false;
    // The spinner is only for a load with nothing to show yet. A reload that still holds a value
    // goes on and keeps the list visible.
    if (!state.hasValue() && state.isLoading()) {
        loading_ = true;
        content_ = new QWidget(this);
        KvFormBuilder v(content_, QMargins(40, 40, 40, 40), -1);
        v.add(new KvSpinner(22, 2, content_), 0, Qt::AlignCenter);
        column_->addWidget(content_);
        return;
    }
    if (state.hasError()) {
        messageTitle_ = QStringLiteral("Unable to load account access");
        content_ = teamAccessMessage(messageTitle_, state.errorText(), KvColor::red, this);
        column_->addWidget(content_);
        return;
    }
    // Two levels are unwrapped here: the asynchronous value is present because the loading and
    // error cases have returned, while the account inside it may still be missing.
    const std::optional<Account>& account = *state.valueOrNull();
    if (!account) {
        messageTitle_ = QStringLiteral("No account to manage");
        content_ = teamAccessMessage(messageTitle_,
                                     QStringLiteral("Account access is managed by the coach who owns the account. If you expect to see "
                                                    "people here, you are probably signed in as a member rather than the owner."),
                                     std::nullopt, this);
        column_->addWidget(content_);
        return;
    }
    const std::optional<UserModel> user = container_.read(userStateProvider);
    const std::optional<QString> viewer = user ? user->id : std::nullopt;
    const bool administers = account->canAdminister(viewer);

    auto* list = new QWidget;
    KvFormBuilder lv(list, {}, 8);
    ProviderContainer* c = &container_;
    auto addRow = [&](const AccountMember& m) {
        // Owners and the viewer's own row get no manage button. The test for a missing user id is
        // needed because two empty optionals compare equal: with no known viewer, a member without
        // a user id would otherwise pass for the viewer.
        const bool canManage = administers && m.role != QLatin1String("owner") && (!m.userId || m.userId != viewer);
        auto* row = new MemberRow(container_, m, canManage, list);
        connect(row, &MemberRow::manageRequested, this, [this, c, row] {
            spawn(showMemberAccessSheet(this, c, row->member()), "TeamAccess.manage");
        });
        lv.add(row);
    };
    for (const auto& m : account->active()) addRow(m);
    const auto pending = account->pending();
    if (!pending.empty()) {
        lv.gap(6);
        lv.add(accessCaption(QStringLiteral("INVITED, NOT YET ACCEPTED"), list));
        lv.gap(2);
        for (const auto& m : pending) addRow(m);
    }
    // Only a viewer who gets the INVITE button below is told to use it.
    if (account->active().empty() && pending.empty()) {
        auto* empty = KvLabel::wrapping(administers ? QStringLiteral("Nobody else is on this account yet. Use INVITE to give an assistant "
                                                                     "or another coach access to your teams.")
                                                    : QStringLiteral("Nobody else is on this account yet."),
                                        KvTheme::sansStyle({.fontSize = 11, .height = 1.5}), KvColor::inkSubtle, list);
        empty->setObjectName(QStringLiteral("peopleEmpty"));
        empty->setReadableOn(KvColor::surface);
        lv.add(empty);
    }
    if (administers) {
        auto* invite = KvButton::secondary(QStringLiteral("INVITE"), KvIcon::material(0xea4d), true);
        invite->setObjectName(QStringLiteral("invite"));
        // The lambda keeps its own copy of the account, because account refers to provider state
        // that may have been replaced by the time of the tap.
        const Account shown = *account;
        connect(invite, &KvButtonBase::tapped, this, [this, c, shown] { spawn(showInviteMemberSheet(this, c, shown), "TeamAccess.invite"); });
        invite_ = invite;
    }
    auto* section = new KvSection(QStringLiteral("People on this account"), list, invite_);
    // In the panel the bare section is the content. The page wraps it in 20 of padding, caps it at
    // 720 wide and adds scrolling.
    if (inPanel_) {
        content_ = section;
    } else {
        auto* holder = new QWidget;
        KvFormBuilder hv(holder, QMargins(20, 20, 20, 20), -1);
        section->setMaximumWidth(720);
        hv.add(section, 0, Qt::AlignTop);
        hv.stretch(1);
        auto* scroll = new KvScrollArea(holder);
        scroll->setParent(this);
        content_ = scroll;
    }
    // Qt hides a widget when its parent changes, so the explicit show() below is needed.
    content_->setParent(this);
    column_->addWidget(content_);
    content_->show();
}

// ---- frames -----------------------------------------------------------------------------

TeamAccessPage::TeamAccessPage(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TeamAccessPage"));
    KvFormBuilder v(this);
    auto* title = new KvLabel(QStringLiteral("Team Access"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v.add(new AdaptiveAppBar({.title = title}, this));
    body_ = new TeamAccessBody(container, false, this);
    v.add(body_, 1);
}

TeamAccessPanel::TeamAccessPanel(ProviderContainer& container, QWidget* parent)
    : KvPanel(QStringLiteral("Team Access"), QStringLiteral("Invite people and choose what they reach."),
              {new TeamAccessBody(container, true)}, parent) {
    // The body is created inside the base class initialiser, before body_ exists, so it is looked
    // up afterwards. This relies on KvPanel having made it a descendant by the end of its
    // constructor.
    body_ = findChild<TeamAccessBody*>();
}

} // namespace kv
