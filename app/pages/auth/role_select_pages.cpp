/*
 * Draws two pages for choosing a role, with the cards and the info sheet that go with them. On the
 * first-run screen a tap on the coach card or on "Sign out" starts a static coroutine that knows
 * the screen only through a QPointer, so the work may outlive the widget; both taps are refused
 * while a role is being saved. On the profile's role page the cards are rebuilt from the user
 * state whenever that provider reports a change. A tap on a card there just asks the user notifier
 * for the new role, and the changed order and colours come back through that state.
 */
#include "app/pages/auth/role_select_pages.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/adaptive_app_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_card_frame.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/onboarding/onboarding_page.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

constexpr char32_t kRoleIconSports = 0xea30, kRoleIconFamily = 0xf1a2, kRoleIconLogout = 0xe9ba, kRoleIconEdit = 0xe3c9,
                   kRoleIconAdd = 0xe145;

// The style comes in by value, so the theme's own copy stays as it is. An empty optional leaves
// its field alone: roleStyle(s, {}, 1.5) changes the line height and keeps the weight.
TextStyle roleStyle(TextStyle s, std::optional<int> weight = {}, std::optional<double> height = {}) {
    if (weight) s.fontWeight = weight;
    if (height) s.height = height;
    return s;
}

// For text that lies straight on the page. Labels inside the info card name KvColor::surface
// instead, so they are not made here.
KvLabel* roleText(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = KvLabel::wrapping(text, style, color, parent);
    l->setReadableOn(KvColor::background);
    return l;
}

// Shared by the size hint, which measures with it, and the painter, which draws with it. If the
// two used different styles, the label might no longer fit its button.
TextStyle roleSignOutStyle() { return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}); }

// "Sign out" with its log-out icon, as a text button at least 48 by 48.
KvTileButton* roleSignOutButton(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    const QString label = QStringLiteral("Sign out");
    const KvIcon icon = KvIcon::material(kRoleIconLogout);
    b->setObjectName(QStringLiteral("roleSignOut"));
    b->setAccessibleName(label);
    // The lambdas hold label and icon by value because they are called long after this function
    // has returned. Content 70 wide gives a button 94 wide; content 20 wide would give 44 and is
    // raised to 48.
    b->setSizeHint([label, icon](const KvTileButton& b) {
        const int w = int(KvButtonContent::width(&b, roleSignOutStyle(), label, icon, 18, 8)) + 24;
        return QSize(std::max(48, w), 48);
    });
    // The 18 and 8 must match those in the size hint, or the button is measured for other content
    // than it draws. Hover tints the box only while the button is active, growing with hoverValue
    // up to 8 % of the accent.
    b->setPainter([label, icon](QPainter& p, const KvTileButton& b) {
        const QColor ink = b.isActive() ? b.tokens().readable(b.tokens().accent, b.tokens().background)
                                      : withOpacity(b.tokens().ink, 0.38);
        if (b.isActive() && b.hoverValue() > 0) KvPaint::box(p, b.rect(), 6, withOpacity(b.tokens().accent, 0.08 * b.hoverValue()));
        KvButtonContent::paint(p, QRectF(b.rect()), roleSignOutStyle(), label, icon, 18, 8, ink, b.textScale());
        if (b.keyboardFocused()) KvPaint::focusRing(p, b.rect(), 6, b.tokens().focus);
    });
    return b;
}

// A card with 16 padding on the surface.
class RoleInfoCard : public KvCardFrame {
public:
    explicit RoleInfoCard(QWidget* parent) : KvCardFrame(parent) {}
};

void roleShowInfo(QWidget* context, const QString& info) {
    auto build = [info]() -> QWidget* { return new RoleSelectCustomBottomSheet(info); };
    // spawn is given a task without a result, so this small coroutine awaits the sheet and drops
    // its value. The task goes in as a parameter, which is kept in the coroutine's frame; a
    // capture would die with the temporary lambda while the sheet is still open.
    spawn([](QCoro::Task<std::optional<int>> t) -> QCoro::Task<void> { co_await std::move(t); }(showAdaptiveSheet<int>(context, build)),
          "RoleSelect.showInfo");
}

// noquote stops QDebug from putting the text in quotes and escaping its special characters.
void roleLog(const QString& line) { qCDebug(kvApp).noquote() << line; }


} // namespace

// ---- RoleSavingBar ----------------------------------------------------------------------------

RoleSavingBar::RoleSavingBar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("roleSaving"));
    setFixedHeight(2);
}

void RoleSavingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), withOpacity(tokens().accent, 0.25));
    // A solid third at the left over the pale track; the division drops the remainder, so a width
    // of 100 gives 33. The bar stands still: nothing here moves it.
    p.fillRect(QRect(0, 0, width() / 3, height()), tokens().accent);
}

// ---- RoleSelectScreen -------------------------------------------------------------------------

RoleSelectScreen::RoleSelectScreen(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("RoleSelectScreen"));
    KvFormBuilder v(this);
    // Made before the bar, since it is handed over as one of the bar's actions.
    signOut_ = roleSignOutButton(nullptr);
    connect(signOut_, &KvButtonBase::tapped, this, [this] { signOut(); });
    v.add(new AdaptiveAppBar({.actions = {signOut_}, .showBackButton = false}, this));

    auto* content = new QWidget;
    KvFormBuilder column(content, QMargins(24, 0, 24, 24));
    bar_ = new RoleSavingBar(content);
    // Stays hidden until setSaving(true) shows it.
    bar_->hide();
    column.add(bar_);
    TextStyle brand = roleStyle(KvTheme::of(this).textTheme.headlineLarge, 700);
    auto* name = roleText(QStringLiteral("Korvane"), brand, KvColor::accent, content);
    column.add(name);
    column.gap(8);
    column.add(roleText(QStringLiteral("Welcome! Sign up as a coach to manage your team's performance tracking."),
                               KvTheme::of(this).textTheme.titleMedium, KvColor::ink, content));
    column.gap(32);
    coachCard_ = new RoleCard(QStringLiteral("Coach"),
                              QStringLiteral("Meticulously analyze and monitor the performance of your team players with "
                                             "comprehensive GPS tracking and load management."),
                              [this] { chooseCoach(); }, argb(0xFFC44800), KvIcon::material(kRoleIconSports), content);
    coachCard_->setMinimumHeight(220);
    column.add(coachCard_);
    column.gap(24);

    auto* info = new RoleInfoCard(content);
    KvFormBuilder iv(info, QMargins(16, 16, 16, 16));
    auto* icon = new KvIconButton(KvIcon::material(MaterialIcons::info), QString(), 20, KvColor::accent, info);
    // An icon button used as a mere picture: without focus it is no tab stop, and mouse events
    // pass through it, so it does not react like a button.
    icon->setFocusPolicy(Qt::NoFocus);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* heading = KvLabel::wrapping(QStringLiteral("Coach-Centric Platform"), roleStyle(KvTheme::of(this).textTheme.titleMedium, 700),
                                      KvColor::accent, info);
    heading->setReadableOn(KvColor::surface);
    iv.row({{icon}, {heading, 1}}, 8);
    iv.gap(12);
    auto* lead = KvLabel::wrapping(QStringLiteral("Korvane is designed specifically for coaches to manage teams, track player "
                                                  "performance, and prevent injuries through advanced GPS analytics."),
                                   roleStyle(KvTheme::of(this).textTheme.bodyMedium, {}, 1.5), KvColor::ink, info);
    iv.add(lead);
    iv.gap(8);
    // One label a line: the labels do not break at line feeds.
    for (const char* line : {"• Manage multiple teams and players", "• Track 41 comprehensive GPS metrics",
                             "• Monitor load management and injury risk", "• Generate detailed performance reports"})
        iv.add(KvLabel::wrapping(QString::fromUtf8(line), roleStyle(KvTheme::of(this).textTheme.bodySmall, {}, 1.6), KvColor::ink, info));
    column.add(info);
    column.gap(16);
    column.stretch(1);

    auto* scroll = new KvScrollArea(new KvTabletPageWidth(content), Qt::Vertical, this);
    v.add(scroll, 1);
    // Done last because Qt links only widgets that share a window, and the coach card joins this
    // one only once its content is inside the scroll area.
    setTabOrder(signOut_, coachCard_);
}

void RoleSelectScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

// The one place that changes the saving state, so the flag, the bar and the two controls cannot
// drift apart. chooseCoach turns it on; runChooseCoach turns it off on each way out, provided the
// screen still exists.
void RoleSelectScreen::setSaving(bool saving) {
    saving_ = saving;
    bar_->setVisible(saving);
    signOut_->setActive(!saving);
    coachCard_->setEnabled(!saving);
}

