#pragma once

// Entry points of the fuzz targets: each takes one input and returns 0. A crash, a sanitizer
// report or an exception the code under test should not throw is a finding. The libFuzzer
// programs (scripts/fuzz) and the corpus replay test (kv_fuzz_tests) call the same functions.

#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

int fuzzDateTime(const uint8_t* data, size_t size);
int fuzzBinaryLog(const uint8_t* data, size_t size);
int fuzzPodFrames(const uint8_t* data, size_t size);
int fuzzChannelCodec(const uint8_t* data, size_t size);
int fuzzGraphqlDocument(const uint8_t* data, size_t size);
int fuzzGraphqlExecutor(const uint8_t* data, size_t size);
int fuzzRowReaders(const uint8_t* data, size_t size);
int fuzzRawCsv(const uint8_t* data, size_t size);
int fuzzCsvReader(const uint8_t* data, size_t size);
int fuzzVendorExports(const uint8_t* data, size_t size);
int fuzzUpdateManifest(const uint8_t* data, size_t size);
int fuzzUserPool(const uint8_t* data, size_t size);
int fuzzObjectStore(const uint8_t* data, size_t size);
int fuzzPodMessages(const uint8_t* data, size_t size);
int fuzzRawObject(const uint8_t* data, size_t size);
int fuzzConnectionLimits(const uint8_t* data, size_t size);
int fuzzStoreUpgrade(const uint8_t* data, size_t size);
int fuzzPhoneNumbers(const uint8_t* data, size_t size);

} // namespace kv::fuzz
