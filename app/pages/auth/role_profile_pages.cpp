/*
 * Builds two pages around the role read from selectedValueProvider: a form that adds a role
 * profile, and one that shows the signed-in user's stored profile for it. On the add form, typed
 * text and chosen sports flow into pending profile notifiers, and submit() checks the input before
 * starting a coroutine that saves, reports through a snackbar and navigates. The view form is
 * rebuilt from userStateProvider whenever that changes. Both open the same picker sheets, and
 * their submit buttons share one busy flag, isUpdatingProvider. Work that outlasts a tap holds
 * widgets through QPointer, since the page may be gone when it resumes.
 */
#include "app/pages/auth/role_profile_pages.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/player_model.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/form_validators.h"
#include "app/utils/phone_input.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString kProfileErrorText = QStringLiteral("An error occurred. Please try again.");

// noquote() keeps qCDebug from wrapping the QString in quotes and escaping its characters.
void profileLog(const QString& line) { qCDebug(kvApp).noquote() << line; }

// Ends a profile update: a failure is logged and shown. True when there was none and the page is
// still there.
bool profileUpdateEnded(QWidget* page, ProviderContainer* container, std::exception_ptr failure) {
    // Clearing the busy flag comes first, so the submit buttons are released on success, on
    // failure and when the page has already closed.
    container->notifier(isUpdatingProvider).stopUpdating();
    if (failure) {
        // The failure is logged even without a page; only the snackbar needs a live widget to
        // attach to.
        profileLog(exceptionText(failure));
        if (page) StandardSnackbarVariants::error(page, kProfileErrorText);
        return false;
    }
    // A true result lets the caller use its page pointer without another check, but only until its
    // next co_await.
    return page != nullptr;
}

// Where a saved profile form leads: home at the end of a new account's first run, else the role
// list.
void leaveProfileForm(ProviderContainer* container, KvNavigator& navigation, bool firstTime) {
    // Callers read the first-run flag before their save begins and pass it in, so the choice made
    // here rests on the state at submit time.
    if (!firstTime) {
        navigation.go(paths::profileRoles());
        return;
    }
    // Ends the first run, so the next profile added by this account leads to the role list
    // instead.
    container->notifier(firstTimeOnboardingProvider).set(false);
    // The profile's own page first: its branch keeps the last page shown in it, and the form is
    // no page to come back to.
    navigation.go(paths::profile());
    navigation.go(paths::home());
}

// A caption above a control, the way the forms label their pick fields.
KvLabel* profileCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink, parent);
    l->setReadableOn(KvColor::background);
    return l;
}

// An empty validator means the field carries no check of its own. The add form relies on this and
// checks the age group itself in submit().
KvFormField* profileField(const QString& label, const std::optional<QString>& hint, const std::optional<QString>& initial,
                          QWidget* parent, Validator validator = {}) {
    KvFormField::Options o;
    o.hint = hint;
    o.initialValue = initial;
    o.validator = std::move(validator);
    return new KvFormField(label, std::move(o), parent);
}

// The form's scroll body inside the 720-wide tablet page, on the background.
QVBoxLayout* profileBody(QWidget* page, QVBoxLayout* pageColumn, int sidePadding) {
    // The caller fills the returned column, which lies inside the scroll area, while the app bar
    // stays outside it in pageColumn. The stretch factor of 1 gives the scroll area the height
    // left under the bar.
    auto* content = new QWidget;
    QVBoxLayout* column = KvFormBuilder(content, QMargins(sidePadding, 0, sidePadding, 24)).column();
    auto* scroll = new KvScrollArea(new KvTabletPageWidth(content), Qt::Vertical, page);
    pageColumn->addWidget(scroll, 1);
    return column;
}

QWidget* profileTitle(const QString& text, int rightPadding) {
    auto* holder = new QWidget;
    auto* label = new KvLabel(text, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, holder);
    label->setObjectName(QStringLiteral("profileTitle"));
    KvFormBuilder::rowLayout(holder, QMargins(0, 0, rightPadding, 0), -1, {{label}});
    return holder;
}