void RoleSelectScreen::chooseCoach() {
    // The method is public, so the flag is checked here and not left to the disabled card alone.
    if (saving_) return;
    // Must come before the coroutine is called: a QCoro task runs at once up to its first
    // suspension, and one that finished there would have its setSaving(false) undone by a later
    // setSaving(true).
    setSaving(true);
    spawn(runChooseCoach(QPointer<RoleSelectScreen>(this), &container_, navigation_), "RoleSelectScreen.chooseCoach");
}

// Static, with all it needs passed in, because the screen may be deleted during the await; self is
// therefore tested before each use. The container and the navigator have no such guard and must
// outlive the save.
QCoro::Task<void> RoleSelectScreen::runChooseCoach(QPointer<RoleSelectScreen> self, ProviderContainer* container,
                                                  KvNavigator& navigation) {
    std::exception_ptr failure;
    try {
        co_await container->notifier(userProvider).updateUserRole(int(RoleId::coach));
        const std::optional<UserModel> user = container->read(userStateProvider);
        // A return without an exception is not yet taken as success. The role is read back from
        // the user state, and a missing user, an empty role or any role but coach counts as a
        // failed save.
        if (!user || user->role_id != RoleId::coach) {
            if (self) {
                StandardSnackbarVariants::error(self, QStringLiteral("Couldn't save your role. Please check your connection and try again."));
                // The early return skips the reset at the end of the function, so the screen has
                // to be released here too.
                self->setSaving(false);
            }
            co_return;
        }
        // Both values are set before the push, so they are in place when the onboarding page is
        // built. They are set even if this screen has gone meanwhile; only the navigation depends
        // on it.
        container->notifier(firstTimeOnboardingProvider).set(true);
        container->notifier(selectedValueProvider).set(QStringLiteral("Coach"));
        if (self) navigation.pushWith(paths::onboarding(), std::any(int(RoleId::coach)));
    } catch (...) {
        failure = std::current_exception();
    }
    // The log line is written whether or not the screen still exists, the message only if it does.
    // This path then runs on to the common reset below.
    if (failure) {
        roleLog(QStringLiteral("Role select failed: ") + exceptionText(failure));
        if (self) StandardSnackbarVariants::error(self, QStringLiteral("Couldn't save your role. Please try again."));
    }
    // Also reached after success: onboarding is pushed on top of this screen, so the user may come
    // back to it and must find the card and the button working again.
    if (self) self->setSaving(false);
}

void RoleSelectScreen::signOut() {
    // Keeps a sign-out from starting while a role update is still running.
    if (saving_) return;
    spawn(runSignOut(QPointer<RoleSelectScreen>(this), &container_, navigation_), "RoleSelectScreen.signOut");
}

QCoro::Task<void> RoleSelectScreen::runSignOut(QPointer<RoleSelectScreen> self, ProviderContainer* container, KvNavigator& navigation) {
    std::exception_ptr failure;
    try {
        // The qualifier is needed: inside the class, plain signOut would find the member function
        // and hide the free one.
        co_await kv::signOut(*container);
        // Not tied to self, unlike the push to onboarding: the welcome page has to be opened even
        // if this screen was removed while the sign-out ran.
        navigation.go(paths::welcome());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        roleLog(QStringLiteral("Sign out from role select failed: ") + exceptionText(failure));
        if (self) StandardSnackbarVariants::error(self, QStringLiteral("Couldn't sign you out. Please try again."));
    }
}

// ---- role cards -------------------------------------------------------------------------------

std::vector<RoleCardModel> roleCardsFor(const std::optional<UserModel>& user) {
    // The last value of each entry tells the role page whether to show the card. It needs a user
    // with an id for that profile, so without a user no card is visible.
    std::vector<RoleCardModel> cards{
        {RoleId::player, QStringLiteral("Player"), 0xFF2196F3, QStringLiteral("The Player role lets you track all of your personal data."),
         {QStringLiteral("sports_rugby"), false}, user && user->playerId.has_value()},
        {RoleId::coach, QStringLiteral("Coach"), 0xFFFF9800, QStringLiteral("The Coach role lets you track all of your players data."),
         {QStringLiteral("sports"), false}, user && user->coachId.has_value()},
        // Parent profiles can no longer be created: the role is not offered.
        {RoleId::parent, QStringLiteral("Parent"), 0xFF4CAF50, QStringLiteral("The Parent role lets you track all of your child's sport data."),
         {QStringLiteral("family_restroom"), false}, false},
    };
    if (user && user->role_id) {
        const int64_t current = *user->role_id;
        // Moves the current role to the front and keeps the others in their order. With coach as
        // the current role the list becomes coach, player, parent; a role that matches no card
        // leaves it as it was.
        std::stable_partition(cards.begin(), cards.end(), [current](const RoleCardModel& c) { return c.id == current; });
    }
    return cards;
}

