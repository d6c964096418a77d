// The photo, account, edit, appearance, units and password screens, driven as a user would
// against the local backend, signed in through its user pool; pictures come from a stand-in
// picker.
#include "app/components/kv_label_test_support.h"
#include "app/pages/profile/components/password_field.h"
#include "app/pages/profile/components/profile_avatar.h"
#include "app/pages/profile/components/profile_option_tile.h"
#include "app/pages/profile/components/profile_photo.h"
#include "app/pages/profile/desktop/panels/account_panel.h"
#include "app/pages/profile/desktop/panels/appearance_panel.h"
#include "app/pages/profile/desktop/panels/general_panel.h"
#include "app/pages/profile/desktop/panels/password_panel.h"
#include "app/pages/profile/desktop/panels/units_panel.h"
#include "app/pages/profile/pages/edit_profile_page.h"
#include "app/pages/profile/pages/password_reset_page.h"
#include "app/pages/profile/profile_pages_test_support.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_info_row.h"
#include "app/components/kv_two_column.h"
#include "app/components/kv_label.h"
#include "app/utils/form_validators.h"
#include "app/components/text_controller.h"
#include "app/providers/display_preferences.h"
#include "app/providers/preferences_provider.h"
#include "platform/storage/preferences_store.h"
#include "app/providers/profile/edit_profile_provider.h"
#include "platform/image_picker/image_picker.h"

#include <QApplication>
#include <algorithm>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

