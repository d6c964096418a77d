/*
 * Lets the user edit name, surname, date of birth and contact number, and saves them through a
 * draft held by a provider. Each text field passes its changes to the draft as they are typed, and
 * the date arrives there through chooseDate(). submit() sends the draft, not the widgets'
 * contents, so a new field has to be connected to the draft to be saved. The date picker and the
 * save are coroutines that may outlast the page, so both check a guarded pointer after waiting.
 * The button's busy look follows a separate loading provider.
 */
#include "app/pages/profile/pages/edit_profile_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/providers/profile/edit_profile_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/date_time.h"
#include "platform/base/log_categories.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {
// Keeps the calendar day and drops the time of day. Text that does not parse gives no date, and
// the callers choose their own fallback.
std::optional<QDate> parsedDate(const QString& text) {
    const std::optional<DateTime> d = DateTime::tryParse(text);
    if (!d) return std::nullopt;
    return QDate(d->year(), d->month(), d->day());
}
} // namespace

KvTileButton* dateOfBirthBox(QWidget* parent) {
    // The border deepens under the pointer and takes the accent with keyboard focus.
    auto* box = new KvTileButton({.fill = kvTone(KvColor::surface),
                                  .border = kvTone(KvColor::line),
                                  .hoverBorder = kvTone(KvColor::lineStrong),
                                  .focusBorder = kvTone(KvColor::accent),
                                  .focus = KvTileFocus::border,
                                  .padding = QMargins(12, 10, 12, 10)},
                                 parent);
    box->setObjectName(QStringLiteral("dateOfBirthBox"));
    box->setAccessibleName(QStringLiteral("Date of birth"));
    box->setMinimumHeight(44);
    auto* h = box->hostLayout<QHBoxLayout>();
    h->setSpacing(10);
    h->addWidget(new KvIconView(KvIcon::material(MaterialIcons::calendarToday), 18, KvColor::inkMuted, box));
    auto* text = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 14}), KvColor::ink, box);
    text->setObjectName(QStringLiteral("dateOfBirthText"));
    h->addWidget(text, 1);
    // Comes last because showDateOfBirth() finds the label by its object name, so the label must
    // already be named and a child of the box.
    showDateOfBirth(box, QString());
    return box;
}

// Accepts just a box made by dateOfBirthBox(), as the label lookup is not checked for null. Empty
// text shows the format hint in a paler colour, and the button's title is kept equal to what is
// shown.
void showDateOfBirth(KvTileButton* box, const QString& text) {
    auto* label = box->findChild<KvLabel*>(QStringLiteral("dateOfBirthText"));
    label->setText(text.isEmpty() ? QStringLiteral("yyyy-mm-dd") : text);
    label->setColorRole(text.isEmpty() ? KvColor::inkSubtle : KvColor::ink);
    box->setTitle(label->text());
}

EditProfilePage::EditProfilePage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("EditProfilePage"));
    // Starts the draft before the fields are connected, so later edits go into this draft.
    container_.notifier(editProfileStateProvider).startDraft();
    // Without a user the fields start with no initial value.
    const std::optional<UserModel> user = container_.read(userStateProvider);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* title = new KvLabel(QStringLiteral("Edit Profile"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar({.title = title}, this));

    auto* form = new QWidget;
    auto* fv = new QVBoxLayout(form);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(16);
    // The handlers below hold a reference to the notifier itself, so it must stay alive as long as
    // the fields can report changes.
    auto& draft = container_.notifier(editProfileStateProvider);
    name_ = new KvFormField(QStringLiteral("Name"), {.initialValue = user ? user->name : std::nullopt}, form);
    surname_ = new KvFormField(QStringLiteral("Surname"), {.initialValue = user ? user->surname : std::nullopt}, form);
    connect(name_, &KvFormField::changed, this, [&draft](const QString& t) { draft.setName(t); });
    connect(surname_, &KvFormField::changed, this, [&draft](const QString& t) { draft.setSurname(t); });
    fv->addWidget(name_);
    fv->addWidget(surname_);
    auto* dateColumn = new QVBoxLayout;
    dateColumn->setSpacing(6);
    dateColumn->addWidget(new KvLabel(QStringLiteral("DATE OF BIRTH"), KvTheme::sans(11, 700, {}, 1.2, 1.2), KvColor::inkMuted, form));
    date_ = dateOfBirthBox(form);
    dateColumn->addWidget(date_);
    fv->addLayout(dateColumn);
    // The stored number (the user row's contact_number) is the field's first value.
    contact_ = new KvFormField(QStringLiteral("Contact Number"),
                               {.initialValue = user ? user->number : std::nullopt, .keyboardType = KeyboardType::phone}, form);
    connect(contact_, &KvFormField::changed, this, [&draft](const QString& t) { draft.setContact(t); });
    fv->addWidget(contact_);
    update_ = KvButton::primary(QStringLiteral("Update Profile"), {}, false, form);
    fv->addWidget(update_);
    fv->addStretch(1);

    auto* holder = new QWidget;
    auto* centred = new KvMaxWidthLayout(holder);
    // The form grows to 560 at most and stays centred at the top of a wider page.
    centred->setMaxWidth(560);
    centred->setChildAlignment(Qt::AlignTop | Qt::AlignHCenter);
    centred->setContentsMargins(20, 24, 20, 24);
    centred->addWidget(form);
    auto* scroll = new KvScrollArea(holder);
    v->addWidget(scroll, 1);

    connect(date_, &KvButtonBase::tapped, this, [this] { spawn(pickDate(), "EditProfilePage.pickDate"); });
    connect(update_, &KvButtonBase::tapped, this, [this] { spawn(submit(), "EditProfilePage.submit"); });
    loadingWatch_ = container_.listen(editLoadingProvider, [this](const bool&) { syncBusy(); });
    // Picks up a save that is already running when the page opens, without waiting for the next
    // change.
    syncBusy();
    // Each call places its second widget after its first, so the pairs are chained in reading
    // order. For the text fields the inner editor is named, since that is what takes the typing.
    setTabOrder(name_->editor(), surname_->editor());
    setTabOrder(surname_->editor(), date_);
    setTabOrder(date_, contact_->editor());
    setTabOrder(contact_->editor(), update_);
}

