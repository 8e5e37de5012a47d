/*
 * Feeds libFuzzer's bytes to the echo reply checks, where a false match aborts.
 */
#include "fuzz/echo_reply_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    echo_fuzz::EchoReply(data, size);
    return 0;
}
