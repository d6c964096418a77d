/*
 * Shows one invitation and redraws itself from scratch whenever something it depends on changes.
 * Changes of the auth state or user arrive in inputsChanged, which compares a LookupKey with the
 * last one and starts a new lookup if they differ. The lookup, accept and switch coroutines write
 * their outcome into members, and rebuild picks one panel from those members. Because the page can
 * be destroyed while a coroutine waits, each of them holds a QPointer and checks it before
 * touching members again.
 */
#include "app/pages/account_access/accept_invitation_page.h"
#include "app/config/route_paths.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_spinner.h"
#include "app/models/account_access.h"
#include "app/models/user_model.h"
#include "app/pages/account_access/access_controls.h"
#include "app/providers/account/account_access_provider.h"
#include "app/providers/account/invitation_lookup.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

KvLabel* acceptText(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = KvLabel::wrapping(text, style, color, parent);
    l->setReadableOn(KvColor::background);
    return l;
}

} // namespace

// Matches fragments of the error text, case-sensitively, and the first hit wins. Text that matches
// none is appended to a general sentence, so the user still sees the cause. runAccept passes in
// what userErrorText made of the exception.
QString acceptFailureText(const QString& t) {
    if (t.contains(QLatin1String("already a member"))) return QStringLiteral("You are already on this account.");
    if (t.contains(QLatin1String("not open"))) return QStringLiteral("This invitation is no longer open.");
    if (t.contains(QLatin1String("not signed in"))) return QStringLiteral("Sign in first, then open the link again.");
    return QStringLiteral("Could not accept the invitation. ") + t;
}