namespace kv {
namespace {

using test::runTask;
using test::waitUntil;

// Adds to the shared profile fixture what these screens need beyond a backend: an in-memory
// preferences store, a scripted image picker and a small real picture on disk. Tests act through
// widgets, then compare what the widgets show with what the backend or the store holds.
class ProfileAccountPagesTest : public test::ProfilePagesTest {
protected:
    // The store override comes before the base setup, so whatever reads preferences from then on
    // gets the in-memory store.
    void SetUp() override {
        // The lambda holds the same shared pointer as the fixture, so a test can look into
        // store->values to see what a panel wrote.
        container.overrideWith(preferencesStoreProvider,
                               Provider<std::shared_ptr<PreferencesStore>>([s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                                           Lifetime::keepAlive));
        ProfilePagesTest::SetUp();
        // The picker instance is global and points at a member of this fixture, so TearDown() has
        // to clear it before the fixture goes.
        ImagePicker::setInstance(&picker);
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        picture = dir.filePath(QStringLiteral("me.png"));
        image.save(picture);
    }
    void TearDown() override {
        ImagePicker::setInstance(nullptr);
        ProfilePagesTest::TearDown();
    }
    // Reads the user's row from the backend and not from a provider, so an expectation on it
    // proves that the value was stored. The fields text is a GraphQL selection such as "name
    // surname".
    Json userRow(const std::string& id, const char* fields) {
        return seed(std::string("query($id: uuid!) { user_by_pk(id: $id) { ") + fields + " } }", {{"id", id}})["user_by_pk"];
    }
    // The photo menu is a child of the widget it was opened from, so the same name can be looked
    // up under the button or under the avatar.
    QMenu* menuOf(QWidget* anchor) { return anchor->findChild<QMenu*>(QStringLiteral("photoMenu")); }
    // Picks an entry by its data value, not by its label, so wording can change without touching
    // the callers.
    void trigger(QMenu* menu, const char* value) {
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String(value)) a->trigger();
        // Triggering an action from code does not close its menu as a mouse click would, so it is
        // closed by hand.
        menu->close();
        test::settle(2);
    }
    // Dialogs and sheets are searched from the window because they are not children of the panel
    // that opened them. The result is null when none is open, which the waits below rely on.
    template <typename W>
    W* overlay(const char* name) {
        return window->window->findChild<W*>(QString::fromLatin1(name));
    }
    // Replaces the field's text through real key events, so live validation and the tracking of
    // touched fields run as they do for a user. Without selectAll() the new text would be inserted
    // into the old. The field's editor must be a QLineEdit.
    void type(KvFormField* field, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(field->editor());
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
    }

    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    // Each pick is noted in requests. The tests set answer to the path to return or failure to a
    // message; with neither set the pick counts as cancelled.
    ScriptedImagePicker picker;
    // The directory and the pictures in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString picture;
};

// Walks one photo through its whole life: cancelled, refused for want of a camera, stored, kept,
// removed, and failed. The second avatar is never touched directly; it has to follow through the
// shared user state.
TEST_F(ProfileAccountPagesTest, GeneralPanelPhotoMenuSavesRemovesAndFollowsInBothAvatars) {
    const std::string me = signInCoach();
    const UserModel user = *container.read(userStateProvider);
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    auto* header = new ProfileAvatar(container, 40, 48, 2, nullptr, false, host); // the sidebar's
    auto* panel = new GeneralPanel(container, user, host);
    column->addWidget(header);
    column->addWidget(panel, 1);
    show(host);
    EXPECT_EQ(panel->rows()[0]->shownValue(), "Ada Moss");
    EXPECT_EQ(panel->rows()[2]->shownValue(), "Coach");
    EXPECT_EQ(header->accessibleName(), "Profile avatar");
    EXPECT_EQ(panel->avatar()->accessibleName(), "Profile avatar with edit option");
    EXPECT_FALSE(panel->avatar()->showsPicture());
    snapshotsBothSizes(QStringLiteral("general_panel"));

    // The menu under CHANGE PHOTO: its entries, and a cancelled pick that changes nothing.
    click(panel->changePhotoButton());
    QMenu* menu = menuOf(panel->changePhotoButton());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(entries, QStringList({"TAKE PHOTO", "CHOOSE FROM LIBRARY", "|", "REMOVE PHOTO"}));
    // The menu opens flush with the button's left edge and 4 pixels below it; under a button 32
    // high it starts 36 below the button's top. This has to be checked before trigger() closes the
    // menu.
    EXPECT_EQ(menu->pos(), panel->changePhotoButton()->mapToGlobal(QPoint(0, panel->changePhotoButton()->height() + 4)));
    trigger(menu, "gallery");
    // One entry of the right source shows that the picker was asked, so the null key below comes
    // from the cancelled pick and not from a dead menu entry.
    EXPECT_EQ(picker.requests, std::vector<ImageSource>{ImageSource::gallery});
    EXPECT_TRUE(userRow(me, "avatar_key")["avatar_key"].is_null());

    // Without a camera TAKE PHOTO says so.
    picker.failure = QStringLiteral("No camera is available on this computer.");
    click(panel->changePhotoButton());
    trigger(menuOf(panel->changePhotoButton()), "camera");
    ASSERT_TRUE(waitUntil([&] { return snack(panel) == "No camera is available on this computer."; }, 5000));
    // Cleared so that the following picks can succeed.
    picker.failure.reset();

    // A picture from the library: stored, reported, and shown by both avatars.
    picker.answer = picture;
    // The avatar's edit button is the other way to the same menu, which then hangs under the
    // avatar.
    click(panel->avatar()->editButton());
    trigger(menuOf(panel->avatar()), "gallery");
    ASSERT_TRUE(waitUntil([&] { return snack(panel) == "Photo updated"; }, 10000));
    // Only the ending is checked: the stored key keeps the picture's file extension.
    EXPECT_TRUE(QString::fromStdString(userRow(me, "avatar_key")["avatar_key"].get<std::string>()).endsWith(".png"));
    // The message can come before the picture has loaded into the avatars, so this is a wait of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return panel->avatar()->showsPicture() && header->showsPicture(); }, 10000));
    // Takes the message away so that it is not part of the snapshots.
    SnackbarMessenger::of(panel)->hideCurrent();
    snapshotsBothSizes(QStringLiteral("general_panel_photo"));

    // REMOVE PHOTO asks first; CANCEL keeps the photo, REMOVE drops it from both avatars.
    click(panel->changePhotoButton());
    trigger(menuOf(panel->changePhotoButton()), "remove");
    auto* dialog = overlay<KvDialog>("removePhotoDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownTitle(), "REMOVE PHOTO?");
    click(dialog->secondaryButton());
    EXPECT_FALSE(userRow(me, "avatar_key")["avatar_key"].is_null());
    click(panel->changePhotoButton());
    trigger(menuOf(panel->changePhotoButton()), "remove");
    // Looked up anew, since the earlier dialog was dismissed by CANCEL.
    ASSERT_NE(dialog = overlay<KvDialog>("removePhotoDialog"), nullptr);
    click(dialog->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return snack(panel) == "Photo removed"; }, 10000));
    EXPECT_TRUE(userRow(me, "avatar_key")["avatar_key"].is_null());
    EXPECT_FALSE(panel->avatar()->showsPicture());
    EXPECT_FALSE(header->showsPicture());

