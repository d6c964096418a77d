#pragma once
// What the server does to every request body before a request runs, and to every answer
// before it is written: bounded parsing and text that is always valid UTF-8.

#include "platform/base/json_fwd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv::devserver {

// Largest request body the server reads: GraphQL requests.
inline constexpr size_t kMaxRequestBody = 4 * 1024 * 1024;
// User-pool and identity-pool requests (POST /).
inline constexpr size_t kMaxPoolRequestBody = 64 * 1024;
// One stored object (PUT /storage/...): a raw GPS recording at 10 Hz takes about 3 MB an hour
// compressed, so a whole day's fits.
inline constexpr size_t kMaxObjectBody = 128 * 1024 * 1024;
// Any other request.
inline constexpr size_t kMaxOtherRequestBody = 64 * 1024;
// The request line and header lines of one request, in bytes and in lines.
inline constexpr size_t kMaxRequestHeaderBytes = 16 * 1024;
inline constexpr int kMaxRequestHeaderCount = 64;
// Deepest nesting of arrays and objects a request body may have.
inline constexpr int kMaxRequestDepth = 64;

// Parses a request body without recursion, in time linear in its size (a repeated key keeps
// its first place and takes the later value). Nesting deeper than maxDepth or malformed text
// gives nullopt with the reason in *error.
std::optional<Json> parseRequestJson(std::string_view text, int maxDepth, std::string* error);

// Whether a value nests arrays and objects no deeper than maxDepth (walked without recursion).
bool jsonDepthWithin(const Json& value, int maxDepth);

// The text with every byte sequence that is not UTF-8 (overlong forms, surrogates, cut
// characters) replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// The compact JSON text of an answer; bytes of stored strings that are not UTF-8 come out as
// U+FFFD instead of failing.
std::string responseText(const Json& body);

} // namespace kv::devserver