// Lays out the fixed frame, an app bar over a centred column at most 480 wide. The panel inside
// the column belongs to rebuild, which creates content_ on its first run, so column_ has to exist
// before inputsChanged is called at the end.
AcceptInvitationPage::AcceptInvitationPage(ProviderContainer& container, QString token, KvNavigator& navigation, SignOut signOut,
                                           QWidget* parent)
    : QWidget(parent), container_(container), token_(std::move(token)), navigation_(navigation), signOut_(std::move(signOut)) {
    setObjectName(QStringLiteral("AcceptInvitationPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = new KvLabel(QStringLiteral("Invitation"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    outer->addWidget(new AdaptiveAppBar({.title = title}, this));
    auto* holder = new QWidget(this);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(24, 24, 24, 24);
    auto* centre = new QWidget(holder);
    centre->setMaximumWidth(480);
    column_ = new QVBoxLayout(centre);
    column_->setContentsMargins(0, 0, 0, 0);
    h->addWidget(centre, 1, Qt::AlignHCenter);
    outer->addWidget(holder, 1);
    // Both callbacks ignore the value they are given; currentKey reads the two providers again, so
    // the key reflects them together.
    authWatch_ = container_.listen(authStateProvider, [this](const AuthState&) { inputsChanged(); });
    userWatch_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { inputsChanged(); });
    // key_ is still empty here, so this call takes the path that sets up a lookup and draws the
    // first panel.
    inputsChanged();
}

AcceptInvitationPage::~AcceptInvitationPage() = default;

AcceptInvitationPage::LookupKey AcceptInvitationPage::currentKey() const {
    const AuthState state = container_.read(authStateProvider);
    const std::optional<UserModel> user = container_.read(userStateProvider);
    LookupKey k;
    k.token = token_;
    // Signed out counts as ready, as an invitation can be read before sign-in. Logged in without a
    // loaded user does not, so the lookup waits for the user instead of running once as a visitor
    // and again as a member.
    k.ready = state != AuthState::waiting && (state != AuthState::loggedIn || user.has_value());
    k.signedIn = state == AuthState::loggedIn && user.has_value();
    k.userId = user ? user->id : std::nullopt;
    // Part of the key so that "Try again" yields a different key although token and user are the
    // same.
    k.retry = retry_;
    return k;
}

void AcceptInvitationPage::inputsChanged() {
    const LookupKey k = currentKey();
    // Something changed that the lookup does not depend on, such as another field of the user. The
    // result is kept, but the panel is redrawn because it also shows the user's email.
    if (key_ && *key_ == k) {
        rebuild();
        return;
    }
    // The old result is cleared before the lookup starts, since a coroutine runs at once up to its
    // first suspension and may finish there; clearing afterwards would wipe its answer. The
    // generation goes up even when the key is not ready, which disowns a lookup still under way.
    key_ = k;
    lookupDone_ = false;
    preview_.reset();
    lookupFailure_.reset();
    const std::uint64_t generation = ++generation_;
    if (k.ready) spawn(runLookup(k, generation), "AcceptInvitationPage.lookup");
    rebuild();
}

// The key is taken by value, so the coroutine keeps its own copy while key_ moves on.
QCoro::Task<void> AcceptInvitationPage::runLookup(LookupKey key, std::uint64_t generation) {
    QPointer<AcceptInvitationPage> self(this);
    // The local shared_ptr keeps the lookup object alive across the await, whatever happens to the
    // provider or the page.
    std::shared_ptr<const InvitationLookup> lookup = container_.read(invitationLookupProvider);
    ++lookups_;
    std::optional<InvitationPreview> preview;
    std::optional<QString> failure;
    try {
        preview = co_await lookup->lookUp(key.token, key.signedIn);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    // self is tested first because generation_ is a member. If lookup 1 is waiting when a sign-in
    // starts lookup 2, the late answer to 1 is dropped here and cannot overwrite that of 2.
    if (!self || generation != generation_) co_return;
    lookupDone_ = true;
    // No preview and no exception is an outcome of its own: preview_ stays null and rebuild says
    // that the link doesn't work.
    if (preview) preview_ = std::make_shared<InvitationPreview>(*preview);
    lookupFailure_ = failure;
    rebuild();
}

// Searches the current content_, so buttons of a replaced panel that still await deletion are not
// returned.
QList<KvTileButton*> AcceptInvitationPage::actions() const {
    return content_ ? content_->findChildren<KvTileButton*>() : QList<KvTileButton*>{};
}

KvTileButton* AcceptInvitationPage::action(const QString& label) const {
    for (auto* b : actions())
        if (b->title() == label) return b;
    return nullptr;
}

// The return address is stored before navigating, so it is already in place when the next page
// opens.
void AcceptInvitationPage::continueTo(const QString& route) {
    container_.notifier(returnUrlProvider).setReturnUrl(paths::invitation(token_));
    navigation_.go(route);
}

// The checks below run in order of precedence and the first that applies draws its panel and
// returns: accepted, loading, failed lookup, no invitation, closed status, other address, signed
// in, signed out. Moving one changes what the user sees when two apply.
void AcceptInvitationPage::rebuild() {
    // This often runs inside a tap on a button of the old panel. The old panel is deleted later,
    // not here, so that button outlives its own signal.
    QVBoxLayout* v = accessFreshContent(content_, column_, this);
    title_.clear();
    body_.clear();
    shownError_.reset();
    loadingShown_ = false;

    using Kind = AccessButtonKind;
    QList<KvTileButton*> buttons;
    // Only creates and collects the button; panel places it. Buttons therefore have to be made
    // before panel is called, in the order they should appear.
    auto button = [&](const QString& label, Kind kind, bool enabled, std::function<void()> onTap) {
        auto* b = accessButton(label, kind, KvColor::accent, {}, 46, KvColor::background, content_);
        b->setActive(enabled);
        connect(b, &KvButtonBase::tapped, this, std::move(onTap));
        buttons << b;
    };
    // Records what is shown for the accessors, then lays out title, body, error and the collected
    // buttons between two stretches that centre them vertically.
    auto panel = [&](const QString& title, const QString& body, std::optional<QString> error) {
        title_ = title.toUpper();
        body_ = body;
        shownError_ = error;
        v->addStretch(1);
        v->addWidget(acceptText(title_, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800, .letterSpacing = 0.624}), KvColor::ink,
                                content_));
        v->addSpacing(12);
        v->addWidget(acceptText(body, KvTheme::sansStyle({.fontSize = 11, .height = 1.6}), KvColor::inkSubtle, content_));
        if (error) {
            v->addSpacing(14);
            auto* e = acceptText(*error, KvTheme::sansStyle({.fontSize = 10, .height = 1.5}), KvColor::red, content_);
            e->setAccessibleDescription(QStringLiteral("alert"));
            v->addWidget(e);
        }
        for (int i = 0; i < buttons.size(); ++i) {
            v->addSpacing(i == 0 ? 26 : 10);
            v->addWidget(buttons[i]);
        }
        v->addStretch(1);
    };
    const LookupKey k = currentKey();
    const auto who = [](const InvitationPreview& p) { return p.inviterName.value_or(QStringLiteral("whoever invited you")); };

    // Comes first so that a later lookup, for which the invitation may by now count as used, does
    // not replace the success message.
    if (done_) {
        button(QStringLiteral("Go to Korvane"), Kind::filled, true, [this] { navigation_.go(paths::root()); });
        panel(QStringLiteral("You're in"),
              QStringLiteral("You can now see the teams you were given. If something is missing, ask whoever invited you to check Team Access."),
              std::nullopt);
        return;
    }
    // Covers both an auth state that is not settled yet and a lookup without an answer. title_ and
    // body_ stay empty.
    if (!k.ready || !lookupDone_) {
        loadingShown_ = true;
        v->addStretch(1);
        v->addWidget(new KvSpinner(22, 2, content_), 0, Qt::AlignCenter);
        v->addStretch(1);
        return;
    }
    if (lookupFailure_) {
        button(QStringLiteral("Try again"), Kind::outlined, true, [this] {
            ++retry_;
            inputsChanged();
        });
        panel(QStringLiteral("Could not load this invitation"),
              QStringLiteral("Check your connection and try again. If it keeps happening, send this message to whoever invited you."),
              lookupFailure_);
        return;
    }
    if (!preview_) {
        panel(QStringLiteral("This invitation link doesn't work"),
              QStringLiteral("It may have been withdrawn, or the link may be incomplete. Ask whoever invited you to send a new one."),
              std::nullopt);
        return;
    }
    const InvitationPreview& p = *preview_;
    switch (p.status) {
    case InvitationStatus::expired:
        panel(QStringLiteral("This invitation has expired"),
              QStringLiteral("Invitations last two weeks. Ask ") + who(p) + QStringLiteral(" to send a new one."), std::nullopt);
        return;
    case InvitationStatus::declined:
        panel(QStringLiteral("This invitation was declined"),
              QStringLiteral("Ask ") + who(p) + QStringLiteral(" to send a new one if you would like to join."), std::nullopt);
        return;
    case InvitationStatus::used:
        if (k.signedIn) {
            button(QStringLiteral("Go to Korvane"), Kind::filled, true, [this] { navigation_.go(paths::root()); });
            panel(QStringLiteral("This invitation has already been used"), QStringLiteral("If you accepted it, you are already on the account."),
                  std::nullopt);
        } else {
            button(QStringLiteral("Sign in"), Kind::filled, true, [this] { navigation_.go(paths::login()); });
            panel(QStringLiteral("This invitation has already been used"), QStringLiteral("If you accepted it, sign in to get to the account."),
                  std::nullopt);
        }
        return;
    case InvitationStatus::open:
        break;
    }
    const std::optional<UserModel> user = container_.read(userStateProvider);
    const std::optional<QString> mine = user ? user->email : std::nullopt;
    // Warns only if both addresses are known; if either is missing, the ordinary accept panel
    // below is used. Letter case is ignored.
    if (k.signedIn && p.invitedEmail && mine && p.invitedEmail->toLower() != mine->toLower()) {
        button(QStringLiteral("Switch account"), Kind::filled, !busy_, [this] { spawn(runSwitch(), "AcceptInvitationPage.switch"); });
        // Accepting with the current address stays possible. While busy_ is set the label changes
        // and both buttons are inactive.
        button(busy_ ? QStringLiteral("Joining…") : QStringLiteral("Accept as ") + *mine + QStringLiteral(" instead"), Kind::text, !busy_,
               [this] { spawn(runAccept(), "AcceptInvitationPage.accept"); });
        panel(QStringLiteral("This invitation is for ") + *p.invitedEmail,
              QStringLiteral("You're signed in as ") + *mine + QStringLiteral(". Switch to ") + *p.invitedEmail +
                  QStringLiteral(" to accept it — you will come straight back here."),
              error_);
        return;
    }
    if (k.signedIn) {
        button(busy_ ? QStringLiteral("Joining…") : QStringLiteral("Accept invitation"), Kind::filled, !busy_,
               [this] { spawn(runAccept(), "AcceptInvitationPage.accept"); });
        button(QStringLiteral("Not now"), Kind::text, !busy_, [this] { navigation_.go(paths::root()); });
        panel(p.headline(), p.accessLine(), error_);
        return;
    }
    // Only the role is copied, so the access sentence for a visitor cannot draw on other details
    // of the invitation.
    InvitationPreview forRole;
    forRole.role = p.role;
    button(QStringLiteral("Sign in"), Kind::filled, true, [this] { continueTo(paths::login()); });
    button(QStringLiteral("Create account"), Kind::outlined, true, [this] { continueTo(paths::registration()); });
    panel(p.headline(),
          forRole.accessLine() + QStringLiteral("\n\nTo accept, sign in or create an account with ") +
              p.invitedEmail.value_or(QStringLiteral("the address this was sent to")) + QStringLiteral(". You will come straight back here."),
          std::nullopt);
}