    // A refused upload reads as the fallback.
    picker.answer = dir.filePath(QStringLiteral("notes.txt"));
    // The chosen path names a file that was never written to the directory, so saving fails and
    // the user must see the general text, not the cause.
    click(panel->changePhotoButton());
    trigger(menuOf(panel->changePhotoButton()), "gallery");
    ASSERT_TRUE(waitUntil([&] { return snack(panel) == "Could not save photo. Please try again."; }, 10000));
}

// Covers an avatar without an edit handler, which brings up its own sheet. A cancelled pick must
// leave that very sheet open, so the pointers are compared.
TEST_F(ProfileAccountPagesTest, ChangeImageSheetStaysOpenOnCancelAndClosesWithThePicture) {
    signInCoach();
    auto* avatar = new ProfileAvatar(container, 64, 26, 1, nullptr, true);
    show(avatar, 1024, 768);
    click(avatar->editButton()); // no handler: the change-image sheet
    auto* sheet = overlay<ImageOptionsBottomSheet>("ImageOptionsBottomSheet");
    ASSERT_NE(sheet, nullptr);
    snapshotsBothSizes(QStringLiteral("image_options_sheet"));
    click(sheet->galleryRow());
    EXPECT_EQ(overlay<ImageOptionsBottomSheet>("ImageOptionsBottomSheet"), sheet); // cancelled: still open
    picker.answer = picture;
    click(sheet->cameraRow());
    ASSERT_TRUE(waitUntil([&] { return snack(avatar) == "Photo updated"; }, 10000));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(picker.requests, (std::vector<ImageSource>{ImageSource::gallery, ImageSource::camera}));
    ASSERT_TRUE(waitUntil([&] { return avatar->showsPicture(); }, 10000));
}

// Covers the three ways out of editing: a save that trims, a cancel, and a refusal that keeps the
// editor open.
TEST_F(ProfileAccountPagesTest, AccountPanelEditsTrimsAndReportsARefusal) {
    const std::string me = signInCoach();
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {surname: \"Moss\", email: null}) { id } }", {{"id", me}});
    // The row was changed behind the container's back, so the user has to be fetched again before
    // the panel is built from it.
    runTask(container.notifier(userProvider).refresh());
    auto* panel = new AccountPanel(container, *container.read(userStateProvider));
    show(panel);
    // A user without an email gets a dash, not an empty row.
    EXPECT_EQ(panel->emailShown(), "\u2014");
    EXPECT_EQ(panel->firstNameRow()->shownValue(), "Ada");
    snapshotsBothSizes(QStringLiteral("account_panel"));
    click(panel->editButton());
    ASSERT_TRUE(panel->isEditing());
    EXPECT_TRUE(panel->firstNameField()->isFocused());
    EXPECT_FALSE(panel->editButton()->isVisible());
    type(panel->firstNameField(), QStringLiteral("  Grace "));
    // Only blanks: trimming leaves an empty string, and that is what gets stored, not null.
    type(panel->lastNameField(), QStringLiteral("   "));
    snapshotsBothSizes(QStringLiteral("account_panel_editing"));
    click(panel->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !panel->isSaving(); }, 10000));
    EXPECT_FALSE(panel->isEditing());
    EXPECT_EQ(panel->firstNameRow()->shownValue(), "  Grace "); // as typed
    const Json row = userRow(me, "name surname");
    EXPECT_EQ(row["name"], "Grace");
    EXPECT_EQ(row["surname"], "");
    // CANCEL goes back to the user's values.
    click(panel->editButton());
    type(panel->firstNameField(), QStringLiteral("Zed"));
    click(panel->cancelButton());
    // The values restored are those of the user the panel was built with, so the row reads "Ada"
    // although "Grace" was stored above.
    EXPECT_EQ(panel->firstNameRow()->shownValue(), "Ada");
    // A refusal: the "Error" dialog, and editing stays.
    click(panel->editButton());
    // Makes the save fail for want of a backend. It comes last because nothing in this test starts
    // the server again.
    server->stop();
    click(panel->saveButton());
    ASSERT_TRUE(waitUntil([&] { return overlay<KvDialog>("accountErrorDialog") != nullptr; }, 20000));
    auto* dialog = overlay<KvDialog>("accountErrorDialog");
    EXPECT_EQ(dialog->shownTitle(), "ERROR");
    EXPECT_EQ(dialog->options().width, 420);
    // Saving has ended but the editor is still open, so the typed values are not lost and the user
    // can try again.
    EXPECT_TRUE(panel->isEditing());
    EXPECT_FALSE(panel->isSaving());
    click(dialog->primaryButton());
}

