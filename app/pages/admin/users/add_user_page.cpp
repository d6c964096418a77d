/*
 * Lets an administrator add a portal user and returns to the page before once the user is stored.
 * Names, e-mail address and role are written to createAdminStateProvider as they change, while the
 * contact number is written only on submit. The chosen role comes back through a listener that
 * marks its row, so the provider and not the row decides what is marked. submit() checks the form,
 * sends a copy of the provider's state and shows the outcome, and adminLoadingProvider keeps the
 * button inactive meanwhile.
 */
#include "app/pages/admin/users/add_user_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_phone_field.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/create_admin_provider.h"
#include "app/providers/admin/user_management_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/utils/form_validators.h"
#include "app/utils/phone_input.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

AddUser::AddUser(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("AddUser"), QStringLiteral("Add User"));

    CreateAdminState* form = &container_.notifier(createAdminStateProvider);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* column = new QWidget;
    column->setMaximumWidth(480);
    auto* cv = new QVBoxLayout(column);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(16);
    outer->addStretch(1);
    // The column takes nearly all the width until it reaches its 480 pixels; the equal stretches
    // beside it then share the rest and centre it. With 960 pixels inside the margins, about 240
    // stay free on each side.
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto* identity = new QWidget;
    auto* iv = new QVBoxLayout(identity);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(12);
    name_ = new KvFormField(QStringLiteral("NAME"), {.validator = &FormValidators::nameValidator});
    surname_ = new KvFormField(QStringLiteral("SURNAME"), {.validator = &FormValidators::surnameValidator});
    email_ = new KvFormField(QStringLiteral("EMAIL ADDRESS"), {.validator = &FormValidators::emailValidator, .keyboardType = KeyboardType::emailAddress});
    connect(name_, &KvFormField::changed, this, [form](const QString& t) { form->setName(t); });
    connect(surname_, &KvFormField::changed, this, [form](const QString& t) { form->setSurname(t); });
    connect(email_, &KvFormField::changed, this, [form](const QString& t) { form->setEmail(t); });
    phone_ = new KvPhoneField(QStringLiteral("CONTACT NUMBER"), PhoneNumber{phone_input::kDefaultCountry, QString()});
    phoneMessage_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::red);
    phoneMessage_->setReadableOn(KvColor::surface);
    phoneMessage_->hide();
    // The casts give the braced list one element type, which the loop needs in order to compile.
    for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(surname_), static_cast<QWidget*>(email_),
                       static_cast<QWidget*>(phone_), static_cast<QWidget*>(phoneMessage_)})
        iv->addWidget(w);
    cv->addWidget(new KvSection(QStringLiteral("Identity"), identity));

    roleHost_ = new QWidget;
    auto* rv = new QVBoxLayout(roleHost_);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    cv->addWidget(new KvSection(QStringLiteral("Role"), roleHost_));

    create_ = KvButton::primary(QStringLiteral("CREATE USER"));
    create_->setObjectName(QStringLiteral("createUserButton"));
    connect(create_, &KvButtonBase::tapped, this, [this] { spawn(submit(), "AddUser.submit"); });
    cv->addWidget(create_);
    cv->addStretch(1);
    v->addWidget(new KvScrollArea(content), 1);

    // Listened to only now, because rebuildRoles() puts its rows into the layout of roleHost_; the
    // next listener needs create_ in the same way.
    formWatch_ = container_.listen(createAdminStateProvider, [this](const RegisterPortalUser& u) { rebuildRoles(u.role_id); }, true);
    loadingWatch_ = container_.listen(adminLoadingProvider, [this](bool busy) { create_->setActive(!busy); }, true);
}

AddUser::~AddUser() = default;

// Replaces the four role rows when the role has changed. The listener runs for other form changes
// too, so without the first check typing a name would rebuild the rows at each key. shownRole_ is
// empty until the first build, which sets "nothing built yet" apart from "built with no role": a
// first call without a role builds, a second one returns.
void AddUser::rebuildRoles(std::optional<int> roleId) {
    if (shownRole_ && *shownRole_ == roleId) return;
    shownRole_ = roleId;
    qDeleteAll(roles_);
    roles_.clear();
    CreateAdminState* form = &container_.notifier(createAdminStateProvider);
    for (int id = 1; id <= 4; ++id) {
        auto* row = new KvOptionRow(roleLabel(id), id == 4 ? std::optional<QString>(QStringLiteral("Full platform administration")) : std::nullopt,
                                    roleId == id);
        row->setObjectName(QStringLiteral("roleOption%1").arg(id));
        connect(row, &KvOptionRow::tapped, this, [form, id] { form->setRoleId(id); });
        roleHost_->layout()->addWidget(row);
        roles_ << row;
    }
}

QCoro::Task<void> AddUser::submit() {
    // The page can be closed while signUp() is awaited; this pointer then turns null, and the page
    // must not be touched after that.
    QPointer<AddUser> self(this);
    AdminLoading* loading = &container_.notifier(adminLoadingProvider);
    CreateAdminState* form = &container_.notifier(createAdminStateProvider);
    // Saving the form stores the contact number.
    if (const std::optional<QString> stored = phone_input::phoneForStorage(phone_->number())) form->setContactNumber(*stored);
    // Both checks run before the return, so that all the messages appear at once. The phone number
    // is checked here because its message is a label of this page; an empty number fails too.
    const bool fieldsValid = KvForm::validate(this);
    const bool phoneValid = !phone_->isEmpty() && phone_->isValid();
    phoneMessage_->setText(phoneValid ? QString() : kPhoneInvalid);
    phoneMessage_->setVisible(!phoneValid);
    if (!fieldsValid || !phoneValid) co_return;
    // A copy, so what is sent stays the same if the form changes during the request.
    const RegisterPortalUser user = container_.read(createAdminStateProvider);
    if (!user.role_id) {
        StandardSnackbarVariants::error(this, QStringLiteral("Choose a role first"));
        co_return;
    }
    loading->startLoading();
    // The exception is kept rather than handled in the catch block, so that the check of self
    // comes before any use of the page on both paths.
    std::exception_ptr failure;
    try {
        co_await form->signUp(user);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    loading->stopLoading();
    if (failure) {
        StandardSnackbarVariants::error(this, friendlyGraphQLError(failure));
        co_return;
    }
    StandardSnackbarVariants::success(this, QStringLiteral("User added"));
    // Not awaited: the refresh runs on the notifier and may go on after back() has left this page.
    spawn(container_.notifier(userManagementProvider).refresh(), "AddUser.refreshUsers");
    back();
}

// Does nothing if the page is not inside a navigator.
void AddUser::back() {
    if (KvNavigator* nav = desktopOf(container_)->navigator(this)) nav->pop();
}

// Escape and Alt+Left leave the page without saving; other keys go on to the base class.
void AddUser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
        back();
        return;
    }
    KvWidget::keyPressEvent(event);
}

} // namespace kv
