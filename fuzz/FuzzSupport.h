// What the fuzzers share.
#pragma once

#include "qelHooks.h"

namespace velmora::fuzz {

// Readers report damaged files in message boxes: under the fuzzer they
// answer at once and print nothing.
inline void QuietMessages() {
    static const bool installed = [] {
        SetMessageBoxHook([](const TMessageBoxRequest&) { return IDOK; });
        return true;
    }();
    (void)installed;
}

} // namespace velmora::fuzz
