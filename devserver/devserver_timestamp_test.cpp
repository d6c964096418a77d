/*
 * Sends timestamps through a full GraphQL update and through canonicalTimestamp directly, to pin
 * down that years 0 to 9999 are accepted and anything outside is refused.
 */
#include "devserver/executor.h"
#include "devserver/test_support.h"

namespace kv::devserver::test {
namespace {

using TimestampTest = DevServerTest;

// The stored forms have four year digits: a year they cannot print back is refused, never wrapped.
TEST_F(TimestampTest, YearsTheStoredFormCannotHoldAreRefused) {
    // The updates address this row by its key, so it has to exist first.
    insertUser(coachA, "Ann");
    // Years 12024, -1 and 300000: two above the range and one just below it.
    for (const char* t : {"+012024-03-05T00:00:00Z", "-000001-01-01T00:00:00.000Z", "+300000-01-01T00:00:00Z"}) {
        Json r = server->execute("mutation($t: timestamptz) { update_user_by_pk(pk_columns: {id: \"" + coachA +
                                     "\"}, _set: {last_sign_in_at: $t}) { last_sign_in_at } }",
                                 {{"t", t}});
        ASSERT_TRUE(r.contains("errors")) << t << " " << r.dump();
        EXPECT_EQ(r["errors"][0]["extensions"]["code"], "data-exception") << t;
    }
    Json ok = server->execute("mutation($t: timestamptz) { update_user_by_pk(pk_columns: {id: \"" + coachA +
                                  "\"}, _set: {last_sign_in_at: $t}) { last_sign_in_at } }",
                              {{"t", "9999-12-31T23:59:59Z"}});
    ASSERT_FALSE(ok.contains("errors")) << ok.dump();
    // The last accepted year comes back in the stored form, with six fraction digits and +00:00 in
    // place of Z.
    EXPECT_EQ(ok["data"]["update_user_by_pk"]["last_sign_in_at"], "9999-12-31T23:59:59.000000+00:00");
    EXPECT_FALSE(canonicalTimestamp("+012024-03-05T00:00:00Z"));
    // Year 0 is the lower bound and still prints as four digits.
    EXPECT_EQ(canonicalTimestamp("0000-01-01T00:00:00Z"), "0000-01-01T00:00:00.000000+00:00");
}

} // namespace
} // namespace kv::devserver::test