// Opens a picker sheet and hands a non-empty answer to done.
void profilePick(QWidget* context, WidgetBuilder builder, std::function<void(const QString&)> done) {
    // This lambda is a coroutine that outlives the call to profilePick, so it must capture
    // nothing: captures would sit in the local closure object, which is destroyed on return. Its
    // parameters are taken by value and therefore live in the coroutine frame.
    auto run = [](QPointer<QWidget> ctx, QCoro::Task<std::optional<QString>> sheet,
                  std::function<void(const QString&)> then) -> QCoro::Task<void> {
        const std::optional<QString> picked = co_await std::move(sheet);
        // Three cases end without a callback: the context widget was destroyed while the sheet was
        // open, the sheet closed without an answer, or the answer was an empty string.
        if (ctx && picked && !picked->isEmpty()) then(*picked);
    };
    spawn(run(QPointer<QWidget>(context), AdaptiveSheet::show<QString>(context, std::move(builder)), std::move(done)),
          "RoleProfile.pick");
}

// Opens the picker sheet and writes the picked text into the field, while the field lives.
template <typename Sheet>
void profilePickInto(QWidget* context, ProviderContainer& container, RoleProfilePickField* field) {
    ProviderContainer* c = &container;
    // The field is tracked on its own, apart from the context page, because
    // UserProfilePage::rebuild can replace its fields while a sheet is still open. The answer is
    // then dropped once the old field is deleted.
    QPointer<RoleProfilePickField> target = field;
    profilePick(context, [c]() -> QWidget* { return new Sheet(*c); }, [target](const QString& picked) {
        if (target) target->setText(picked);
    });
}

// A sheet of tappable rows; a tap runs chosen with the row's text.
QWidget* profileSheet(const QString& title, const QStringList& rows, const QString& emptyText,
                      std::function<void(QWidget*, const QString&)> chosen) {
    auto* sheet = new QWidget;
    KvFormBuilder v(sheet, QMargins(16, 16, 16, 16), 4);
    v.add(new KvLabel(title, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, sheet));
    // The message stands in for the rows, so an empty list still gives a sheet with something to
    // read.
    if (rows.isEmpty()) v.add(KvLabel::wrapping(emptyText, KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, sheet));
    for (const QString& text : rows) {
        auto* row = new KvOptionRow(text, std::nullopt, false, std::nullopt, sheet);
        // Each connection keeps its own copies of the text and of chosen, since both parameters
        // are gone by the time a row is tapped. The sheet is passed along so that chosen can close
        // the route it sits in.
        QObject::connect(row, &KvOptionRow::tapped, sheet, [sheet, text, chosen] { chosen(sheet, text); });
        v.add(row);
    }
    return sheet;
}

QStringList profileSportTitles(ProviderContainer& container) {
    QStringList out;
    // No value here means the options have not loaded. The result is then an empty list, the same
    // as for a loaded list without entries, so the sheet shows its empty text in both cases.
    const std::optional<std::vector<SportOptionModel>> loaded = container.read(updatedSportOptionsModelProvider);
    if (loaded)
        for (const SportOptionModel& o : *loaded) out << o.title;
    return out;
}


// Age group, school and club, written into the pending profile as they are typed.
template <typename Pending>
void addProfileDetailFields(QWidget* page, QVBoxLayout* column, Pending& pending, KvFormField*& ageGroup,
                            KvFormField*& school, KvFormField*& club) {
    // The three pointers are references to the page's members, so the page can reach the fields
    // later, for example to validate the age group. The lambdas hold pending by reference as well,
    // which requires the notifier to live as long as these connections; the page's subscriptions
    // in keep_ serve that purpose.
    ageGroup = profileField(QStringLiteral("Age Group"), QStringLiteral("Enter your Age Group"), std::nullopt, page);
    QObject::connect(ageGroup, &KvFormField::changed, page, [&pending](const QString& t) { pending.setAgeGroup(t); });
    school = profileField(QStringLiteral("School"), QStringLiteral("Enter your School (Optional)"), std::nullopt, page);
    QObject::connect(school, &KvFormField::changed, page, [&pending](const QString& t) { pending.setSchool(t); });
    club = profileField(QStringLiteral("Club"), QStringLiteral("Enter your Club (Optional)"), std::nullopt, page);
    QObject::connect(club, &KvFormField::changed, page, [&pending](const QString& t) { pending.setClub(t); });
    for (KvFormField* f : {ageGroup, school, club}) {
        column->addSpacing(20);
        column->addWidget(f);
    }
}

} // namespace

// ---- RoleProfilePickField ---------------------------------------------------------------------