// Returns at once if an acceptance is already running, so a second tap does not send another.
QCoro::Task<void> AcceptInvitationPage::runAccept() {
    if (busy_) co_return;
    QPointer<AcceptInvitationPage> self(this);
    // Copied into the coroutine because the steps after the await run even if the page is gone,
    // and then its members can no longer be read.
    ProviderContainer* container = &container_;
    const QString token = token_;
    busy_ = true;
    error_.reset();
    rebuild();
    std::optional<QString> failure;
    try {
        co_await container->notifier(accountAccessProvider).acceptInvitation(token);
        // Placed before the self check: the account has changed, so dependent data must be
        // refreshed even when the user has left the page.
        invalidateAccessDependents(*container);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!self) co_return;
    if (failure) error_ = acceptFailureText(*failure);
    else done_ = true;
    // Cleared before rebuild, which reads it for the button labels and their active state.
    busy_ = false;
    rebuild();
}

// Signs out first and then goes to login with the invitation as return address. An empty signOut_
// is skipped, as calling an empty std::function would throw.
QCoro::Task<void> AcceptInvitationPage::runSwitch() {
    QPointer<AcceptInvitationPage> self(this);
    if (signOut_) co_await signOut_();
    if (!self) co_return;
    continueTo(paths::login());
}

} // namespace kv