EditProfilePage::~EditProfilePage() = default;

void EditProfilePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

// Fills in the stored date of birth once, on the first showing; seeded_ stops a later showing from
// repeating it. The work waits for the next turn of the event loop, and a date chosen by then is
// kept because dateText_ is no longer empty.
void EditProfilePage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    if (seeded_) return;
    seeded_ = true;
    QPointer<EditProfilePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const std::optional<UserModel> user = self->container_.read(userStateProvider);
        if (user && user->dob && self->dateText_.isEmpty()) {
            // The stored text is kept as it came, and the tidy form goes to the box alone.
            self->dateText_ = *user->dob;
            showDateOfBirth(self->date_, shownDate(self->dateText_));
        }
    });
}

// Text that cannot be parsed is shown unchanged, so the user still sees what is stored.
QString EditProfilePage::shownDate(const QString& text) {
    const std::optional<QDate> d = parsedDate(text);
    return d ? d->toString(QStringLiteral("yyyy-MM-dd")) : text;
}

// Opens the picker on the known date unless it is missing, unreadable or in the future. The
// fallback is 7300 days back, or 20 times 365: on 2024-05-10 it gives 2004-05-15, as five leap
// days fall in between.
QDate EditProfilePage::pickerInitialDate(const QString& text, const QDateTime& now) {
    const std::optional<QDate> d = parsedDate(text);
    if (d && QDateTime(*d, QTime(0, 0)) <= now) return *d;
    return now.date().addDays(-7300);
}

// Records a picked date in two forms: the draft gets 2001-03-09 00:00:00.000, while the page keeps
// and shows 2001-03-09.
void EditProfilePage::chooseDate(QDate date) {
    container_.notifier(editProfileStateProvider).setDob(date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000"));
    dateText_ = date.toString(QStringLiteral("yyyy-MM-dd"));
    showDateOfBirth(date_, dateText_);
}

QCoro::Task<void> EditProfilePage::pickDate() {
    QPointer<EditProfilePage> self(this);
    // The time is read once, so the initial date and the latest allowed day come from the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate initial = pickerInitialDate(dateText_, now);
    const std::optional<QDate> chosen = co_await showKvDatePicker(this, initial, QDate(1900, 1, 1), now.date(), QStringLiteral("DATE OF BIRTH"));
    // The page may have been destroyed while the picker was open, so self is tested before any
    // member is used. No chosen date leaves everything as it was.
    if (!self || !chosen) co_return;
    chooseDate(*chosen);
}

void EditProfilePage::syncBusy() {
    const bool busy = container_.read(editLoadingProvider);
    update_->setBusy(busy);
}

QCoro::Task<void> EditProfilePage::submit() {
    QPointer<EditProfilePage> self(this);
    if (QWidget* f = focusWidget()) f->clearFocus();
    KvForm::validate(this);
    // Taken before the wait because the members cannot be reached once the page is gone.
    ProviderContainer* c = &container_;
    c->notifier(editLoadingProvider).setLoading();
    QString failure;
    try {
        co_await c->notifier(editProfileStateProvider).editProfile(c->read(editProfileStateProvider));
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // Runs after success and failure alike, and before the page is checked, since the loading
    // state lives in the container and would otherwise stay on after the page closed.
    c->notifier(editLoadingProvider).setIdle();
    // The log gets the error's own text, while the user sees a general message.
    if (!failure.isEmpty()) qCDebug(kvApp) << "Profile update failed:" << failure;
    if (!self) co_return;
    if (failure.isEmpty()) StandardSnackbarVariants::success(self, QStringLiteral("Profile Updated Successfully"));
    else StandardSnackbarVariants::error(self, QStringLiteral("An error occurred. Please try again."));
}

} // namespace kv
