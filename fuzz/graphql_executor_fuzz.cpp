#include "fuzz/fuzz_targets.h"

#include "devserver/executor.h"
#include "devserver/schema.h"
#include "devserver/store.h"

#include <memory>
#include <string>

namespace kv::fuzz {

namespace {

// A request body as the server reads it: a JSON object, or else the input is the query text
// (null when the text could not travel in a request).
Json graphqlExecutorRequest(const std::string& input) {
    Json body = Json::parse(input, nullptr, false);
    if (!body.is_discarded() && body.is_object()) return body;
    // Over HTTP the query text arrives inside JSON, so it is valid UTF-8.
    Json query = input;
    try {
        (void)query.dump();
    } catch (const Json::type_error&) {
        return Json();
    }
    return Json{{"query", input}};
}

} // namespace

int fuzzGraphqlExecutor(const uint8_t* data, size_t size) {
    const Json request = graphqlExecutorRequest(std::string(reinterpret_cast<const char*>(data), size));
    if (request.is_null()) return 0;
    // One in-memory store, made anew every few hundred inputs so that rows written by earlier
    // inputs neither pile up nor make a replay depend on much history. Making it takes far longer
    // than running one request.
    static std::unique_ptr<devserver::Store> store;
    static std::unique_ptr<devserver::Executor> executor;
    static int runs = 0;
    if (!store || ++runs % 500 == 0) {
        executor.reset();
        store = std::make_unique<devserver::Store>("");
        store->begin(true);
        for (const auto& sql : devserver::Schema::instance().createStatements()) store->exec(sql);
        store->commit();
        executor = std::make_unique<devserver::Executor>(*store);
        executor->setClock([] { return int64_t(1718000000) * 1000000; });
    }
    for (const auto& access : {devserver::Access::user("u-fuzz", {"acct-fuzz"}), devserver::Access::admin()}) {
        // The response is written as the server writes it; an invalid text in it is a finding.
        (void)executor->execute(request, access).dump();
    }
    return 0;
}

} // namespace kv::fuzz