UserRoleCard::UserRoleCard(ProviderContainer& container, const RoleCardModel& card, KvNavigator& navigation,
                           QWidget* parent)
    : KvTapWidget(parent), container_(container), card_(card), navigation_(navigation) {
    setObjectName(QStringLiteral("UserRoleCard"));
    setAccessibleName(card.name);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(220);
    // Part 0 is the info icon and the other part the edit icon, as numbered by partAt.
    connect(this, &KvButtonBase::partTapped, this, [this](int part) { part == 0 ? showInfo() : edit(); });
    // The holder ignores the role that is already the current one.
    connect(this, &KvButtonBase::clicked, this,
            [this] { spawn(container_.notifier(userProvider).updateUserRole(int(card_.id)), "UserRoleCard.updateUserRole"); });
}

int UserRoleCard::partAt(const QPoint& pos) const {
    // The info icon is tested first, so it wins where the two areas overlap, which happens on a
    // card narrower than 96. A result of -1 means that neither icon was hit.
    if (infoButtonRect().contains(pos)) return 0;
    return editButtonRect().contains(pos) ? 1 : -1;
}

// Reads the state afresh at each call, so a repaint shows the role as it is then. A user whose
// role is empty matches no card.
bool UserRoleCard::isCurrent() const {
    const std::optional<UserModel> user = container_.read(userStateProvider);
    return user && user->role_id == card_.id;
}

QRect UserRoleCard::infoButtonRect() const { return QRect(4, 4, 44, 44); }
// Mirrors the info area: on a card 400 wide it starts at 352 and ends at 396, leaving the same 4
// at the edge.
QRect UserRoleCard::editButtonRect() const { return QRect(width() - 48, 4, 44, 44); }

void UserRoleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    const QColor color = argb(card_.color);
    // The other roles' cards are the colour at 70 % over the page.
    const QColor fill = current ? color : mixColor(tokens().background, color, 0.7);
    // The half-pixel inset puts the centre of a one-pixel outline in the middle of the pixels,
    // which keeps it sharp and inside the widget.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill, withOpacity(Qt::white, 0.18));
    // Chosen for the fill as painted, not for the role's pure colour: after mixing with the page,
    // another ink may be the readable one.
    const QColor ink = tokens().onFill(fill);
    // Goes by the id; a role that is neither player nor coach gets the family picture.
    const char32_t glyph = card_.id == RoleId::player ? MaterialIcons::sportsRugby
                           : card_.id == RoleId::coach ? kRoleIconSports
                                                       : kRoleIconFamily;
    // The role's picture above its name, each on the plain fill so both stay readable.
    paintKvIcon(p, QRectF(0, 24, width(), 100), KvIcon::material(glyph), 96, ink);
    const TextStyle name = KvTheme::sansStyle({.fontSize = 40, .fontWeight = 800, .letterSpacing = -0.5});
    p.setPen(ink);
    // The box starts at 132, below the picture's band that ends at 124, and stops 16 above the
    // bottom edge. At the minimum height of 220 that leaves 72 for the name, and one too long for
    // it ends in an ellipsis.
    KvText::draw(p, QRectF(24, 132, width() - 48, height() - 148), name, card_.name,
                 {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true});
    const QColor iconInk = current ? ink : withOpacity(ink, 0.7);
    paintKvIcon(p, infoButtonRect(), KvIcon::material(MaterialIcons::infoOutline), 24, iconInk);
    paintKvIcon(p, editButtonRect(), KvIcon::material(kRoleIconEdit), 24, iconInk);
    if (hasFocus()) KvPaint::focusRing(p, rect(), 8, tokens().focus);
}

void UserRoleCard::showInfo() { roleShowInfo(this, card_.info); }

void UserRoleCard::edit() {
    // Set before navigating, so the name is already there when the next page is built.
    container_.notifier(selectedValueProvider).set(card_.name);
    navigation_.go(paths::profileViewRole());
}

// The two icons are only painted and cannot take the focus themselves; these keys are the
// keyboard's way to them. Other keys go on to the base class, which keeps its own handling.
void UserRoleCard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_I) {
        showInfo();
        return;
    }
    if (e->key() == Qt::Key_E) {
        edit();
        return;
    }
    KvTapWidget::keyPressEvent(e);
}