RoleProfilePickField::RoleProfilePickField(const QString& text, QWidget* parent) : KvTapWidget(parent), text_(text) {
    // StrongFocus accepts focus by Tab as well as by click, so the field can be reached from the
    // keyboard; the outline drawn in paintEvent shows when it has it.
    setFocusPolicy(Qt::StrongFocus);
    setClickable(true);
    setFixedHeight(48);
    setAccessibleName(text);
}

// The accessible name follows the shown text, so assistive tools announce the current choice.
// Nothing is emitted, so a caller that needs the value stored must do that itself.
void RoleProfilePickField::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void RoleProfilePickField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a thin outline on pixel centres, which keeps it crisp under
    // antialiasing and inside the widget.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().surface, hasFocus() ? tokens().focus : tokens().lineStrong);
    p.setPen(tokens().ink);
    const TextStyle style = KvTheme::sansStyle({.fontSize = 15});
    // At a width of 240 the text gets 192 pixels starting at 14, and the arrow below gets 24
    // pixels starting at 204, which leaves 12 free at the right edge. Longer text is cut with an
    // ellipsis.
    KvText::draw(p, QRectF(14, 0, width() - 48, height()), style, text_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    paintKvIcon(p, QRectF(width() - 36, 0, 24, height()), KvIcon::material(MaterialIcons::arrowDropDown), 24, tokens().inkMuted);
}

// The outline colour depends on hasFocus(), so gaining or losing focus has to request a repaint.
void RoleProfilePickField::focusInEvent(QFocusEvent* e) {
    KvTapWidget::focusInEvent(e);
    update();
}

void RoleProfilePickField::focusOutEvent(QFocusEvent* e) {
    KvTapWidget::focusOutEvent(e);
    update();
}

// ---- sheets -----------------------------------------------------------------------------------

PreferredSportBottomSheet::PreferredSportBottomSheet(ProviderContainer& container, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("PreferredSportBottomSheet"));
    // Only the title travels back as the route's result; nothing is stored here. A caller that
    // needs the sport's value has to look it up by title, as AddProfileFormPage::pickSport does.
    KvFormBuilder(this).add(profileSheet(QStringLiteral("Preferred Sport"), profileSportTitles(container), QStringLiteral("No sports to choose from."),
                              [](QWidget* sheet, const QString& title) { closeRouteOf(sheet, title); }));
}

SportPositionsBottomsheet::SportPositionsBottomsheet(ProviderContainer& container, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("SportPositionsBottomsheet"));
    QStringList rows;
    // The rows depend on the sport in the pending player profile, which
    // AddProfileFormPage::sportsChanged sets. They are read once while the sheet is built, so a
    // change of sport shows up the next time it opens. Entries without a position name are left
    // out.
    const std::optional<std::vector<SportPositionModel>> loaded = container.read(updatedSportPositionsModelProvider);
    if (loaded)
        for (const SportPositionModel& p : positionsOfSport(*loaded, container.read(createPlayerStateProvider).preferred_sport))
            if (p.position) rows << *p.position;
    ProviderContainer* c = &container;
    KvFormBuilder(this).add(profileSheet(QStringLiteral("Preferred Position"), rows, QStringLiteral("No positions for this sport."),
                              [c](QWidget* sheet, const QString& position) {
                                  profileLog(QStringLiteral("Position: ") + position);
                                  // The position is stored in the pending profile before the route
                                  // closes, so it is already in place when the opener receives the
                                  // text. The opener then only has to update its field.
                                  c->notifier(createPlayerStateProvider).setPosition(position);
                                  closeRouteOf(sheet, position);
                              }));
}

// ---- buttons ----------------------------------------------------------------------------------

KvButton* roleProfileButton(ProviderContainer& container, const QString& label, QWidget* parent) {
    // The button starts with the current busy state, and the subscription below carries later
    // changes. A button created in the middle of a save therefore shows as busy at once.
    auto* button = KvButton::primary(label, {}, container.read(isUpdatingProvider), parent);
    button->setObjectName(QStringLiteral("profileSubmit"));
    button->setFixedWidth(400);
    button->setMinimumHeight(48);
    // The subscription is allocated on the heap so that it can last as long as the button, and the
    // destroyed handler deletes it. UserProfilePage makes a new button on each rebuild, so without
    // that handler the listeners would pile up.
    auto* sub = new ProviderSubscription(
        container.listen(isUpdatingProvider, [b = QPointer<KvButton>(button)](const bool& busy) {
            if (b) b->setBusy(busy);
        }));
    QObject::connect(button, &QObject::destroyed, [sub] { delete sub; });
    return button;
}