// The current time is passed in, so the cases give the same answers on any day.
TEST(EditProfileDates, ShownFormAndPickerStart) {
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    // 7,300 days are 20 times 365. The span crosses five leap days, so the result is 21 December
    // 2006, five days later than the same date 20 years back.
    const QDate back = QDate(2026, 12, 16).addDays(-7300);
    // One row per kind of text: a plain date, the date with a time that a save writes, free text,
    // a date in the future and no text. The last three start the picker at the fallback date.
    struct Case {
        const char* text;
        const char* shown;
        QDate initial;
    } cases[] = {
        {"1990-04-02", "1990-04-02", QDate(1990, 4, 2)},
        {"1990-04-02 00:00:00.000", "1990-04-02", QDate(1990, 4, 2)},
        {"2nd April", "2nd April", back},    // does not parse: shown as it stands
        {"2031-01-01", "2031-01-01", back},  // in the future
        {"", "", back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EditProfilePage::shownDate(QString::fromLatin1(c.text)), c.shown);
        EXPECT_EQ(EditProfilePage::pickerInitialDate(QString::fromLatin1(c.text), now), c.initial);
    }
}

// Visits the page three times over one container. The container outlives each page, so state left
// by one visit could leak into the next save; each visit must start with no touched fields.
TEST_F(ProfileAccountPagesTest, EditProfilePageSendsOnlyThisVisitsFields) {
    const std::string me = signInCoach();
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {dob: \"1991-05-06\", contact_number: \"0123 456\"}) { id } }",
         {{"id", me}});
    runTask(container.notifier(userProvider).refresh());
    auto* page = new EditProfilePage(container);
    show(page);
    // Gives the page time to take over the stored values after it is first shown.
    test::settle(2);
    EXPECT_EQ(page->dateBox()->title(), "1991-05-06");
    EXPECT_EQ(page->contactField()->text(), "0123 456"); // the stored number
    EXPECT_EQ(page->nameField()->text(), "Ada");
    snapshotsBothSizes(QStringLiteral("edit_profile_page"));
    // Stands in for the picker by handing the page a date directly; 29 February exists in 1988, a
    // leap year.
    page->chooseDate(QDate(1988, 2, 29));
    type(page->contactField(), QStringLiteral("+44 20 7946 0000"));
    click(page->updateButton());
    ASSERT_TRUE(waitUntil([&] { return snack(page) == "Profile Updated Successfully"; }, 10000));
    Json row = userRow(me, "name dob contact_number");
    // The date is stored as text with a midnight time, which shownDate() cuts back to the plain
    // date.
    EXPECT_EQ(row["dob"], "1988-02-29 00:00:00.000");
    EXPECT_EQ(row["contact_number"], "+44 20 7946 0000");
    // A second visit sends only its own field, not the date of the first over a newer one.
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {dob: \"1970-01-01\"}) { id } }", {{"id", me}});
    // Destroys the first page along with its window, while the container and its providers live
    // on.
    window.reset();
    page = show(new EditProfilePage(container));
    type(page->nameField(), QStringLiteral("Adela"));
    click(page->updateButton());
    ASSERT_TRUE(waitUntil([&] { return snack(page) == "Profile Updated Successfully"; }, 10000));
    row = userRow(me, "name dob");
    EXPECT_EQ(row["name"], "Adela");
    // Had the second save still carried the first visit's date, this would read 1988-02-29 again.
    EXPECT_EQ(row["dob"], "1970-01-01");
    // Untouched: no columns are sent.
    window.reset();
    page = show(new EditProfilePage(container));
    EXPECT_TRUE(container.read(editProfileStateProvider).toChangesMap().empty());
    // A failure is reported and the page stays.
    server->stop();
    // Nothing was touched, yet the click still has to end in a message when the backend is gone.
    click(page->updateButton());
    ASSERT_TRUE(waitUntil([&] { return snack(page) == "An error occurred. Please try again."; }, 20000));
    // The loading flag has to fall after a failure too, or the page would stay busy.
    EXPECT_FALSE(container.read(editLoadingProvider));
}

