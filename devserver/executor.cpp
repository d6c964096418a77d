/*
 * Turns a GraphQL request into a response body and converts times to their stored text.
 * Executor::execute sets the store's deadline and catches whatever escapes; executeWithin checks
 * the request, parses it, picks the operation and runs it in one transaction. Inside that
 * transaction Run::run fills the data object field by field. Errors leave as exceptions and become
 * an error body after a rollback.
 */
#include "devserver/executor.h"

#include "devserver/executor_run.h"
#include "devserver/player_load.h"
#include "devserver/request_guard.h"
#include "platform/base/date_time.h"

#include <QDateTime>

#include <cstdio>

namespace kv::devserver {

std::string timestampFromMicros(int64_t us) {
    auto f = DateTime::fromMicrosecondsSinceEpoch(us, true).fields();
    char buf[64];
    // The fraction joins two parts: 123 milliseconds and 456 microseconds give 123 * 1000 + 456,
    // printed as 123456. %04d pads short years but does not cut longer ones, so canonicalTimestamp
    // checks the range before calling.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00", f.year, f.month, f.day, f.hour, f.minute,
                  f.second, f.millisecond * 1000 + f.microsecond);
    return buf;
}

std::optional<std::string> canonicalTimestamp(const std::string& text) {
    auto dt = DateTime::tryParse(std::string_view(text));
    if (!dt) return std::nullopt;
    // A time not marked as UTC keeps its clock fields and is only relabelled, so 10:20 stays 10:20
    // whatever the zone of the machine.
    if (!dt->isUtc()) {
        auto f = dt->fields();
        dt = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.microsecond);
    }
    // The stored form has four year digits: a year it cannot print back is refused.
    const int year = dt->toUtc().year();
    if (year < 0 || year > 9999) return std::nullopt;
    return timestampFromMicros(dt->microsecondsSinceEpoch());
}

namespace execution {

Json Run::run() {
    Json data = Json::object();
    const bool mutation = op_.kind == "mutation";
    std::string rootType = mutation ? "mutation_root" : "query_root";
    const auto fields = flatten(op_.selections, rootType, 0);
    // Comes before the first field runs, so a refused mutation has written nothing.
    if (mutation) refuseDuringMaintenance("$");
    const ResponseShape shape = shapeOf(fields);
    data = shape.make();
    // Fields run in document order, and index i links a field to its slot in the prepared shape,
    // so fields must not be reordered after shapeOf. An exception from a field abandons the whole
    // data object.
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        Json& slot = ResponseShape::at(data, shape.slot(i));
        if (f.name() == "__typename") {
            slot = rootType;
            continue;
        }
        std::string path = "$.selectionSet." + f.name();
        slot = mutation ? mutationField(f, path) : queryField(f, path);
    }
    return data;
}

} // namespace execution

namespace {

// Has static lifetime so that executeWithin can hold a reference to it when a request brings no
// variables.
const Json kNoVariables = nullptr;

Json executorErrorBody(const std::string& message, const std::string& code, const std::string& path) {
    // The message can quote request text, such as an unknown operation name, so it goes through
    // validUtf8 first.
    return Json{{"errors", Json::array({Json{{"message", validUtf8(message)}, {"extensions", Json{{"path", path}, {"code", code}}}}})}};
}

} // namespace

Executor::Executor(Store& store, const Schema& schema) : store_(store), schema_(schema) {
    // The clock counts milliseconds, so the last three digits of the default microsecond value are
    // zero.
    nowMicros_ = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
}

Json Executor::execute(const Json& request, const Access& access) {
    // One deadline covers the whole request, parsing time included.
    store_.setDeadline(std::chrono::steady_clock::now() + timeLimit_);
    Json out;
    try {
        out = executeWithin(request, access);
    } catch (const std::exception& e) {
        out = executorErrorBody(std::string("internal error: ") + e.what(), "unexpected", "$");
        rollbackQuietly();
    } catch (...) {
        out = executorErrorBody("internal error", "unexpected", "$");
        rollbackQuietly();
    }
    // Reached on success and failure alike, so the deadline does not carry over to later use of
    // the store.
    store_.setDeadline(std::nullopt);
    return out;
}