// ---- UserRoleSelect ---------------------------------------------------------------------------

UserRoleSelect::UserRoleSelect(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("UserRoleSelect"));
    KvFormBuilder v(this);

    auto* back = new KvIconButton(KvIcon::material(MaterialIcons::arrowBack), QStringLiteral("Back"), 24, KvColor::ink);
    back->setObjectName(QStringLiteral("roleBack"));
    connect(back, &KvButtonBase::tapped, this, [this] {
        // This page sits in the profile branch: the branch is put back at its start first, so
        // PROFILE in the sidebar opens the profile, not this page again.
        navigation_.go(paths::profile());
        navigation_.go(paths::home());
    });
    auto* title = new QWidget;
    KvFormBuilder row(KvFormBuilder::rowLayout(title, QMargins(0, 0, 56, 0), 0));
    // The 44 gap before the label and the equally wide titleEnd_ after it balance each other
    // between the two stretches. rebuild shows titleEnd_ only while the add button is hidden.
    row.stretch(1);
    row.gap(44);
    auto* label = new KvLabel(QStringLiteral("Role Select"), KvTheme::of(this).textTheme.titleLarge, KvColor::ink, title);
    row.add(label);
    titleEnd_ = new QWidget(title);
    titleEnd_->setFixedWidth(44);
    row.add(titleEnd_);
    row.stretch(1);
    add_ = new KvIconButton(KvIcon::material(kRoleIconAdd), QStringLiteral("Add a role profile"), 24, KvColor::inkMuted);
    add_->setObjectName(QStringLiteral("roleAdd"));
    connect(add_, &KvButtonBase::tapped, this, [this] {
        navigation_.pushWith(paths::profileAddRole(), std::any());
    });
    auto* addHolder = addHolder_ = new QWidget;
    KvFormBuilder ah(KvFormBuilder::rowLayout(addHolder, QMargins(0, 0, 12, 0), -1));
    ah.add(add_);
    bar_ = new AdaptiveAppBar({.title = title, .leading = back, .actions = {addHolder}, .centerTitle = true}, this);
    v.add(bar_);

    body_ = new QWidget;
    column_ = new QVBoxLayout(body_);
    column_->setSpacing(0);
    // The scroll area and the page-width holder set the body's width, so the padding has to follow
    // the body's own resizes and not this page's.
    body_->installEventFilter(this);
    auto* scroll = new KvScrollArea(new KvTabletPageWidth(body_), Qt::Vertical, this);
    v.add(scroll, 1);
    // The callback ignores the value it is given, since rebuild reads the state itself; the direct
    // call below and later changes thus take the same path. The bar, the add button and the column
    // must all exist by now, because rebuild uses them.
    user_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { rebuild(); });
    rebuild();
}

UserRoleSelect::~UserRoleSelect() = default;

int UserRoleSelect::sidePadding() const { return displayWidth(this) >= 1000 ? 400 : 32; }

void UserRoleSelect::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

// Half of what is left beside a 320 card, held between 0 and the wanted padding. With 400 wanted,
// a body of 1200 has 440 to spare and gets 400, while one of 800 gets 240 and keeps its cards at
// 320. A body of 300 would give -10 and gets 0.
int UserRoleSelect::appliedPadding() const { return std::clamp((body_->width() - 320) / 2, 0, sidePadding()); }

void UserRoleSelect::applyPadding() {
    const int side = appliedPadding();
    column_->setContentsMargins(side, 4, side, 4);
}

bool UserRoleSelect::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: it goes on to the base class, so the body still handles its own
    // resize.
    if (watched == body_ && event->type() == QEvent::Resize) applyPadding();
    return KvWidget::eventFilter(watched, event);
}

// The search has to go down the tree, as each card sits inside an entry widget. Cards from an
// earlier build are not found, because rebuild takes them out of the body at once.
QList<UserRoleCard*> UserRoleSelect::cards() const { return body_->findChildren<UserRoleCard*>(); }
// Asks isHidden and not isVisible, which would be false for every child as long as the page itself
// is not on screen.
bool UserRoleSelect::addButtonShown() const { return !add_->isHidden(); }
bool UserRoleSelect::emptyMessageShown() const { return empty_ && !empty_->isHidden(); }

