/*
 * Checks the small text helpers the app shares: error sentences, plurals, form validation, phone
 * numbers, and dates and lengths of time. Most tests hold a table of inputs and expected texts and
 * loop over it, naming the failing case in the message. The error tests build exceptions with the
 * two helpers below and pass them, often as exception pointers, to the functions that choose what
 * a user reads. The date tests set a display locale for the length of a scope.
 */
#include "app/graphql/network_failure.h"
#include "app/graphql/operation_exception.h"
#include "app/utils/date_text.h"
#include "app/utils/error_texts.h"
#include "app/utils/file_failure.h"
#include "app/utils/form_validators.h"
#include "app/utils/mutation_failure.h"
#include "app/utils/phone_input.h"
#include "app/utils/plural_text.h"
#include "platform/cloud/auth_session.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
// Only the message is filled in, as the error tests depend on the text alone.
GraphQLError gqlError(const QString& message) { return GraphQLError{message, nullptr, nullptr}; }
// Shared and const because it is handed to OperationException as the transport failure beneath the
// operation.
std::shared_ptr<const LinkException> link(LinkException::Kind kind, const QString& text) {
    return std::make_shared<const LinkException>(kind, text);
}
} // namespace

TEST(ErrorTexts, FriendlyMessage) {
    const QString fallback = QStringLiteral("Import failed. Please try again.");
    // The words "Connection refused" do not turn this into a network failure: the type decides,
    // and a MutationFailure carries text meant for the user, so it wins over the fallback as well.
    EXPECT_EQ(friendlyMessage(MutationFailure(QStringLiteral("Connection refused by the admin")), fallback),
              QStringLiteral("Connection refused by the admin"));
    EXPECT_EQ(friendlyMessage(LinkException(LinkException::Kind::timeout, QStringLiteral("timed out")), fallback),
              QStringLiteral("Check your connection and try again."));
    EXPECT_EQ(friendlyMessage(LinkException(LinkException::Kind::network, QStringLiteral("refused"))),
              QStringLiteral("Check your connection and try again."));
    // The text of a plain runtime_error is not shown by this function; the caller's fallback is,
    // or the default sentence when none is given. userErrorText below differs and does show such a
    // text.
    EXPECT_EQ(friendlyMessage(std::runtime_error("boom"), fallback), fallback);
    EXPECT_EQ(friendlyMessage(std::runtime_error("boom")), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(friendlyMessage(std::exception_ptr{}), QStringLiteral("Something went wrong. Please try again."));
    // The network failure sits inside the operation's exception, which has no GraphQL errors of
    // its own, so the classifier has to look at the link as well.
    EXPECT_EQ(friendlyMessage(std::make_exception_ptr(OperationException({}, link(LinkException::Kind::network, "x")))),
              QStringLiteral("Check your connection and try again."));
}

// What a page shows for a failure depends on its type only.
TEST(ErrorTexts, UserErrorTextByType) {
    const QString fallback = QStringLiteral("Something went wrong. Please try again.");
    struct Case { const char* name; std::exception_ptr error; QString shown; };
    // A runtime_error shows its own text while an out_of_range, which is a logic_error, shows the
    // fallback. The file failure shows its message without the path. The int is not derived from
    // std::exception, so a handler for that type alone would let it escape.
    const Case cases[] = {
        {"mutation failure", std::make_exception_ptr(MutationFailure(QStringLiteral("Name taken"))), QStringLiteral("Name taken")},
        {"file failure", std::make_exception_ptr(FileFailure(QStringLiteral("Could not read"), QStringLiteral("/x.csv"))),
         QStringLiteral("Could not read")},
        {"operation", std::make_exception_ptr(OperationException({gqlError(QStringLiteral("denied"))})), QStringLiteral("denied")},
        {"operation in backend terms", std::make_exception_ptr(OperationException({gqlError(QStringLiteral("field 'x' not found in type: 'query_root'"))})),
         fallback},
        {"own failure", std::make_exception_ptr(std::runtime_error("already a member")), QStringLiteral("already a member")},
        {"logic error", std::make_exception_ptr(std::out_of_range("map::at")), fallback},
        {"not an exception", std::make_exception_ptr(42), fallback},
        {"none", std::exception_ptr{}, fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(userErrorText(c.error), c.shown) << c.name;
}

// The text shown and the retry decision come from one classifier on the exception's kind; the
// words of a message never make a failure a network one.
TEST(ErrorTexts, NetworkSentenceFollowsTheKindOfTheFailure) {
    using K = LinkException::Kind;
    struct Case { const char* name; std::exception_ptr error; bool network; };
    // Only the network and timeout kinds and the sign-in service's network exception count. The
    // token, other, GraphQL and plain rows carry typical connection wording on purpose and must
    // still be false, so a classifier that searched the message would fail here.
    const Case cases[] = {
        {"socket", std::make_exception_ptr(LinkException(K::network, "refused")), true},
        {"timeout", std::make_exception_ptr(LinkException(K::timeout, "timed out")), true},
        {"sign-in service", std::make_exception_ptr(AuthNetworkException("reset")), true},
        {"link network", std::make_exception_ptr(OperationException({}, link(K::network, "down"))), true},
        {"link timeout", std::make_exception_ptr(OperationException({}, link(K::timeout, "slow"))), true},
        {"server http", std::make_exception_ptr(OperationException({}, link(K::http, "HTTP 502"))), false},
        {"server parse", std::make_exception_ptr(OperationException({}, link(K::parse, "not json"))), false},
        {"token words", std::make_exception_ptr(OperationException({}, link(K::token, "Failed host lookup: api"))), false},
        {"other words", std::make_exception_ptr(OperationException({}, link(K::other, "Connection closed"))), false},
        {"graphql only", std::make_exception_ptr(OperationException({gqlError("Connection lost")})), false},
        {"plain words", std::make_exception_ptr(std::runtime_error("Connection reset by peer")), false},
        {"none", std::exception_ptr{}, false},
    };
    // A text unlike any real sentence, so that a false case cannot pass by showing the network or
    // the default sentence.
    const QString fallback = QStringLiteral("fallback");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNetworkFailure(c.error), c.network);
        EXPECT_EQ(friendlyMessage(c.error, fallback), c.network ? kNetworkErrorSentence : fallback);
    }
}

TEST(ErrorTexts, FriendlyGraphQLError) {
    // Messages are trimmed, blank ones dropped and the rest joined with "; ", which turns "  A  ",
    // "" and "B" into "A; B".
    const OperationException three({gqlError("  A  "), gqlError(""), gqlError("B")});
    EXPECT_EQ(friendlyGraphQLError(three), QStringLiteral("A; B"));
    // The transport's own words and the client's description never reach the user.
    const OperationException blankWithLink({gqlError(" "), gqlError("")}, link(LinkException::Kind::http, "HTTP 500"));
    // With only blank messages left the default sentence is used, and "HTTP 500" from the link
    // stays hidden.
    EXPECT_EQ(friendlyGraphQLError(blankWithLink), kDefaultErrorSentence);
    const OperationException bare({});
    EXPECT_EQ(friendlyGraphQLError(bare), kDefaultErrorSentence);
    EXPECT_EQ(friendlyGraphQLError(std::runtime_error("plain")), QStringLiteral("plain"));
    // The same failure held in an exception pointer must give the same text as the direct call
    // above.
    EXPECT_EQ(friendlyGraphQLError(std::make_exception_ptr(three)), QStringLiteral("A; B"));
}

// Raw backend texts, by the path every failure takes, become sentences a coach understands.
TEST(ErrorTexts, RawBackendTextsAreMappedToSentences) {
    const QString taken = QStringLiteral("That already exists. Use a different name or value.");
    struct Case { const char* raw; QString shown; };
    // The database's rule names decide the sentence, with or without the prefix before them. After
    // "permission denied:" a readable explanation is kept and capitalised, while one about a
    // column gives way to the general sentence. Repeated "Exception: " prefixes are removed first,
    // so "Team not found" survives but the relation message still ends as the default. A text that
    // matches nothing passes unchanged.
    const Case cases[] = {
        {"Uniqueness violation. duplicate key value violates unique constraint \"teams_name_key\"", taken},
        {"duplicate key value violates unique constraint \"pods_serial_key\"", taken},
        {"Foreign key violation. update or delete on table \"teams\" violates foreign key constraint",
         QStringLiteral("This is still linked to other records, so it cannot be changed or removed.")},
        {"Not-NULL violation. null value in column \"name\" of relation \"teams\" violates not-null constraint",
         QStringLiteral("A required value is missing. Fill in every required field and try again.")},
        {"Check constraint violation. new row for relation \"sessions\" violates check constraint",
         QStringLiteral("One of the values is not allowed. Check the form and try again.")},
        {"invalid input syntax for type uuid: \"abc\"", QStringLiteral("One of the values is not in the right form. Check the form and try again.")},
        {"permission denied for table users", QStringLiteral("You do not have permission to do that.")},
        {"permission denied: this invitation was sent to another e-mail address; sign in with that address to accept it",
         QStringLiteral("This invitation was sent to another e-mail address; sign in with that address to accept it.")},
        {"permission denied: row rule of column \"owner_id\"", QStringLiteral("You do not have permission to do that.")},
        {"Could not verify JWT: JWTExpired", QStringLiteral("Your session has expired. Please sign in again.")},
        {"field 'teams_insert' not found in type: 'mutation_root'", kDefaultErrorSentence},
        {"Exception: Exception: Team not found", QStringLiteral("Team not found")},
        {"Exception: relation \"x\" does not exist", kDefaultErrorSentence},
        {"already a member", QStringLiteral("already a member")},
    };
    for (const Case& c : cases) {
        const QString raw = QString::fromUtf8(c.raw);
        SCOPED_TRACE(c.raw);
        // One raw text goes in directly, as a GraphQL error by two routes and as a runtime_error.
        // The four answers must agree, so a page shows the same sentence however the failure
        // reached it.
        EXPECT_EQ(backendErrorText(raw), c.shown);
        EXPECT_EQ(userErrorText(std::make_exception_ptr(OperationException({gqlError(raw)}))), c.shown);
        EXPECT_EQ(friendlyGraphQLError(OperationException({gqlError(raw)})), c.shown);
        EXPECT_EQ(userErrorText(std::make_exception_ptr(std::runtime_error(raw.toStdString()))), c.shown);
    }
}

// One plural helper: counts and nouns in every case.
TEST(PluralText, Table) {
    struct Case { qint64 count; const char* noun; const char* shown; };
    // The ending follows the noun's letter case: COACH gives COACHES and Match gives Matches. A y
    // after a consonant becomes "ies" (ENTRY, category), after a vowel it stays (day, PLAY).
    // "person" is irregular, and zero takes the plural.
    const Case cases[] = {
        {1, "recording", "1 recording"}, {2, "recording", "2 recordings"}, {0, "recording", "0 recordings"},
        {2, "COACH", "2 COACHES"},       {1, "COACH", "1 COACH"},          {3, "ENTRY", "3 ENTRIES"},
        {2, "user", "2 users"},          {2, "SESSION", "2 SESSIONS"},     {2, "day", "2 days"},
        {2, "box", "2 boxes"},           {2, "person", "2 people"},        {2, "Match", "2 Matches"},
        {2, "PLAY", "2 PLAYS"},          {2, "category", "2 categories"},
    };
    for (const Case& c : cases) EXPECT_EQ(countOf(c.count, QString::fromUtf8(c.noun)), QString::fromUtf8(c.shown)) << c.noun;
    // pluralOf gives the plural without a count, and nounFor picks the form for a count without
    // writing the number.
    EXPECT_EQ(pluralOf(QStringLiteral("COACH")), QStringLiteral("COACHES"));
    EXPECT_EQ(nounFor(1, QStringLiteral("ENTRY")), QStringLiteral("ENTRY"));
}

TEST(FormValidators, EmailTable) {
    // A null expected text means that the value is accepted and the validator returns nothing.
    struct Case { std::optional<QString> value; const char* expected; };
    const char* invalid = "Please enter a valid email address";
    // Only an absent or empty value is "required"; spaces alone are an invalid address. Spaces
    // around an address and a final newline are tolerated, but a space or newline inside it is
    // not. The domain needs a dot and an ending of more than one letter, unless it is an address
    // in brackets, and a quoted name may contain a space.
    const Case cases[] = {
        {std::nullopt, "Email is required."},
        {QString(), "Email is required."},
        {QStringLiteral("   "), invalid},
        {QStringLiteral("coach@club.co.za"), nullptr},
        {QStringLiteral("  coach@club.com  "), nullptr},
        {QStringLiteral("first.last@club.com"), nullptr},
        {QStringLiteral("\"odd name\"@club.com"), nullptr},
        {QStringLiteral("coach@[10.0.0.1]"), nullptr},
        {QStringLiteral("coach@localhost"), invalid},
        {QStringLiteral("coach@club.c"), invalid},
        {QStringLiteral("coach.@club.com"), invalid},
        {QStringLiteral("coach@@club.com"), invalid},
        {QStringLiteral("co ach@club.com"), invalid},
        {QStringLiteral("coach@club.com\n"), nullptr},
        {QStringLiteral("coach@club.com\nx"), invalid},
    };
    for (const auto& c : cases) {
        const auto r = FormValidators::emailValidator(c.value);
        // Comparing the optional with a text also fails when the validator returned nothing. The
        // message uses value_or because a refused value may be absent; the accepted rows always
        // hold one.
        if (c.expected) EXPECT_EQ(r, QString::fromUtf8(c.expected)) << c.value.value_or("<none>").toStdString();
        else EXPECT_FALSE(r.has_value()) << c.value->toStdString();
    }
}

TEST(FormValidators, PasswordTable) {
    // One rule for every form: 8 or more characters with upper and lower case and a digit.
    const char* rule = "Password must be at least 8 characters and contain 1 uppercase, 1 lowercase and 1 number";
    struct Case { std::optional<QString> value; const char* expected; };
    // Each refused value breaks the rule in its own way: "Abcdef1" has seven characters,
    // "abcdef12" no capital, "ABCDEF12" no small letter and "Abcdefgh" no digit. Six spaces get
    // the rule and not the "required" text, as only an absent or empty value counts as missing.
    const Case cases[] = {
        {std::nullopt, "Password is required."},
        {QString(), "Password is required."},
        {QStringLiteral("      "), rule},
        {QStringLiteral("Abcdef12"), nullptr},
        {QStringLiteral("  Abcdef12  "), nullptr},
        {QStringLiteral("Abcdef1"), rule},
        {QStringLiteral("abcdef12"), rule},
        {QStringLiteral("ABCDEF12"), rule},
        {QStringLiteral("Abcdefgh"), rule},
        {QStringLiteral("Abcde1"), rule},
        {QStringLiteral("Abc\n123"), rule},
    };
    for (const auto& c : cases) {
        const auto r = FormValidators::passwordValidator(c.value);
        if (c.expected) EXPECT_EQ(r, QString::fromUtf8(c.expected)) << c.value.value_or("<none>").toStdString();
        else EXPECT_FALSE(r.has_value()) << c.value->toStdString();
    }
}

TEST(FormValidators, RequiredKinds) {
    EXPECT_EQ(FormValidators::nameValidator(std::nullopt), QStringLiteral("Name is required."));
    EXPECT_EQ(FormValidators::surnameValidator(QString()), QStringLiteral("Surname is required."));
    EXPECT_EQ(FormValidators::requiredValidator(QString()), QStringLiteral("This field is required."));
    // Spaces alone satisfy these three validators, which refuse only an absent or empty value.
    EXPECT_FALSE(FormValidators::nameValidator(QStringLiteral("  ")).has_value());
    EXPECT_FALSE(FormValidators::surnameValidator(QStringLiteral(" ")).has_value());
    EXPECT_FALSE(FormValidators::requiredValidator(QStringLiteral("   ")).has_value());
}

TEST(PhoneInput, ParseStoredPhone) {
    // Whatever cannot be read as a number ends as this value: the default country with no digits,
    // never a partial parse.
    const PhoneNumber empty{QStringLiteral("ZA"), QString()};
    struct Case { std::optional<QString> stored; PhoneNumber expected; };
    // A number without a country code is taken as South African and loses its leading 0, so
    // "0821234567" and "+27821234567" parse alike. "00" stands for "+", which makes 00264 the code
    // of Namibia. Spaces, brackets and hyphens are dropped. Code 1 is shared by several countries
    // and resolves to US here; 999 belongs to none, so the result is empty.
    const Case cases[] = {
        {std::nullopt, empty},
        {QStringLiteral("   "), empty},
        {QStringLiteral("not a phone"), empty},
        {QStringLiteral("+"), empty},
        {QStringLiteral("+27821234567"), {QStringLiteral("ZA"), QStringLiteral("821234567")}},
        {QStringLiteral("0821234567"), {QStringLiteral("ZA"), QStringLiteral("821234567")}},
        {QStringLiteral(" 082 123 4567 "), {QStringLiteral("ZA"), QStringLiteral("821234567")}},
        {QStringLiteral("+44 20 7946 0958"), {QStringLiteral("GB"), QStringLiteral("2079460958")}},
        {QStringLiteral("+1 (415) 555-0100"), {QStringLiteral("US"), QStringLiteral("4155550100")}},
        {QStringLiteral("00264811234567"), {QStringLiteral("NA"), QStringLiteral("811234567")}},
        {QStringLiteral("+999123"), empty},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phone_input::parseStoredPhone(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
}

TEST(PhoneInput, PhoneForStorage) {
    EXPECT_FALSE(phone_input::phoneForStorage(std::nullopt).has_value());
    // A country without digits is stored as nothing, so an untouched field does not save a bare
    // calling code.
    EXPECT_FALSE(phone_input::phoneForStorage(PhoneNumber{QStringLiteral("ZA"), QString()}).has_value());
    // A round trip: "082 123 4567" parses to ZA with 821234567, and storage puts the calling code
    // 27 in front.
    EXPECT_EQ(phone_input::phoneForStorage(phone_input::parseStoredPhone(QStringLiteral("082 123 4567"))),
              QStringLiteral("+27821234567"));
    EXPECT_EQ(phone_input::phoneForStorage(PhoneNumber{QStringLiteral("GB"), QStringLiteral("2079460958")}),
              QStringLiteral("+442079460958"));
    const auto& list = phone_input::countries();
    // An ASSERT, since first() below must not be called on an empty list.
    ASSERT_GT(list.size(), 200);
    EXPECT_EQ(list.first().isoCode, QStringLiteral("ZA"));
    EXPECT_EQ(list.first().name, QStringLiteral("South Africa"));
    // The lookup ignores letter case. Canada's code is 1 like that of the United States, so a
    // calling code alone does not name a country.
    EXPECT_EQ(phone_input::countryByIso(QStringLiteral("ca"))->callingCode, QStringLiteral("1"));
}

// Both forms follow the locale: its order, month names and clock.
TEST(DateText, BothFormsFollowTheLocale) {
    // The 42 seconds show which forms keep them: the ISO date and time does, the locale's clock
    // does not.
    const DateTime evening = DateTime::local(2026, 12, 15, 17, 10, 42);
    const struct {
        QLocale locale;
        const char *longForm, *shortForm, *time;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Tuesday, December 15, 2026", "Dec 15, 2026", "5:10 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "Tuesday, 15 December 2026", "15 Dec 2026", "17:10"},
        {QLocale(QLocale::German, QLocale::Germany), "Dienstag, 15. Dezember 2026", "15. Dez. 2026", "17:10"},
    };
    for (const auto& c : cases) {
        // The object has to be a named local: the locale holds while it lives, and an unnamed
        // temporary would be gone before the first check.
        const ScopedDisplayLocale scoped(c.locale);
        const QString name = c.locale.name();
        EXPECT_EQ(formatDate(evening, DateForm::longForm), QString::fromUtf8(c.longForm)) << name.toStdString();
        // This call passes a plain QDate while the one above passes a moment in time; both must be
        // accepted.
        EXPECT_EQ(formatDate(QDate(2026, 12, 15), DateForm::shortForm), QString::fromUtf8(c.shortForm)) << name.toStdString();
        // Newer locale data puts a narrow space before "PM".
        EXPECT_EQ(formatTime(evening).replace(QChar(0x202f), QLatin1Char(' ')), QString::fromUtf8(c.time)) << name.toStdString();
        EXPECT_EQ(formatDateTime(evening, DateForm::shortForm), formatDate(evening, DateForm::shortForm) + QLatin1Char(' ') + formatTime(evening));
        // Files keep ISO whatever the locale.
        EXPECT_EQ(isoDate(evening), "2026-12-15");
        EXPECT_EQ(isoDateTime(evening), "2026-12-15 17:10:42");
    }
    // A time is written by its local calendar day; a desktop without a locale writes American English.
    const ScopedDisplayLocale c(QLocale::c());
    // Half past eleven at night is already the next day in UTC for zones behind it, so a
    // conversion to UTC would show Dec 9 there.
    EXPECT_EQ(formatDate(DateTime::local(2026, 12, 8, 23, 30), DateForm::shortForm), "Dec 8, 2026");
}

// The compact forms are the short form less its year or its day, in the locale's order.
TEST(DateText, CompactFormsAreTheShortFormCut) {
    // Cutting the year must also remove the separator that belonged to it: "Dec 16, 2026" loses
    // its comma, while "16. Dez. 2026" keeps both full stops.
    const struct {
        QLocale locale;
        const char *shortForm, *withoutYear, *month;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Dec 16, 2026", "Dec 16", "Dec 2026"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "16 Dec 2026", "16 Dec", "Dec 2026"},
        {QLocale(QLocale::German, QLocale::Germany), "16. Dez. 2026", "16. Dez.", "Dez. 2026"},
        {QLocale::c(), "Dec 16, 2026", "Dec 16", "Dec 2026"},
    };
    const DateTime lateEvening = DateTime::local(2026, 12, 16, 23, 30);
    for (const auto& c : cases) {
        const ScopedDisplayLocale scoped(c.locale);
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(formatDate(lateEvening, DateForm::shortForm), QString::fromUtf8(c.shortForm)) << name;
        EXPECT_EQ(formatDate(lateEvening, DateForm::shortWithoutYear), QString::fromUtf8(c.withoutYear)) << name;
        EXPECT_EQ(formatMonth(lateEvening), QString::fromUtf8(c.month)) << name;
        // The day must not leak into the month form, so the first and the last of March read the
        // same.
        EXPECT_EQ(formatMonth(QDate(2026, 3, 1)), formatMonth(QDate(2026, 3, 31))) << name;
    }
}

// One rounding of lengths: the nearest whole minute, a half minute up.
TEST(DateText, LengthsInRoundedMinutes) {
    // 89'000 ms is 1 min 29 s and gives 1; 30'000 is exactly half and rounds up, 29'999 does not.
    // Rounding comes before the split into hours: 3'570'000 is 59 min 30 s, which becomes 60 and
    // then "1H 0M", and 5'699'000 becomes 95 and "1H 35M". The hours part is left out below one
    // hour, and a slightly negative length reads as zero.
    const struct {
        int64_t ms;
        int64_t minutes;
        const char *apostrophe, *hours;
    } cases[] = {
        {599'000, 10, "10'", "10M"},       {599'900, 10, "10'", "10M"},    {119'000, 2, "2'", "2M"},
        {5'400'000, 90, "90'", "1H 30M"},  {5'699'000, 95, "95'", "1H 35M"}, {89'000, 1, "1'", "1M"},
        {29'999, 0, "0'", "0M"},           {30'000, 1, "1'", "1M"},         {3'569'000, 59, "59'", "59M"},
        {3'570'000, 60, "60'", "1H 0M"},   {0, 0, "0'", "0M"},              {-5'000, 0, "0'", "0M"},
    };
    for (const auto& c : cases) {
        const Duration d = Duration::fromMilliseconds(c.ms);
        // Both texts must agree with the number of minutes, so one length never shows as two
        // different values on different pages.
        EXPECT_EQ(roundedMinutes(d), c.minutes) << c.ms;
        EXPECT_EQ(minutesText(d), QString::fromLatin1(c.apostrophe)) << c.ms;
        EXPECT_EQ(hoursMinutesText(d), QString::fromLatin1(c.hours)) << c.ms;
    }
}

TEST(DateText, AgoInWholeUnits) {
    const DateTime now = DateTime::local(2026, 3, 12, 12, 0);
    // One minute in microseconds, the unit of the epoch arithmetic below.
    const int64_t minute = 60'000'000;
    // Units are cut, not rounded: 23 h 59 min is still "23h ago" and 6 days 23 h still "6d ago".
    // From exactly seven days on the date is written instead, so March 12 less seven days gives
    // "Mar 5".
    const struct {
        int64_t minutesAgo;
        const char* text;
    } cases[] = {
        {0, "0m ago"},   {59, "59m ago"},          {60, "1h ago"},   {23 * 60 + 59, "23h ago"},
        {24 * 60, "1d ago"}, {6 * 24 * 60 + 23 * 60, "6d ago"}, {7 * 24 * 60, "Mar 5"},
    };
    // The current time is passed in, so the result does not depend on when the test runs.
    for (const auto& c : cases)
        EXPECT_EQ(formatAgo(DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() - c.minutesAgo * minute), now),
                  QString::fromLatin1(c.text));
}