// Checks that a tile click reaches the provider and then the store, and that the tiles show what
// the provider holds. The environment variable decides whether the developer rows exist, so it is
// set before the second panel is built.
TEST_F(ProfileAccountPagesTest, AppearanceAndUnitsPanelsFollowTheHolders) {
    // A coach's panel has no developer box, even in the development flavour.
    qunsetenv("KV_DEVELOPER_SETTINGS");
    {
        AppearancePanel coachPanel(container);
        EXPECT_EQ(coachPanel.styleRow(), nullptr);
        EXPECT_EQ(coachPanel.findChild<QWidget*>(QStringLiteral("developerSettings")), nullptr);
        EXPECT_FALSE(test::visibleLabelTexts(&coachPanel).contains(QStringLiteral("DEVELOPER SETTINGS")));
    }
    qputenv("KV_DEVELOPER_SETTINGS", "1");
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    auto* appearance = new AppearancePanel(container, host);
    column->addWidget(appearance);
    show(host);
    // Collects every selected title, so a row with two selected tiles or none fails the comparison
    // as well.
    auto selected = [](ProfileOptionRow* row) {
        QStringList out;
        for (KvTileButton* t : row->tiles())
            if (t->isSelected()) out << t->title();
        return out;
    };
    EXPECT_EQ(selected(appearance->themeRow()), QStringList{"SYSTEM"});
    click(appearance->themeRow()->tiles()[1]);
    // The provider changes at once, while the write to the store comes later and is waited for
    // below.
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::dark);
    EXPECT_EQ(selected(appearance->themeRow()), QStringList{"DARK"});
    ASSERT_TRUE(waitUntil([&] { return store->values[QStringLiteral("theme_mode")] == "dark"; }, 5000));
    // Arrows move between tiles and Space chooses.
    appearance->themeRow()->tiles()[1]->setFocus(Qt::TabFocusReason);
    // Keys go to whichever widget has the focus, so the test follows the focus as a keyboard user
    // does. The arrow only moves it; the choice changes on Space.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), appearance->themeRow()->tiles()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::light);
    // The development flavour's override and its note.
    ASSERT_NE(appearance->styleRow(), nullptr);
    EXPECT_EQ(appearance->overrideNote(), "");
    // The second tile forces a style and makes the note appear; the first tile lifts the override
    // and empties the note.
    click(appearance->styleRow()->tiles()[1]);
    EXPECT_EQ(appearance->overrideNote(), "Using macos styling");
    snapshotsBothSizes(QStringLiteral("appearance_panel"));
    click(appearance->styleRow()->tiles()[0]);
    EXPECT_EQ(appearance->overrideNote(), "");
    // The variable belongs to the whole process, so it is removed again before other tests run.
    qunsetenv("KV_DEVELOPER_SETTINGS");

    window.reset();
    auto* units = new UnitsPanel(container);
    show(units);
    EXPECT_EQ(selected(units->speedRow()), QStringList{"KM/H"});
    EXPECT_EQ(selected(units->distanceRow()), QStringList{"M"});
    click(units->speedRow()->tiles()[1]);
    click(units->distanceRow()->tiles()[1]);
    EXPECT_EQ(container.read(speedUnitProvider), SpeedUnit::ms);
    EXPECT_EQ(container.read(distanceUnitProvider), DistanceUnit::kilometers);
    ASSERT_TRUE(waitUntil([&] { return store->values[QStringLiteral("distance_unit")] == "km"; }, 5000));
    EXPECT_EQ(store->values[QStringLiteral("speed_unit")], "ms");
    EXPECT_EQ(units->speedRow()->tiles()[0]->title(), "KM/H"); // the order stays
    snapshotsBothSizes(QStringLiteral("units_panel"));
    // Narrows the window until the two columns no longer fit next to each other and must stack.
    window->window->resize(700, 768);
    test::settle(4);
    EXPECT_FALSE(units->columns()->isSideBySide());
}

