/*
 * Runs the same raw bytes through four entry points of the binary log parser and drops the
 * results, so only a crash or similar failure shows.
 */
#include "fuzz/fuzz_targets.h"

#include "app/services/pod_formats/logs_binary_parser.h"

namespace kv::fuzz {

int fuzzBinaryLog(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)BinaryParser::parseBytes(bytes);
    (void)BinaryParser::_parseV01(bytes);
    (void)BinaryParser::_parse(bytes, BinaryParser::kRecordSize61);
    (void)BinaryParser::_parse(bytes, BinaryParser::kRecordSize64);
    return 0;
}

} // namespace kv::fuzz
