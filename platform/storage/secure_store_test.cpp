/*
 * Checks the in-memory secret store through writing, overwriting and removing one key, including
 * text outside ASCII.
 */
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(InMemorySecureStore, WritesReadsAndRemoves) {
    InMemorySecureStore store;
    EXPECT_FALSE(test::runTask(store.read("refresh")));
    test::runTask(store.write("refresh", "token ✓"));
    EXPECT_EQ(test::runTask(store.read("refresh")), QString("token ✓"));
    // A second write to the same key must replace the first value, so a single removal later
    // leaves the map empty.
    test::runTask(store.write("refresh", "second"));
    EXPECT_EQ(test::runTask(store.read("refresh")), QString("second"));
    test::runTask(store.remove("refresh"));
    test::runTask(store.remove("refresh")); // removing nothing is no error
    EXPECT_TRUE(store.values.empty());
}

} // namespace
} // namespace kv