// The rows fix the order of the checks: current password, new password, length, then the match.
// "Abc-123" has 7 characters and fails, "Abc-1234" has 8 and goes on to the comparison, which
// minds upper and lower case. Eight blanks pass, so nothing is trimmed.
TEST(PasswordChecks, PanelRulesAndFriendlyTexts) {
    struct Check {
        const char* current;
        const char* next;
        const char* confirmation;
        const char* message; // nullptr: passes
    } checks[] = {
        {"", "", "", "Please enter your current password."},
        {"old", "", "", "Please enter a new password."},
        {"old", "Abc-123", "Abc-123", "Password must be at least 8 characters."},
        {"old", "Abc-1234", "abc-1234", "Passwords do not match."},
        {"old", "Abc-1234", "Abc-1234", nullptr},
        {"old", "        ", "        ", nullptr},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.next);
        const std::optional<QString> got = passwordPanelCheck(QString::fromLatin1(c.current), QString::fromLatin1(c.next), QString::fromLatin1(c.confirmation));
        // Comparing optionals checks both the text of a refusal and, for nullptr, that there was
        // none.
        EXPECT_EQ(got, c.message ? std::optional(QString::fromLatin1(c.message)) : std::nullopt);
    }
    // Pairs raw error texts with the message shown. A password the pool's rules reject must not
    // read as a wrong current password, although its error also speaks of an invalid password:
    // "InvalidPasswordException" has neither the blank nor the underscore the keywords ask for.
    struct Friendly {
        const char* error;
        const char* text;
    } friendly[] = {
        {"NotAuthorizedException: Incorrect username or password.", "Your current password is incorrect."},
        {"The password is INCORRECT", "Your current password is incorrect."},
        {"invalid_password", "Your current password is incorrect."},
        {"LimitExceededException: Attempt limit exceeded", "Too many attempts. Please try again later."},
        {"too many requests", "Too many attempts. Please try again later."},
        {"InvalidPasswordException: Password does not conform", "Could not change your password. Please try again."},
        {"Network unreachable", "Could not change your password. Please try again."},
    };
    for (const Friendly& f : friendly) EXPECT_EQ(passwordChangeFriendlyError(QString::fromLatin1(f.error)), f.text) << f.error;
}

// Passes the gates of submit() one by one: field messages, the mismatch, the pool's refusal, and
// the change itself. Each step corrects only the field that stopped the one before.
TEST_F(ProfileAccountPagesTest, PasswordResetPageValidatesThenChangesThePassword) {
    signInCoach();
    auto* page = new PasswordResetPage(container, *flow);
    show(page);
    const auto& f = page->fields();
    EXPECT_TRUE(f[0]->isMasked());
    // Each field has its own toggle; only the new password is unmasked here.
    click(f[1]->toggle());
    EXPECT_FALSE(f[1]->isMasked());
    type(f[1]->field(), QStringLiteral("short"));
    EXPECT_EQ(f[1]->field()->messageText(), "Password must be at least 8 characters"); // at once
    type(f[1]->field(), QStringLiteral("Longer-pass-2"));
    EXPECT_EQ(f[1]->field()->messageText(), "");
    click(page->submitButton());
    EXPECT_EQ(f[0]->field()->messageText(), "Enter your current password");
    EXPECT_EQ(f[2]->field()->messageText(), "Confirm your new password");
    // The confirmation is still empty and so differs from the new password, yet no mismatch is
    // reported: field validation ends the attempt before the comparison.
    EXPECT_EQ(page->errorText(), "");
    type(f[0]->field(), QStringLiteral("Password-1"));
    type(f[2]->field(), QStringLiteral("Longer-pass-3"));
    click(page->submitButton());
    EXPECT_EQ(page->errorText(), "New and confirm passwords do not match.");
    snapshotsBothSizes(QStringLiteral("password_reset_page"));
    // The pool refuses a wrong current password.
    type(f[0]->field(), QStringLiteral("Wrong-pass-1"));
    type(f[2]->field(), QStringLiteral("Longer-pass-2"));
    click(page->submitButton());
    // The error is set just before the busy flag falls, so waiting for both means that the attempt
    // is wholly over.
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy() && !page->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(page->errorText(), "Your current password is incorrect.");
    // Changed: the snack bar, the page stays with nothing beneath it, and the new password signs in.
    type(f[0]->field(), QStringLiteral("Password-1"));
    click(page->submitButton());
    ASSERT_TRUE(waitUntil([&] { return snack(page) == "Password changed successfully"; }, 20000));
    // The page was the only one, so it could not go back and its fields still hold their text.
    EXPECT_EQ(f[1]->text(), "Longer-pass-2");
    // Signing out and in again proves that the pool took the new password, which the message alone
    // does not.
    runTask(cloudAuth->signOut());
    EXPECT_NO_THROW(runTask(flow->signIn(container, QStringLiteral("profile@example.com"), QStringLiteral("Longer-pass-2"))));
}

