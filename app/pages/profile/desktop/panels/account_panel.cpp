/*
 * Builds the name and e-mail panel and saves name changes. The constructor creates the view rows,
 * the edit form and the buttons once, and the taps then only change editing_ and saving_, which
 * sync() turns into what is shown. Two text controllers hold the names for both modes: the form
 * edits them and the view rows are built from them. Saving runs as a coroutine that marks the
 * panel busy, awaits the profile provider, and then either returns to the view or keeps the form
 * open and shows an error dialog. Any code that changes one of the two flags has to call sync()
 * afterwards.
 */
#include "app/pages/profile/desktop/panels/account_panel.h"

#include "app/design_system/kv_form_builder.h"
#include "app/pages/profile/components/profile_glyphs.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_info_row.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/components/text_controller.h"
#include "app/providers/profile/edit_profile_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {


// "EMAIL", the address (or "—") and a lock: the address cannot be changed here.
QWidget* lockedEmailRow(const std::optional<QString>& email, KvLabel** valueOut, QWidget* parent) {
    auto* row = new QWidget(parent);
    KvFormBuilder h(KvFormBuilder::rowLayout(row, QMargins(0, 6, 0, 6), 0));
    auto* label = new KvLabel(QStringLiteral("EMAIL"), KvTheme::sans(10, 700, {}, 1.4, 1.4), KvColor::inkSubtle, row);
    label->setFixedWidth(140);
    h.add(label, 0, Qt::AlignVCenter);
    // A missing address and an empty one are treated alike. The dereference below is reached only
    // for a non-empty text, so the optional holds a value there.
    const bool empty = email.value_or(QString()).isEmpty();
    auto* value = new KvLabel(empty ? QStringLiteral("\u2014") : *email, KvTheme::sans(13, {}, {}, 1.4), empty ? KvColor::inkSubtle : KvColor::ink, row);
    *valueOut = value;
    h.add(value, 0, Qt::AlignVCenter);
    h.gap(8);
    auto* lock = new KvIconView(KvIcon::material(ProfileGlyphs::lock), 14, KvColor::inkSubtle, row);
    lock->setAccessibleName(QStringLiteral("Locked"));
    h.add(lock, 0, Qt::AlignVCenter);
    h.stretch(1);
    return row;
}

} // namespace

AccountPanel::AccountPanel(ProviderContainer& container, const UserModel& user, QWidget* parent)
    : KvPanel(QStringLiteral("My Account"), QStringLiteral("Your identity and login information."), {}, parent),
      container_(container), user_(user), first_(new TextController(user.name.value_or(QString()), this)),
      last_(new TextController(user.surname.value_or(QString()), this)) {
    setObjectName(QStringLiteral("AccountPanel"));
    edit_ = KvButton::secondary(QStringLiteral("EDIT"), KvIcon::material(ProfileGlyphs::edit), true);
    auto* body = new QWidget;
    KvFormBuilder bv(body, {}, 8);
    viewBody_ = new QWidget(body);
    // The builder is not used again, but sync() adds the rows through viewBody_->layout(), so the
    // layout has to be in place before the first sync().
    KvFormBuilder vv(viewBody_);
    // These members have no initial value in the class, and sync() tests them before it deletes
    // the old rows, so they must be null by then.
    firstRow_ = lastRow_ = nullptr;
    editBody_ = new QWidget(body);
    KvFormBuilder eh(KvFormBuilder::rowLayout(editBody_, {}, 16));
    firstField_ = new KvFormField(QStringLiteral("First Name"), {.controller = first_, .hint = QStringLiteral("Given name")}, editBody_);
    lastField_ = new KvFormField(QStringLiteral("Last Name"), {.controller = last_, .hint = QStringLiteral("Family name")}, editBody_);
    eh.add(firstField_, 1);
    eh.add(lastField_, 1);
    bv.add(viewBody_);
    bv.add(editBody_);
    bv.add(lockedEmailRow(user.email, &email_, body));
    auto* section = new KvSection(QStringLiteral("Profile Information"), body, edit_, content());

    actions_ = new QWidget(content());
    KvFormBuilder ah(KvFormBuilder::rowLayout(actions_, QMargins(0, 12, 0, 0), 8));
    ah.stretch(1);
    cancel_ = KvButton::secondary(QStringLiteral("CANCEL"), {}, false, actions_);
    save_ = KvButton::primary(QStringLiteral("SAVE CHANGES"), {}, false, actions_);
    ah.add(cancel_);
    ah.add(save_);
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    // Both widgets go in before the column's last item. The count is read again for each: with 3
    // items the section lands at 2, then with 4 the buttons land at 3, directly below it.
    column->insertWidget(column->count() - 1, section);
    column->insertWidget(column->count() - 1, actions_);

    connect(edit_, &KvButtonBase::tapped, this, [this] {
        editing_ = true;
        // The form is made visible first, so the field is showing when it takes the focus.
        sync();
        firstField_->editor()->setFocus(Qt::OtherFocusReason);
    });
    connect(cancel_, &KvButtonBase::tapped, this, [this] {
        // The texts go back to the stored user before sync(), because sync() builds the view rows
        // from the controllers; the other way round the abandoned input would be shown.
        first_->setText(user_.name.value_or(QString()));
        last_->setText(user_.surname.value_or(QString()));
        editing_ = false;
        sync();
    });
    connect(save_, &KvButtonBase::tapped, this, [this] { spawn(saveChanges(), "AccountPanel.save"); });
    sync();
}

