#pragma once
// Test helper: rows put straight into the local backend, as its administrator.

#include "devserver/devserver.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

// Inserts one row of the table; gives the id the backend made (the test fails on an error).
inline std::string insertedId(devserver::DevServer& server, const std::string& table, const Json& object) {
    const Json r = server.execute("mutation($o: " + table + "_insert_input!) { insert_" + table + "_one(object: $o) { id } }",
                                  Json{{"o", object}});
    EXPECT_FALSE(r.contains("errors")) << r.dump();
    return r["data"]["insert_" + table + "_one"]["id"].get<std::string>();
}

} // namespace kv::test
