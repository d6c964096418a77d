/*
 * Tests the user, avatar and authentication services. Row reads and writes go to a test backend,
 * while object storage, the user pool, the clock and the timers are replaced by in-memory classes
 * that record what they were asked or answer at once. Tests call a service through run, then check
 * either its result, the recorded calls, or the row itself through adminRow, which doesn't pass
 * through the service. The clock, the timer source and the flavour are process-wide settings, so
 * whatever a test replaces has to be put back before the next one.
 */
#include "platform/base/timer_source.h"
#include "app/services/client_source.h"
#include "app/services/auth_service.h"
#include "app/services/avatar_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/user_service.h"
#include "platform/base/clock.h"

#include <QTimer>
#include <QCoroTimer>

namespace kv {
namespace {

using namespace devserver::test;

class UserServiceTest : public test::ServiceBackendTest {
protected:
    // The service is given a function that supplies the client, not a client. A test can therefore
    // call signInAs after the fixture is built, and later calls act as the new person.
    UserService service{ClientSource(&svc::signedInClient)};
    // The person the tests act as unless they call signInAs; coachB serves as somebody else's row.
    const QString a = QString::fromStdString(coachA);
};

TEST_F(UserServiceTest, GetAppUserReadsTheRowFromTheServerEveryTime) {
    UserModel u = run(service.getAppUser(a));
    EXPECT_EQ(u.name, "Alice");
    EXPECT_EQ(u.role_id, 2);
    // Changes the row behind the service's back. A cached first answer would still say "Alice" on
    // the next read.
    seed("mutation { update_user_by_pk(pk_columns: {id: \"" + coachA + "\"}, _set: {name: \"Alicia\"}) { id } }");
    EXPECT_EQ(run(service.getAppUser(a)).name, "Alicia");
}

TEST_F(UserServiceTest, MissingRowIsUserNotFound) {
    // A well-formed uuid, so the query's uuid variable accepts it and the lookup runs through to
    // an empty result.
    const std::string id = "0e000000-0000-4000-8000-00000000000e";
    signInAs(id);
    try {
        run(service.getAppUser(QString::fromStdString(id)));
        // Reached only when the call returns normally. An exception of another type leaves the try
        // block and fails the test as well.
        ADD_FAILURE();
    } catch (const UserNotFoundException& e) {
        EXPECT_EQ(e.userId.toStdString(), id);
        EXPECT_EQ(e.toString().toStdString(),
                  "UserNotFoundException: User authenticated but profile not found in database (userId: " + id + ")");
    }
}

TEST_F(UserServiceTest, EditsChangeOnlyGivenColumnsAndReadTheUserAgain) {
    EditProfileModel edit;
    edit.id = a;
    // Only the surname is set. The name must still read "Alice" afterwards, which shows that
    // fields left unset are not sent as null.
    edit.surname = QStringLiteral("Smith");
    UserModel u = run(service.editProfile(edit));
    EXPECT_EQ(u.name, "Alice");
    EXPECT_EQ(u.surname, "Smith");
    EXPECT_EQ(run(service.updateUserRole(a, 1)).role_id, 1);
    EXPECT_EQ(run(service.updateUserNotifications(a, true)).unsub, true);
    // The backend refuses the administrator role; another user's row is not found.
    EXPECT_THROW(run(service.updateUserRole(a, 4)), OperationException);
    // Editing another person's row gives no GraphQL error, only an empty result, so this ends in
    // NotFoundException where the refused role above ends in OperationException.
    EditProfileModel other;
    other.id = QString::fromStdString(coachB);
    other.name = QStringLiteral("Mallory");
    EXPECT_THROW(run(service.editProfile(other)), NotFoundException);
    // Reads the row without the service, to show that the failed edit left it as it was.
    EXPECT_EQ(adminRow("user", coachB, "name")["name"], "Bob");
}

TEST_F(UserServiceTest, RoleProfilesAreInserted) {
    CoachModel coach;
    coach.user_id = a;
    coach.school = QStringLiteral("North High");
    // The service hands back its own argument, so this equality says nothing about the database.
    // The stored coach row is checked further down through getAppUser.
    EXPECT_EQ(run(service.addCoachProfile(coach)), coach);
    PlayerAddModel player;
    player.user_id = a;
    player.position = QStringLiteral("Wing");
    PlayerAddModel added = run(service.addPlayerProfile(player));
    ASSERT_TRUE(added.id);
    // Looks the player up by the returned id, which proves that the id belongs to the inserted
    // row.
    EXPECT_EQ(adminRow("players", added.id->toStdString(), "position user_id")["position"], "Wing");
    UserModel u = run(service.getAppUser(a));
    ASSERT_TRUE(u.coachProfile);
    EXPECT_EQ(u.coachProfile->school, "North High");
    ASSERT_TRUE(u.playerProfile);
}

// ---- avatars ---------------------------------------------------------------------------------

// Object storage held in memory (the cloud client's stand-in): keys under the identity's prefix.
class MemoryStorage final : public ObjectStorageClient {
public:
    // Stores the local path as the object's value and never opens the file, so the paths in the
    // tests need not exist. The returned key carries the prefix, and that full key is what
    // saveKey, urlFor and remove are given later.
    QCoro::Task<QString> uploadProtectedFile(QString localPath, QString path) override {
        const QString key = QStringLiteral("protected/us-east-2:identity/") + path;
        objects[key] = localPath;
        co_return key;
    }
    QCoro::Task<QUrl> getUrl(QString key) override { co_return QUrl(QStringLiteral("http://storage.local/") + key); }
    QCoro::Task<void> remove(QString key) override {
        objects.erase(key);
        co_return;
    }
    std::map<QString, QString> objects;
};

// Time stands still until a test changes ms. Upload keys contain the time, so this makes them
// predictable.
class FixedClock final : public Clock {
public:
    DateTime now() const override { return DateTime::fromMillisecondsSinceEpoch(ms, true); }
    int64_t ms = 1700000000123;
};

// Only the last path segment counts, and its extension is put into lower case: "me.JPG" with
// number 5 becomes "avatars/5.jpg". A dot in a folder name doesn't help, so "my.photos/portrait"
// is refused, and so is "pic.png/", whose last segment is empty. A bare ".png" counts as having an
// extension.
TEST(AvatarKeyTest, ExtensionComesFromTheFileNameAndOnlyImagesPass) {
    struct Case {
        const char* path;
        const char* key; // nullptr: refused
    };
    const Case cases[] = {
        {"/home/u/Pictures/me.JPG", "avatars/5.jpg"},
        {"/home/u/my.photos/portrait.png", "avatars/5.png"},
        {"/home/u/x.y.z/face.webp", "avatars/5.webp"},
        {"C:/a.b/pic.HEIC", "avatars/5.heic"},
        {"/tmp/a.jpeg", "avatars/5.jpeg"},
        {"/home/u/my.photos/portrait", nullptr},
        {"/home/u/evil.png/../../x.sh", nullptr},
        {"/home/u/pic.png/", nullptr},
        {"/home/u/doc.pdf", nullptr},
        {"/home/u/x.jpg/evil", nullptr},
        {"/home/u/.png", "avatars/5.png"},
    };
    for (const auto& c : cases) {
        if (c.key) {
            EXPECT_EQ(AvatarService::avatarPath(QString::fromUtf8(c.path), 5).toStdString(), c.key) << c.path;
        } else {
            EXPECT_THROW(AvatarService::avatarPath(QString::fromUtf8(c.path), 5), ServiceException) << c.path;
        }
    }
}

TEST_F(UserServiceTest, AvatarUploadSaveUrlAndRemove) {
    auto storage = std::make_shared<MemoryStorage>();
    auto clock = std::make_shared<FixedClock>();
    // Replaces the clock for the whole process; the last line of the test clears it again.
    Clock::setInstance(clock);
    AvatarService avatars(ClientSource(&svc::signedInClient), storage);
    const QString first = run(avatars.upload(QStringLiteral("/pics/Me.PNG")));
    EXPECT_EQ(first, "protected/us-east-2:identity/avatars/1700000000123.png");
    // One millisecond later the same file gets the key ending in 124.png instead of 123.png, so a
    // new upload doesn't overwrite the old object.
    clock->ms += 1;
    const QString second = run(avatars.upload(QStringLiteral("/pics/Me.PNG")));
    EXPECT_NE(first, second);
    run(avatars.saveKey(a, second));
    EXPECT_EQ(run(service.getAppUser(a)).avatar_key, second);
    run(avatars.remove(first));
    EXPECT_EQ(storage->objects.count(first), 0u);
    EXPECT_EQ(run(avatars.urlFor(second)).toString(), "http://storage.local/" + second);
    // An empty optional clears the column, and the next read must then show no key.
    run(avatars.saveKey(a, std::nullopt));
    EXPECT_FALSE(run(service.getAppUser(a)).avatar_key);
    EXPECT_THROW(run(avatars.saveKey(QString::fromStdString(coachB), second)), NotFoundException);
    EXPECT_THROW(run(avatars.upload(QStringLiteral("/pics/x.svg"))), ServiceException);
    Clock::setInstance(nullptr);
}

// ---- authentication --------------------------------------------------------------------------

class RecordingPool final : public UserPoolClient {
public:
    // Notes each call as one text, its parts joined by "|", before answering. Tests can so compare
    // both the order of calls and the exact arguments after any trimming. Missing options are
    // written as "none".
    QCoro::Task<SignInResult> signIn(QString username, QString password, std::optional<SignInOptions> options) override {
        calls.push_back(QStringLiteral("signIn|") + username + QStringLiteral("|") + password + QStringLiteral("|") +
                        (options ? options->authFlowType : QStringLiteral("none")));
        // Keeps the coroutine suspended for an hour, far longer than a test runs, so that only the
        // caller's time limit can end the sign-in. The call has already been recorded by then.
        if (hang) {
            QTimer never;
            never.start(3600 * 1000);
            co_await never;
        }
        co_return SignInResult{true, {}};
    }
    QCoro::Task<SignInResult> confirmSignIn(QString answer) override {
        calls.push_back(QStringLiteral("confirmSignIn|") + answer);
        co_return SignInResult{true, {}};
    }
    QCoro::Task<SignUpResult> confirmSignUp(QString username, QString code) override {
        calls.push_back(QStringLiteral("confirmSignUp|") + username + QStringLiteral("|") + code);
        co_return SignUpResult{true, {}};
    }
    QCoro::Task<CodeDeliveryResult> resendSignUpCode(QString username) override {
        calls.push_back(QStringLiteral("resend|") + username);
        co_return CodeDeliveryResult{};
    }
    QCoro::Task<void> updatePassword(QString o, QString n) override {
        calls.push_back(QStringLiteral("password|") + o + QStringLiteral("|") + n);
        co_return;
    }
    QCoro::Task<SignOutResult> signOut() override { co_return SignOutResult{}; }
    // A missing sub doesn't make this call throw. The session is returned with the exception
    // stored inside it, and the service has to raise it.
    QCoro::Task<UserPoolSession> fetchAuthSession() override {
        UserPoolSession s;
        if (sub) s.userSub = sub;
        else s.userSubError = std::make_exception_ptr(SignedOutException());
        co_return s;
    }
    QCoro::Task<std::vector<UserAttribute>> fetchUserAttributes() override { co_return attributes; }

