/*
 * Builds the welcome and sign-in pages and decides where a signed-in user lands. The welcome page
 * just opens other routes. The sign-in page checks its fields in submit, marks itself busy, stores
 * the credentials in the login state and starts the signIn coroutine, which waits for AuthFlow and
 * turns the result into a route or an error. The page may be closed or left during that wait, so
 * the coroutine checks for this before it touches the page again. Container and flow are held by
 * reference and must outlive the page.
 */
#include "app/pages/auth/auth_pages.h"
#include "app/config/route_paths.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth_providers.h"
#include "app/pages/auth/auth_text.h"
#include "platform/base/task_guard.h"
#include "platform/cloud/cloud_auth.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {
namespace {

// One row of the welcome page's feature grid.
QWidget* welcomeFeatureRow(const QString& label, const QString& value, const QString& unit, QWidget* parent) {
    auto* row = new QWidget(parent);
    KvFormBuilder h(KvFormBuilder::rowLayout(row, QMargins(16, 14, 16, 14), 0));
    auto* bar = new QWidget(row);
    bar->setFixedSize(4, 24);
    bar->setObjectName(QStringLiteral("featureBar"));
    // Lets the bar paint its palette's window colour, which the grid sets in its paintEvent after
    // finding the bar by its object name.
    bar->setAutoFillBackground(true);
    h.add(bar);
    h.gap(14);
    // The stretch gives the label the spare width, which pushes the value and unit to the right
    // edge.
    h.add(new KvLabel(label, authTextStyle(true, 11, 700, 1.4, std::nullopt, false), KvColor::ink, row), 1);
    auto* v = new KvLabel(value, authTextStyle(false, 18, 900, -0.36, std::nullopt, true),
                          KvColor::ink, row);
    v->setObjectName(QStringLiteral("featureValue"));
    h.add(v);
    h.gap(6);
    h.add(new KvLabel(unit.toUpper(), authTextStyle(true, 10, 600, 1.2, std::nullopt, false), KvColor::inkSubtle, row));
    return row;
}

// The bordered grid of the three feature rows.
class WelcomeFeatureGrid : public KvWidget {
public:
    explicit WelcomeFeatureGrid(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("featureGrid"));
        // The margin of 1 leaves room for the border, and the spacing of 1 leaves a gap between
        // rows for the divider lines.
        KvFormBuilder v(this, QMargins(1, 1, 1, 1), 1);
        v.add(welcomeFeatureRow(QStringLiteral("GPS ANALYTICS"), QStringLiteral("41"), QStringLiteral("metrics"), this));
        v.add(welcomeFeatureRow(QStringLiteral("TEAM MANAGEMENT"), QStringLiteral("∞"), QStringLiteral("squads"), this));
        v.add(welcomeFeatureRow(QStringLiteral("LOAD MANAGEMENT"), QStringLiteral("ACWR"), QStringLiteral("live"), this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens().line, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so an inset of 0.5 keeps the whole stroke inside the
        // widget and on full pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Starts at the second row and draws in the gap above it: for a row at y 50 the line is
        // centred on 49.5 and fills pixel row 49. Anything else added as a direct child would get
        // a line too.
        const auto rows = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 1; i < rows.size(); ++i) p.drawLine(QPointF(1, rows[i]->y() - 0.5), QPointF(width() - 1, rows[i]->y() - 0.5));
        // The bars sit inside the rows, so this search is recursive. Taking the accent at paint
        // time makes the bars follow a theme change.
        for (QWidget* bar : findChildren<QWidget*>(QStringLiteral("featureBar"))) {
            QPalette pal = bar->palette();
            pal.setColor(QPalette::Window, tokens().accent);
            bar->setPalette(pal);
        }
    }
};

} // namespace

// Role 4 gives the console and role 2, for example, gives home. A missing user and a user without
// a role both go to role selection, so home is reached only with a role set.
QString authLandingFor(const std::optional<UserModel>& user) {
    if (user && user->role_id == 4) return paths::admin();
    if (!user || !user->role_id) return paths::roleSelect();
    return paths::home();
}

