/*
 * Feeds the raw input bytes as text to the GraphQL document parser, where DocumentError is the one
 * accepted refusal.
 */
#include "fuzz/fuzz_targets.h"

#include "devserver/graphql_document.h"

#include <string_view>

namespace kv::fuzz {

int fuzzGraphqlDocument(const uint8_t* data, size_t size) {
    try {
        (void)devserver::parseDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const devserver::DocumentError&) {
    }
    return 0;
}

} // namespace kv::fuzz