    QStringList calls;
    bool hang = false;
    std::optional<QString> sub;
    std::vector<UserAttribute> attributes;
};

// Sleeps end at once and only their length is noted, so a test of a 30-second limit takes no real
// time.
class InstantTimers final : public TimerSource {
public:
    QCoro::Task<void> sleep(Duration d) override {
        waits.push_back(d.inMilliseconds());
        co_return;
    }
    std::vector<int64_t> waits;
};

class AuthServiceTest : public test::ServiceBackendTest {
protected:
    // Runs after a failed assertion too, so a changed flavour or timer source can't leak into the
    // next test. The base class is torn down last.
    void TearDown() override {
        TimerSource::setInstance(nullptr);
        F::setCurrentFlavor(Flavor::dev);
        ServiceBackendTest::TearDown();
    }
    // Must stay declared before service, because members are initialised in this order and service
    // receives the pool in its initialiser.
    std::shared_ptr<RecordingPool> pool = std::make_shared<RecordingPool>();
    AuthService service{ClientSource(&svc::signedInClient), pool};
};

// Usernames, the sign-up code and the sign-in password lose their outer blanks, while the inner
// blank of "pass word" stays. The verifyOTP answer and both changePassword values go through
// untouched, as blanks may belong to a password. Only the sign-in under the prod flavour passes a
// flow type.
TEST_F(AuthServiceTest, SignInTrimsAndChoosesTheFlowByFlavour) {
    run(service.signIn(QStringLiteral("  a@b.c "), QStringLiteral(" pass word ")));
    F::setCurrentFlavor(Flavor::prod);
    run(service.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    run(service.verifyOTP(QStringLiteral(" New pw ")));
    run(service.confirmSignUp(QStringLiteral(" a@b.c "), QStringLiteral(" 123 ")));
    run(service.resendSignUpCode(QStringLiteral(" a@b.c")));
    run(service.changePassword(QStringLiteral(" o "), QStringLiteral(" n ")));
    EXPECT_EQ(pool->calls, (QStringList{QStringLiteral("signIn|a@b.c|pass word|none"),
                                        QStringLiteral("signIn|a@b.c|x|USER_PASSWORD_AUTH"),
                                        QStringLiteral("confirmSignIn| New pw "), QStringLiteral("confirmSignUp|a@b.c|123"),
                                        QStringLiteral("resend|a@b.c"), QStringLiteral("password| o | n ")}));
}

// The pool never answers and the replaced timer ends at once, so the time limit wins. The recorded
// waits show that exactly one sleep of 30000 ms was asked for.
TEST_F(AuthServiceTest, SignInThatDoesNotAnswerTimesOut) {
    auto timers = std::make_shared<InstantTimers>();
    TimerSource::setInstance(timers);
    pool->hang = true;
    EXPECT_EQ(test::expectThrows<SignInTimeoutException>(service.signIn(QStringLiteral("a"), QStringLiteral("b"))),
              "Sign in timed out. Please check your connection and try again.");
    EXPECT_EQ(timers->waits, std::vector<int64_t>{30000});
}

TEST_F(AuthServiceTest, SessionIdRoleAndAccountRemoval) {
    // No sub is set yet, so the error stored in the session must come out as SignedOutException.
    EXPECT_THROW(run(service.getAmplifyUserId()), SignedOutException);
    pool->sub = QString::fromStdString(coachA);
    EXPECT_EQ(run(service.getAmplifyUserId()).toStdString(), coachA);
    EXPECT_THROW(run(service.getAmplifyUserRole()), ServiceException);
    // The role attribute comes second, so it has to be found by its name and not by its position.
    pool->attributes = {{QStringLiteral("email"), QStringLiteral("a@b.c")}, {QStringLiteral("custom:role_name"), QStringLiteral("Coach")}};
    EXPECT_EQ(run(service.getAmplifyUserRole()), "Coach");

    // The removal runs as coachB. That coachA's row is still there shows that the deletion is
    // limited to the given id.
    signInAs(coachB);
    run(service.removeAccount(QString::fromStdString(coachB)));
    EXPECT_TRUE(adminRow("user", coachB, "id").is_null());
    EXPECT_FALSE(adminRow("user", coachA, "id").is_null());
}

// Building a service on an unconfigured client succeeds; the failure comes when an operation is
// called.
TEST(CloudClientsTest, UnconfiguredClientsFail) {
    AuthService auth(ClientSource(&svc::signedInClient), unconfiguredUserPool());
    EXPECT_THROW(test::runTask(auth.signOut()), CloudNotConfiguredException);
    AvatarService avatars(ClientSource(&svc::signedInClient), unconfiguredObjectStorage());
    EXPECT_THROW(test::runTask(avatars.urlFor(QStringLiteral("k"))), CloudNotConfiguredException);
}

} // namespace
} // namespace kv