DesktopWelcomePage::DesktopWelcomePage(KvNavigator& navigation, QWidget* parent)
    : DesktopAuthPage(QStringLiteral("DesktopWelcomePage"), navigation, parent) {
    QVBoxLayout* v = form();
    QWidget* column = formWidget();
    addAuthHeading(v, QStringLiteral("STEP 00 · WELCOME"), QStringLiteral("Pick a door."),
                   QStringLiteral("Sign in to pick up a session, or set up a new locker for your squad in under a minute."),
                   {.afterStep = 12, .afterTitle = 8, .after = 32, .leadHeight = 1.55});
    auto* signIn = authButton(AuthButtonLook::filled, QStringLiteral("Sign in"), KvIcon::material(0xea77), column);
    signIn->setObjectName(QStringLiteral("welcomeSignIn"));
    connect(signIn, &KvButtonBase::tapped, this, [this] { open(paths::login()); });
    v->addWidget(signIn);
    v->addSpacing(12);
    auto* create = authButton(AuthButtonLook::outlined, QStringLiteral("Create account"), KvIcon::material(0xe7fe), column);
    create->setObjectName(QStringLiteral("welcomeCreate"));
    connect(create, &KvButtonBase::tapped, this, [this] { open(paths::registration()); });
    v->addWidget(create);
    v->addSpacing(32);
    v->addWidget(new WelcomeFeatureGrid(column));
    v->addSpacing(32);
    v->addWidget(new AuthFooter(QStringLiteral("v0.0.1"), column));
    // Comes last, when the form is complete. This page has no back chip; the sign-in page, which
    // passes true, has one.
    placeInFrame(false, false);
}