void Executor::rollbackQuietly() {
    // The deadline would interrupt the rollback too.
    store_.setDeadline(std::nullopt);
    // Can run with no transaction open, for example when coercing the variables fails before
    // begin. A rollback error is swallowed so that the caller still reports the original one.
    try {
        store_.rollback();
    } catch (const std::exception&) {
        // The connection is in autocommit again either way.
    }
}

void Executor::ensurePlayerLoadTracking() {
    if (loadTracked_) return;
    const auto tables = store_.query(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('session_data', 'sessions', 'players')", {});
    // All three tables must exist. Otherwise the flag stays false and the next mutation looks
    // again.
    if (tables.rows.empty() || tables.rows[0][0].i != 3) return;
    trackPlayerLoad(store_);
    loadTracked_ = true;
}

Json Executor::executeWithin(const Json& request, const Access& access) {
    if (!jsonDepthWithin(request, kMaxRequestDepth))
        return executorErrorBody("the request nests deeper than " + std::to_string(kMaxRequestDepth) + " levels",
                                 "invalid-json", "$");
    if (!request.is_object() || !request.contains("query") || !request["query"].is_string())
        return executorErrorBody("the request has no query text", "invalid-json", "$");
    const Json& variables = request.contains("variables") ? request["variables"] : kNoVariables;
    if (!variables.is_null() && !variables.is_object())
        return executorErrorBody("variables must be an object", "invalid-json", "$.variables");
    // An operationName that is not a string counts as absent, which then requires a document with
    // exactly one operation.
    std::string opName = request.contains("operationName") && request["operationName"].is_string()
                             ? request["operationName"].get<std::string>()
                             : std::string();
    GDocument doc;
    try {
        doc = parseDocument(request["query"].get<std::string>());
    } catch (const DocumentError& e) {
        return executorErrorBody(e.what(), "parse-failed", "$.query");
    }
    // Points into doc, so doc must stay alive and unchanged until the run ends.
    const GOperation* op = nullptr;
    if (opName.empty()) {
        if (doc.operations.size() != 1)
            return executorErrorBody("exactly one operation has to be present in the document when operationName is not specified",
                             "validation-failed", "$");
        op = &doc.operations[0];
    } else {
        for (const auto& o : doc.operations)
            if (o.name == opName) op = &o;
        if (!op) return executorErrorBody("no such operation found in the document: \"" + opName + "\"", "validation-failed", "$");
    }
    if (op->kind == "subscription") return executorErrorBody("subscriptions are not supported", "not-supported", "$");
    const bool mutation = op->kind == "mutation";
    auto failed = [&](const RequestError& e) {
        rollbackQuietly();
        Json body = executorErrorBody(e.what(), e.code(), e.path());
        if (mutation) body["data"] = nullptr;
        return body;
    };
    try {
        Json vars = execution::coerceVariables(*op, variables, schema_);
        // Read once, so the run and the load refresh work with the same instant.
        const int64_t nowMicros = nowMicros_();
        std::vector<OutboxMessage> mails;
        execution::Run run(store_, schema_, access, doc, *op, std::move(vars), timestampFromMicros(nowMicros), nowMicros,
                           mails);
        // Done before begin, so that rolling back this request cannot undo the setup while
        // loadTracked_ stays true.
        if (mutation) ensurePlayerLoadTracking();
        store_.begin(mutation);
        Json data = run.run();
        // The players' load figures follow their session data in the same transaction.
        if (mutation && loadTracked_) refreshMarkedPlayerLoad(store_, nowMicros);
        // Lifted before the commit so that finished work is not interrupted at the last step.
        store_.setDeadline(std::nullopt);
        store_.commit();
        // Messages are announced only after the commit, so a mutation that was rolled back
        // announces none.
        for (const auto& m : mails) announceOutboxMessage(outbox_, m);
        return Json{{"data", std::move(data)}};
    } catch (const RequestError& e) {
        return failed(e);
    } catch (const SqlError& e) {
        return failed(execution::storeFailure(e));
    }
}

} // namespace kv::devserver