// ---- AddProfileFormPage -----------------------------------------------------------------------

AddProfileFormPage::AddProfileFormPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), role_(container.read(selectedValueProvider)) {
    setObjectName(QStringLiteral("AddProfileFormPage"));
    // The pending profiles and the options live while the page is shown.
    keep_.push_back(container_.listen(createPlayerStateProvider, [](const PlayerAddModel&) {}));
    // The listeners do nothing; holding the subscriptions is the point. The coach fields write
    // into this notifier from lambdas that keep a reference to it.
    keep_.push_back(container_.listen(createCoachStateProvider, [](const CoachModel&) {}));
    keep_.push_back(container_.listen(selectedValueProvider, [](const std::optional<QString>&) {}));
    keep_.push_back(container_.listen(sportOptionStateProvider, [](const AsyncValue<std::vector<SportOptionModel>>&) {}));
    keep_.push_back(container_.listen(sportPositionsStateProvider, [](const AsyncValue<std::vector<SportPositionModel>>&) {}));
    keep_.push_back(container_.listen(updatedSportOptionsModelProvider, [](const std::optional<std::vector<SportOptionModel>>&) {}));
    keep_.push_back(container_.listen(updatedSportPositionsModelProvider, [](const std::optional<std::vector<SportPositionModel>>&) {}));
    KvFormBuilder page(this);
    page.add(new AdaptiveAppBar({.title = profileTitle(titleText(), 38)}, this));
    QVBoxLayout* column = profileBody(this, page.column(), 22);
    // The role was read once in the initializer list, so a later change of the selection does not
    // switch the form. An absent role compares unequal to all three names and reaches the last
    // branch, which shows a message and creates neither fields nor a submit button.
    if (role_ == QLatin1String("Player")) buildPlayerForm(column);
    else if (role_ == QLatin1String("Coach")) buildCoachForm(column);
    else if (role_ == QLatin1String("Parent")) buildParentForm(column);
    else column->addWidget(profileCaption(QStringLiteral("Something Went Wrong"), this));
    column->addStretch(1);
}

// With the role "Coach" this gives "Add Coach"; with no role chosen it gives "Add Profile".
QString AddProfileFormPage::titleText() const { return role_ ? QStringLiteral("Add ") + *role_ : QStringLiteral("Add Profile"); }

void AddProfileFormPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void AddProfileFormPage::buildPlayerForm(QVBoxLayout* column) {
    column->addSpacing(20);
    column->addWidget(profileCaption(QStringLiteral("Sports *"), this));
    column->addSpacing(4);
    // The selector reports each change to sportsChanged, which hands the new list back to it
    // through setSelectedSports; the page's selected_ is the copy that submit() checks.
    sports_ = new PlayerSportsSelector(container_, {.onChanged = [this](const SportSelection& s) { sportsChanged(s); }}, this);
    column->addWidget(sports_);
    positionBlock_ = new QWidget(this);
    auto* positionCaption = profileCaption(QStringLiteral("Preferred Position"), positionBlock_);
    position_ = new RoleProfilePickField(QStringLiteral("Select Position"), positionBlock_);
    position_->setObjectName(QStringLiteral("profilePosition"));
    connect(position_, &RoleProfilePickField::tapped, this, [this] { pickPosition(); });
    KvFormBuilder(positionBlock_, QMargins(0, 20, 0, 0)).field(positionCaption, position_, 8);
    // Positions belong to a sport, so the block stays hidden until sportsChanged receives at least
    // one.
    positionBlock_->hide();
    column->addWidget(positionBlock_);
    auto& pending = container_.notifier(createPlayerStateProvider);
    addProfileDetailFields(this, column, pending, ageGroup_, school_, club_);
    addSubmitButton(column, QStringLiteral("Add Profile"));
}

// Shared by the coach and parent forms. The player form uses the multi-sport selector instead, so
// sport_ stays null there.
void AddProfileFormPage::addSportPicker(QVBoxLayout* column) {
    column->addSpacing(20);
    column->addWidget(profileCaption(QStringLiteral("Preferred Sport"), this));
    column->addSpacing(8);
    sport_ = new RoleProfilePickField(QStringLiteral("Select Sport"), this);
    sport_->setObjectName(QStringLiteral("profileSport"));
    connect(sport_, &RoleProfilePickField::tapped, this, [this] { pickSport(); });
    column->addWidget(sport_);
}