void UserRoleSelect::rebuild() {
    // takeAt hands over the layout item, and deleting that leaves its widget alive; so the two are
    // disposed of separately. The closing stretch is an item without a widget, hence the test.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once; deleted once the event that led here is over.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The old message widget is now waiting for deletion, and emptyMessageShown must not look at
    // it.
    empty_ = nullptr;
    const std::optional<UserModel> user = container_.read(userStateProvider);
    const bool hasCoach = user && user->coachId.has_value();
    const bool showAdd = !user || hasCoach;
    // The bar shows its actions itself: the holder stays and shrinks to nothing.
    add_->setVisible(showAdd);
    addHolder_->layout()->setContentsMargins(0, 0, showAdd ? 12 : 0, 0);
    addHolder_->updateGeometry();
    // The bar places its pieces when resized: let it place them again.
    QResizeEvent again(bar_->size(), bar_->size());
    // sendEvent delivers before it returns, so the event may live on the stack and the bar has
    // already placed its pieces when the next line runs.
    QCoreApplication::sendEvent(bar_, &again);
    titleEnd_->setVisible(!showAdd);
    applyPadding();

    if (user && !hasCoach) {
        empty_ = new QWidget(body_);
        KvFormBuilder ev(empty_, QMargins(0, 12, 0, 0));
        auto* none = new KvLabel(QStringLiteral("No profiles added"), AppTypography::bodyBold(this), KvColor::accent, empty_);
        none->setAlignment(Qt::AlignHCenter);
        none->setReadableOn(KvColor::background);
        ev.add(none);
        ev.gap(16);
        for (const char* line : {"You currently don't have any profiles. ", "Click the add button to add a profile."}) {
            auto* l = KvLabel::wrapping(QString::fromUtf8(line), AppTypography::body(this), KvColor::ink, empty_);
            l->setMaxLines(3);
            l->setAlignment(Qt::AlignHCenter);
            l->setContentsMargins(40, 0, 40, 0);
            ev.add(l);
        }
        column_->addWidget(empty_);
    }
    const std::vector<RoleCardModel> models = roleCardsFor(user);
    for (size_t i = 0; i < models.size(); ++i) {
        const RoleCardModel& m = models[i];
        if (!m.isVisible) continue;
        auto* entry = new QWidget(body_);
        KvFormBuilder ev(entry, QMargins(0, 12, 0, 12));
        // i counts hidden models as well, so only the very first model can carry the headings. If
        // that one is hidden, say with parent as the current role, no card gets them.
        const bool headed = i == 0 && hasCoach;
        // Adds to the current entry's builder through references, so it is valid only within this
        // pass of the loop.
        auto heading = [&](const char* text) {
            ev.gap(12);
            auto* h = new KvLabel(QString::fromUtf8(text), AppTypography::heading3(this), KvColor::ink, entry);
            h->setReadableOn(KvColor::background);
            ev.add(h);
        };
        if (headed) heading("Current Role");
        if (headed) ev.gap(12);
        // The card keeps its own copy of the model, as the vector is gone when rebuild returns.
        ev.add(new UserRoleCard(container_, m, navigation_, entry));
        // Placed under the current card but in the same entry, so it stands as the heading of the
        // cards that follow.
        if (headed) heading("Secondary Roles");
        column_->addWidget(entry);
    }
    // Takes up the spare height, which keeps the entries together at the top.
    column_->addStretch(1);
}

// ---- RoleSelectCustomBottomSheet --------------------------------------------------------------

RoleSelectCustomBottomSheet::RoleSelectCustomBottomSheet(const QString& info, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("RoleSelectCustomBottomSheet"));
    TextStyle label = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 0.672});
    label.family = QStringLiteral("Barlow");
    auto* caption = new KvLabel(QStringLiteral("INFO"), label, KvColor::inkSubtle, this);
    const TextStyle body = KvTheme::sansStyle({.fontSize = 14, .height = 1.5});
    auto* text = KvLabel::wrapping(info, body, KvColor::inkMuted, this);
    text->setObjectName(QStringLiteral("roleInfoText"));
    // Under the handle bar and its padding.
    KvFormBuilder(this, QMargins(20, 36, 20, 24)).field(caption, text, 10);
}

void RoleSelectCustomBottomSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tokens().background);
    // The handle is centred, so a sheet 400 wide has it at x 182. It reaches from 16 to 20, and
    // the text's top margin of 36 leaves another 16 below it.
    KvPaint::box(p, QRectF((width() - 36) / 2.0, 16, 36, 4), 2, tokens().lineStrong);
}

} // namespace kv
