// Small helpers the core tests share.
#pragma once

#include "qelTypes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// The message of the E that f throws; a test fails when f throws nothing.
// Any other exception escapes and fails the test too.
template <class E, class F> std::string ErrorText(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception thrown";
    return "<no exception>";
}

// Appends the values to an array through Add.
inline void Fill(TData& data, std::initializer_list<Extended> values) {
    for (Extended v : values)
        data.Add(v);
}

inline std::vector<Extended> Values(const TData& data) {
    std::vector<Extended> values;
    for (std::int32_t i = 0; i < data.Count(); ++i)
        values.push_back(data.Get(i));
    return values;
}

} // namespace velmora::test