AccountPanel::~AccountPanel() = default;

QString AccountPanel::emailShown() const { return email_->text(); }

// Brings all widgets in line with editing_ and saving_. The two rows are replaced rather than
// updated, so a pointer from firstNameRow() or lastNameRow() must not be kept across a call.
void AccountPanel::sync() {
    // The view rows show the texts as they stand (as typed after a save).
    if (firstRow_) firstRow_->deleteLater();
    if (lastRow_) lastRow_->deleteLater();
    firstRow_ = new KvInfoRow(QStringLiteral("First Name"), first_->text(), viewBody_);
    lastRow_ = new KvInfoRow(QStringLiteral("Last Name"), last_->text(), viewBody_);
    viewBody_->layout()->addWidget(firstRow_);
    viewBody_->layout()->addWidget(lastRow_);
    edit_->setVisible(!editing_);
    viewBody_->setVisible(!editing_);
    editBody_->setVisible(editing_);
    actions_->setVisible(editing_);
    // Both buttons are inactive while a save runs, so it can be neither cancelled nor started
    // again from here.
    cancel_->setActive(!saving_);
    save_->setActive(!saving_);
    save_->setBusy(saving_);
}

QCoro::Task<void> AccountPanel::saveChanges() {
    // The panel may be destroyed while the request is awaited. The guarded pointer turns null in
    // that case, and no member may be touched after the await until it has been checked.
    QPointer<AccountPanel> self(this);
    saving_ = true;
    sync();
    EditProfileModel model;
    // Only the model gets the trimmed text: "Anna " is sent as "Anna" while the controller keeps
    // what was typed.
    model.name = first_->text().trimmed();
    model.surname = last_->text().trimmed();
    QString failure;
    try {
        co_await container_.notifier(editProfileStateProvider).editProfile(model);
    } catch (const std::exception& e) {
        // C++ does not allow co_await inside a catch block, so the message is carried out in a
        // string and the dialog is shown further down.
        failure = friendlyGraphQLError(e);
        // An empty string means success below, so an error without a text of its own needs the
        // default sentence or it would pass for a completed save.
        if (failure.isEmpty()) failure = kDefaultErrorSentence;
    }
    if (!self) co_return;
    saving_ = false;
    if (failure.isEmpty()) {
        editing_ = false;
        sync();
        co_return;
    }
    // editing_ is still true here: the form stays open with the typed names, and its buttons work
    // again before the dialog appears.
    sync();
    auto* text = KvLabel::wrapping(QStringLiteral("Failed to save changes: ") + failure, KvTheme::sansStyle({.fontSize = 14}), KvColor::ink);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("OK")};
    auto* dialog = new KvDialog(QStringLiteral("Error"), KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("accountErrorDialog"));
    connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    co_await dialog->show<bool>(this);
}

} // namespace kv