void AddProfileFormPage::addSubmitButton(QVBoxLayout* column, const QString& text) {
    column->addSpacing(32);
    submit_ = roleProfileButton(container_, text, this);
    connect(submit_, &KvButtonBase::tapped, this, [this] { submit(); });
    column->addWidget(submit_);
}

// Has the same detail fields as the player form, but they write into the pending coach profile.
// The sport is not part of that: pickSport keeps it in pickedSport_ and runCoachSubmit saves it
// separately.
void AddProfileFormPage::buildCoachForm(QVBoxLayout* column) {
    addSportPicker(column);
    auto& pending = container_.notifier(createCoachStateProvider);
    addProfileDetailFields(this, column, pending, ageGroup_, school_, club_);
    addSubmitButton(column, QStringLiteral("Add Coach Profile"));
}

// Creates no detail fields, so ageGroup_ stays null and submit() skips the age group check for
// this role.
void AddProfileFormPage::buildParentForm(QVBoxLayout* column) {
    addSportPicker(column);
    addSubmitButton(column, QStringLiteral("Add Parent Profile"));
}

void AddProfileFormPage::sportsChanged(const std::vector<PlayerSportModel>& sports) {
    selected_ = sports;
    sports_->setSelectedSports(sports);
    // The error goes away as soon as a sport is selected. Clearing the selection does not bring it
    // back; only the next submit() does.
    if (sportsError_ && !sports.empty()) {
        sportsError_.reset();
        sports_->setErrorText(std::nullopt);
    }
    // The preferred sport is the first one flagged as primary, or simply the first in the list
    // when none is flagged. With two sports where the second is primary, the second one's value is
    // used. An empty selection leaves this unset, which also clears the sport in the pending
    // profile.
    std::optional<QString> preferred;
    if (!sports.empty()) {
        preferred = sports.front().sport_value;
        for (const PlayerSportModel& s : sports)
            if (s.is_primary) {
                preferred = s.sport_value;
                break;
            }
    }
    container_.notifier(createPlayerStateProvider).setSport(preferred);
    positionBlock_->setVisible(!sports.empty());
}

void AddProfileFormPage::pickSport() {
    // The field shows the picked title; the sport's value is kept and stored with the profile.
    ProviderContainer* c = &container_;
    // The page can close while the sheet is open, so the callback goes through a guarded pointer
    // rather than a plain this.
    QPointer<AddProfileFormPage> self(this);
    profilePick(this, [c]() -> QWidget* { return new PreferredSportBottomSheet(*c); }, [self, c](const QString& title) {
        if (!self) return;
        self->sport_->setText(title);
        // The title serves as a fallback in case the options are no longer loaded or none matches.
        // A matching option then replaces it with its value; the loop does not stop at a match, so
        // among equal titles the last one counts.
        self->pickedSport_ = title;
        if (const std::optional<std::vector<SportOptionModel>> options = c->read(updatedSportOptionsModelProvider))
            for (const SportOptionModel& o : *options)
                if (o.title == title) self->pickedSport_ = o.value;
    });
}

// The sheet stores the position in the pending profile itself, so only the field's text is left to
// write here.
void AddProfileFormPage::pickPosition() { profilePickInto<SportPositionsBottomsheet>(this, container_, position_); }

// Checks run in a fixed order and stop at the first failure: sports for a player, then the age
// group where that field exists, then the busy flag. Nothing is sent until all have passed.
void AddProfileFormPage::submit() {
    // Focus leaves the fields; their values already sit in the pending profile.
    if (QWidget* f = focusWidget()) f->clearFocus();
    if (role_ == QLatin1String("Player")) {
        if (selected_.empty()) {
            sportsError_ = QStringLiteral("Select at least one sport");
            sports_->setErrorText(sportsError_);
            return;
        }
    }
    if (ageGroup_) {
        const std::optional<QString> error = FormValidators::requiredValidator(ageGroup_->text());
        // Setting the result even when there is no error removes a message left by an earlier
        // attempt.
        ageGroup_->setErrorText(error);
        if (error) return;
    }
    // A tap during a running save is dropped, so the same profile is not sent twice. The flag is
    // shared, so a save started from another role form blocks this one too.
    if (submit_->isBusy()) return;
    QPointer<AddProfileFormPage> self(this);
    if (role_ == QLatin1String("Player")) spawn(runPlayerSubmit(self, &container_, navigation_), "AddProfileFormPage.player");
    else if (role_ == QLatin1String("Coach")) spawn(runCoachSubmit(self, &container_, navigation_), "AddProfileFormPage.coach");
    else if (role_ == QLatin1String("Parent")) spawn(runParentSubmit(self, &container_), "AddProfileFormPage.parent");
}