DesktopLoginPage::DesktopLoginPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QWidget* parent)
    : DesktopAuthPage(QStringLiteral("DesktopLoginPage"), navigation, parent), container_(container), flow_(flow) {
    QVBoxLayout* v = form();
    QWidget* column = formWidget();
    addAuthHeading(v, QStringLiteral("STEP 01 · WELCOME BACK"), QStringLiteral("Sign in to your locker."), QString());
    v->addSpacing(6 + 2);
    auto* line = new AuthSwitchLine(QStringLiteral("New here?"), QStringLiteral("CREATE AN ACCOUNT →"), column);
    connect(line, &KvButtonBase::clicked, this, [this] { open(paths::registration()); });
    v->addWidget(line);
    v->addSpacing(24);
    // Said on this page only, and only on a machine that cannot keep the sign-in.
    keepNote_ = new QWidget(column);
    keepNote_->setObjectName(QStringLiteral("loginKeepNote"));
    auto* note = new QHBoxLayout(keepNote_);
    note->setContentsMargins(0, 0, 0, 16);
    note->setSpacing(10);
    note->addWidget(new KvIconView(KvIcon::material(MaterialIcons::infoOutline), 16, KvColor::inkMuted, keepNote_), 0, Qt::AlignTop);
    auto* noteText = KvLabel::wrapping(QString::fromLatin1(kAuthCannotKeepSignIn), authTextStyle(false, 12, 400, 0, 1.4, false),
                                       KvColor::inkMuted, keepNote_);
    noteText->setReadableOn(KvColor::background);
    note->addWidget(noteText, 1);
    // Covers a refusal known before the page was built. A refusal that comes later arrives through
    // the signal below, and nothing on this page hides the note again.
    keepNote_->setVisible(!flow.canKeepSignIn());
    // The note is the connection's context object, so the connection ends with it and the captured
    // pointer is not used after its deletion.
    connect(&flow.cloudAuth(), &CloudAuth::sessionKeepingRefused, keepNote_, [note = keepNote_] { note->show(); });
    v->addWidget(keepNote_);
    // Added before the listener below, whose callback writes its text to the banner.
    addErrorBanner();
    // Why the backend ended the session, until the next sign-in.
    reasonWatch_ = container_.listen(
        signOutReasonProvider,
        [this](const QString& reason) {
            // An empty reason is skipped, so clearing the reason does not wipe an error the page
            // is showing.
            if (!reason.isEmpty()) setError(reason);
        },
        true);
    email_ = new DesktopAuthTextField(QStringLiteral("EMAIL ADDRESS"), QString::fromLatin1(kAuthEmailHint), false, KeyboardType::emailAddress,
                                      KeyboardAction::next, column);
    email_->setObjectName(QStringLiteral("loginEmail"));
    v->addWidget(email_);
    v->addSpacing(16);
    password_ = new DesktopAuthTextField(QStringLiteral("PASSWORD"), QString(), true, KeyboardType::text, KeyboardAction::done, column);
    password_->setObjectName(QStringLiteral("loginPassword"));
    connect(password_, &DesktopAuthTextField::submitted, this, &DesktopLoginPage::submit);
    v->addWidget(password_);
    v->addSpacing(6);
    auto* forgot = authButton(AuthButtonLook::link, QStringLiteral("FORGOT?"), {}, column);
    forgot->setObjectName(QStringLiteral("loginForgot"));
    connect(forgot, &KvButtonBase::tapped, this, [this] {
        open(paths::resetPassword() + QStringLiteral("?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email_->text().trimmed())));
    });
    v->addWidget(forgot, 0, Qt::AlignRight);
    v->addSpacing(18);
    // The button and Enter in the password field both end in submit, so its checks hold for either
    // way in.
    button_ = addBusyButton(v, column, QStringLiteral("Sign in"), QStringLiteral("loginSubmit"), [this] { submit(); });
    setInitialFocus(email_->input());
    placeInFrame(true);
}

void DesktopLoginPage::submit() {
    if (isBusy()) return;
    // Spaces around the address are dropped, so one of spaces only counts as empty. The password
    // is taken exactly as typed, since a space may belong to it.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    if (email.isEmpty() || password.isEmpty()) {
        setError(QStringLiteral("Please enter email and password"));
        return;
    }
    // Set before the coroutine starts, so a second Enter or click is turned away by the check at
    // the top.
    setBusy(true);
    setError(QString());
    // Stored before the answer is known, so the address stays there after a failed sign-in too.
    // The route to the code page carries no address, which makes this the place to find it.
    container_.notifier(loginStateProvider).saveEmail(email);
    container_.notifier(loginStateProvider).savePassword(password);
    spawn(signIn(email, password), "DesktopLoginPage.signIn");
}

// The strings are taken by value, so the coroutine keeps its own copies while it is suspended.
QCoro::Task<void> DesktopLoginPage::signIn(QString email, QString password) {
    // The page can be deleted during the wait. The guarded pointer then becomes null, and the
    // local references let the rest run without reading members through a dead page.
    QPointer<DesktopLoginPage> self(this);
    AuthFlow& flow = flow_;
    ProviderContainer& container = container_;
    std::optional<SignInResult> result;
    std::exception_ptr failure;
    try {
        result = co_await flow.signIn(container, email, password);
    } catch (...) {
        // Only kept here, so that success and failure both pass the check below before anything
        // touches the page.
        failure = std::current_exception();
    }
    // A page that is gone or already left shows no error and must not navigate, as that would pull
    // the user away from where they are now.
    if (!self || self->leftByRouter()) co_return;
    // Returns here when the failure was handled. Past this line the request succeeded, so result
    // holds a value and may be dereferenced.
    if (self->endRequest(failure, [](std::exception_ptr f) { return std::optional<QString>(signInErrorText(f)); })) co_return;
    const QString step = result->nextStep;
    if (step == QLatin1String("CONFIRM_SIGN_IN_WITH_NEW_PASSWORD")) {
        self->open(paths::confirmNewPassword());
    } else if (step == QLatin1String("CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE")) {
        // This step replaces the route with go, while the new-password, reset and unconfirmed
        // cases push a page on top of the sign-in page.
        self->go(paths::otp());
    } else if (step == QLatin1String("RESET_PASSWORD")) {
        // An administrator reset the password and a code was mailed: straight to the code step.
        self->open(paths::resetPassword() + QStringLiteral("?step=code&email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    } else if (step == QLatin1String("CONFIRM_SIGN_UP")) {
        StandardSnackbarVariants::warning(self, QStringLiteral("Please verify your email first"));
        self->open(paths::otp());
    } else if (step == QLatin1String("DONE") || result->isSignedIn) {
        // Read after the sign-in, when the user state has been filled. A step not named above and
        // without isSignedIn matches no branch and leaves the user on this page.
        const QString landing = authLandingFor(container.read(userStateProvider));
        // Said only on the way to home; the console and role selection open without it.
        if (landing == paths::home()) StandardSnackbarVariants::success(self, QStringLiteral("Logged in successfully"));
        self->go(landing);
    }
}

} // namespace kv