// Takes the panel through a refusal and a success, then uses the real pool to confirm the password
// rules the panel lists.
TEST_F(ProfileAccountPagesTest, PasswordPanelChecksAndShowsSuccess) {
    signInCoach();
    auto* panel = new PasswordPanel(container, *flow);
    show(panel);
    click(panel->changeButton());
    EXPECT_EQ(panel->errorText(), "Please enter your current password.");
    snapshotsBothSizes(QStringLiteral("password_panel"));
    const auto& f = panel->fields();
    type(f[0]->field(), QStringLiteral("Wrong-pass-1"));
    type(f[1]->field(), QStringLiteral("Panel-pass-9"));
    type(f[2]->field(), QStringLiteral("Panel-pass-9"));
    click(panel->changeButton());
    ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }, 20000));
    EXPECT_FALSE(panel->errorText().isEmpty()); // the pool's own text
    // A refusal keeps the typed text, so only the wrong field has to be corrected.
    EXPECT_EQ(f[1]->text(), "Panel-pass-9");
    type(f[0]->field(), QStringLiteral("Password-1"));
    click(panel->changeButton());
    ASSERT_TRUE(waitUntil([&] { return overlay<KvDialog>("passwordSuccessDialog") != nullptr; }, 20000));
    // Success leaves the panel busy until its dialog is closed, unlike a refusal, which ends the
    // busy state by itself.
    EXPECT_TRUE(panel->isBusy()); // until OK
    for (PasswordField* p : f) EXPECT_EQ(p->text(), "");
    click(overlay<KvDialog>("passwordSuccessDialog")->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }, 5000));

    // The requirements listed are the shared ones, and the pool takes a password exactly when it
    // meets every one of them (no special character is asked for).
    QStringList listed, rules;
    for (KvLabel* line : panel->findChildren<KvLabel*>(QStringLiteral("passwordRequirement"))) listed << line->text();
    for (const auto& r : FormValidators::passwordRequirements(QString())) rules << r.label;
    // Compares the order as well as the wording of the lines.
    EXPECT_EQ(listed, rules);
    // Follows the password the account has at the moment, since each accepted candidate replaces
    // it and the next change has to name it.
    QString current = QStringLiteral("Panel-pass-9");
    // The first lacks a capital, the second a small letter, the third a digit; the fourth has all
    // three but no special character.
    for (const char* next : {"panelpass99", "PANELPASS99", "Panelpassxx", "Panelpass99"}) {
        SCOPED_TRACE(next);
        const QString password = QString::fromLatin1(next);
        const auto checks = FormValidators::passwordRequirements(password);
        const bool meetsAll = std::all_of(checks.begin(), checks.end(), [](const auto& c) { return c.met; });
        type(f[0]->field(), current);
        type(f[1]->field(), password);
        type(f[2]->field(), password);
        click(panel->changeButton());
        // A refusal shows as the end of the busy state, a success as the dialog while still busy,
        // so either one ends the wait.
        ASSERT_TRUE(waitUntil([&] { return !panel->isBusy() || overlay<KvDialog>("passwordSuccessDialog") != nullptr; }, 20000));
        const bool accepted = overlay<KvDialog>("passwordSuccessDialog") != nullptr;
        // Compares the pool's verdict with the shared rules, so a difference in either direction
        // fails; the panel's error text is printed to show why.
        EXPECT_EQ(accepted, meetsAll) << panel->errorText().toStdString();
        if (accepted) {
            click(overlay<KvDialog>("passwordSuccessDialog")->primaryButton());
            ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }, 5000));
            // Only an accepted candidate becomes the current password for the next round.
            current = password;
        }
    }
}

} // namespace
} // namespace kv