// Static, with a guarded pointer instead of this, because the page may be destroyed while the save
// is awaited. Everything needed from the page or the providers is copied before the first
// co_await.
QCoro::Task<void> AddProfileFormPage::runPlayerSubmit(QPointer<AddProfileFormPage> self, ProviderContainer* container, KvNavigator& navigation) {
    const bool firstTime = container->read(firstTimeOnboardingProvider);
    const PlayerAddModel profile = container->read(createPlayerStateProvider);
    const std::vector<PlayerSportModel> sports = self->selected_;
    container->notifier(isUpdatingProvider).startUpdating();
    // The exception is kept rather than handled in the catch block, so success and failure both
    // pass through profileUpdateEnded, which clears the busy flag.
    std::exception_ptr failure;
    AddPlayerProfileResult result;
    try {
        result = co_await container->notifier(createPlayerStateProvider).addPlayerProfile(profile, sports);
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the user stays on the form with the input intact and can try again. Past this
    // line self is not null, and no further co_await follows, so it can be used unchecked.
    if (!profileUpdateEnded(self, container, failure)) co_return;
    // The profile exists in both cases, so the form is left either way; a failure to save the
    // sports only changes the message.
    if (result.sportsSaved) StandardSnackbarVariants::success(self, QStringLiteral("Profile Updated Successfully"));
    else StandardSnackbarVariants::warning(self, QStringLiteral("Profile created, but sports could not be saved. Edit your profile to set sports."));
    leaveProfileForm(container, navigation, firstTime);
}

// Saves in two steps: the coach profile first, then the preferred sport if one was picked. A
// failure in the first step ends the run on the form, while one in the second leads to a warning
// and the form is still left, because the profile already exists.
QCoro::Task<void> AddProfileFormPage::runCoachSubmit(QPointer<AddProfileFormPage> self, ProviderContainer* container, KvNavigator& navigation) {
    const bool firstTime = container->read(firstTimeOnboardingProvider);
    const CoachModel profile = container->read(createCoachStateProvider);
    container->notifier(isUpdatingProvider).startUpdating();
    std::exception_ptr failure;
    try {
        co_await container->notifier(createCoachStateProvider).addCoachProfile(profile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!profileUpdateEnded(self, container, failure)) co_return;
    // The preferred sport picked on the form becomes the user's preferred sport.
    const std::optional<QString> sport = self->pickedSport_;
    bool sportSaved = true;
    if (sport) {
        const QStringList sports{*sport};
        try {
            co_await container->notifier(preferredSportsProvider).setPreferredSports(sports);
        } catch (...) {
            failure = std::current_exception();
        }
        // An earlier failure has already returned above, so a set pointer here can only come from
        // saving the sport.
        if (failure) {
            profileLog(exceptionText(failure));
            sportSaved = false;
        }
    }
    // The second save may have suspended the coroutine, so the earlier check of the page no longer
    // holds. If the page has gone, there is neither a message nor any navigation.
    if (!self) co_return;
    if (sportSaved) StandardSnackbarVariants::success(self, QStringLiteral("Profile Updated Successfully"));
    else StandardSnackbarVariants::warning(self, QStringLiteral("Profile created, but the preferred sport could not be saved. Choose it again on your profile."));
    leaveProfileForm(container, navigation, firstTime);
}

QCoro::Task<void> AddProfileFormPage::runParentSubmit(QPointer<AddProfileFormPage> self, ProviderContainer* container) {
    container->notifier(isUpdatingProvider).startUpdating();
    std::exception_ptr failure;
    try {
        co_await container->notifier(createParentStateProvider).addParentProfile();
    } catch (...) {
        failure = std::current_exception();
    }
    container->notifier(isUpdatingProvider).stopUpdating();
    if (failure) profileLog(exceptionText(failure));
    if (self) StandardSnackbarVariants::error(self, kProfileErrorText);
}

// ---- UserProfilePage --------------------------------------------------------------------------

UserProfilePage::UserProfilePage(ProviderContainer& container, QWidget* parent)
    : KvWidget(parent), container_(container), role_(container.read(selectedValueProvider)) {
    setObjectName(QStringLiteral("UserProfilePage"));
    // These empty listeners hold the options, the pending player profile and the role for the
    // pickers, as on the add form.
    keep_.push_back(container_.listen(sportOptionStateProvider, [](const AsyncValue<std::vector<SportOptionModel>>&) {}));
    keep_.push_back(container_.listen(sportPositionsStateProvider, [](const AsyncValue<std::vector<SportPositionModel>>&) {}));
    keep_.push_back(container_.listen(updatedSportOptionsModelProvider, [](const std::optional<std::vector<SportOptionModel>>&) {}));
    keep_.push_back(container_.listen(updatedSportPositionsModelProvider, [](const std::optional<std::vector<SportPositionModel>>&) {}));
    keep_.push_back(container_.listen(createPlayerStateProvider, [](const PlayerAddModel&) {}));
    keep_.push_back(container_.listen(selectedValueProvider, [](const std::optional<QString>&) {}));
    KvFormBuilder page(this);
    page.add(new AdaptiveAppBar({.title = profileTitle(titleText(), 32)}, this));
    holder_ = profileBody(this, page.column(), 24);
    // Must come after holder_ is set, because rebuild() empties and refills that layout. The
    // direct call below draws the first form from the current user without waiting for a change.
    keep_.push_back(container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { rebuild(); }));
    rebuild();
}

QString UserProfilePage::titleText() const { return role_.value_or(QString()) + QStringLiteral(" Profile"); }

void UserProfilePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

// Searches the current form only, so fields of a form that rebuild() has replaced are not
// returned.
QList<KvFormField*> UserProfilePage::fields() const { return form_ ? form_->findChildren<KvFormField*>() : QList<KvFormField*>{}; }

// Matches on the accessible name and returns null when the role's form has no such field; the
// parent form, for instance, has no "Contact Number".
KvFormField* UserProfilePage::field(const QString& label) const {
    for (KvFormField* f : fields())
        if (f->accessibleName() == label) return f;
    return nullptr;
}

// Replaces the whole form with one drawn from the stored user. Text typed into the old form is not
// carried over.
void UserProfilePage::rebuild() {
    if (form_) {
        form_->hide();
        form_->setParent(nullptr);
        // Deletion waits for the event loop, because the change that led here may have been set
        // off by a signal from one of the form's own widgets. Until then the old form is hidden
        // and detached from the page.
        form_->deleteLater();
    }
    while (QLayoutItem* item = holder_->takeAt(0)) delete item;
    // The old pointers lead into the detached form. position_ is assigned again only for a player,
    // and the null left for other roles is what the connect further down tests.
    sport_ = position_ = nullptr;
    submit_ = nullptr;
    form_ = new QWidget(this);
    QVBoxLayout* column = KvFormBuilder::plainColumn(form_);
    holder_->addWidget(form_);
    holder_->addStretch(1);

    const std::optional<UserModel> user = container_.read(userStateProvider);
    // Both pointers refer to objects held through the local user, so they are valid only within
    // this call and must not be captured by a connection. They are null when there is no user or
    // no profile of that kind, and the fields then fall back to placeholders or no value.
    const PlayerModel* player = user && user->playerProfile ? user->playerProfile.get() : nullptr;
    const CoachModel* coach = user && user->coachProfile ? user->coachProfile.get() : nullptr;
    auto addPick = [&](const QString& caption, const QString& text, const char* name) {
        column->addSpacing(20);
        column->addWidget(profileCaption(caption, form_));
        column->addSpacing(8);
        auto* f = new RoleProfilePickField(text, form_);
        f->setObjectName(QString::fromLatin1(name));
        column->addWidget(f);
        return f;
    };
    auto addField = [&](const QString& label, const std::optional<QString>& hint, const std::optional<QString>& value, Validator check = {}) {
        column->addSpacing(20);
        column->addWidget(profileField(label, hint, value, form_, std::move(check)));
    };
    // Missing text fails in the same way as text that phone_input::parse rejects, so the contact
    // number must be a valid number for the form to pass.
    const Validator phoneCheck = [](const std::optional<QString>& text) -> std::optional<QString> {
        if (text && phone_input::parse(*text)) return std::nullopt;
        return QStringLiteral("Please enter a valid number");
    };
    // The stored number is parsed and written out again in the storage form, so the field shows
    // one format however it was saved. If that yields no number, the field starts blank.
    auto phoneText = [](const std::optional<QString>& stored) {
        return phone_input::phoneForStorage(phone_input::parseStoredPhone(stored)).value_or(QString());
    };
    QString button;
    if (role_ == QLatin1String("Player")) {
        sport_ = addPick(QStringLiteral("Preferred Sport"), player && player->preferred_sport ? *player->preferred_sport : QStringLiteral("Select Sport"), "profileSport");
        position_ = addPick(QStringLiteral("Preferred Position"), player && player->position ? *player->position : QStringLiteral("Select Position"), "profilePosition");
        addField(QStringLiteral("Age Group"), QStringLiteral("Enter Your Age Group"), player ? player->age_group : std::nullopt,
                 &FormValidators::requiredValidator);
        addField(QStringLiteral("School"), QStringLiteral("Enter Your School"), player ? player->school : std::nullopt);
        addField(QStringLiteral("Club"), QStringLiteral("Enter Your Club"), player ? player->club : std::nullopt);
        addField(QStringLiteral("ID Number"), QStringLiteral("Enter Your ID Number"), player ? player->id_number : std::nullopt);
        addField(QStringLiteral("Contact Number"), QStringLiteral("Enter your number"), phoneText(player ? player->contact_number : std::nullopt), phoneCheck);
        button = QStringLiteral("Edit Player Profile");
    } else if (role_ == QLatin1String("Coach")) {
        sport_ = addPick(QStringLiteral("Preferred Sport"), coach && coach->preferred_sport ? *coach->preferred_sport : QStringLiteral("Select Sport"), "profileSport");
        addField(QStringLiteral("Age Group"), std::nullopt, coach ? coach->age_group : std::nullopt, &FormValidators::requiredValidator);
        addField(QStringLiteral("School"), QStringLiteral("Enter School"), coach ? coach->school : std::nullopt);
        addField(QStringLiteral("Club"), QStringLiteral("Enter Club"), coach ? coach->club : std::nullopt);
        addField(QStringLiteral("ID Number"), QStringLiteral("Enter Your ID Number"), coach ? coach->id_number : std::nullopt);
        addField(QStringLiteral("Contact Number"), QStringLiteral("Enter your number"), phoneText(coach ? coach->contact_number : std::nullopt), phoneCheck);
        button = QStringLiteral("Edit Coach Profile");
    } else {
        // Reached for a parent and also for an unknown or absent role. Each branch therefore sets
        // sport_, which is why the connect after them needs no null check.
        sport_ = addPick(QStringLiteral("Preferred Sport"), QStringLiteral("Select Sport"), "profileSport");
        button = QStringLiteral("Edit Parent Profile");
    }
    connect(sport_, &RoleProfilePickField::tapped, this, [this] { pickSport(); });
    if (position_) connect(position_, &RoleProfilePickField::tapped, this, [this] { pickPosition(); });
    column->addSpacing(32);
    // Being a child of form_, the button is destroyed with it, and its busy subscription goes at
    // the same time.
    submit_ = roleProfileButton(container_, button, form_);
    connect(submit_, &KvButtonBase::tapped, this, [this] { submit(); });
    column->addWidget(submit_);
}

// The picked title changes only the text of this field. The next rebuild() creates the field anew
// from the stored user.
void UserProfilePage::pickSport() { profilePickInto<PreferredSportBottomSheet>(this, container_, sport_); }

void UserProfilePage::pickPosition() { profilePickInto<SportPositionsBottomsheet>(this, container_, position_); }

bool UserProfilePage::submit() {
    if (QWidget* f = focusWidget()) f->clearFocus();
    if (KvFormField* contact = field(QStringLiteral("Contact Number"))) profileLog(QStringLiteral("On Saved: ") + contact->text());
    // Runs the validators attached in rebuild(): the required age group and the phone check for
    // players and coaches. The parent form has none of these fields.
    return KvForm::validate(form_);
}

} // namespace kv
