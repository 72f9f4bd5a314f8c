#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/Exception.h"

namespace Veltrane::TimeTestSupport {

// Runs the action and checks that it throws a family member of the given
// type name with exactly the given message.
inline void ExpectFailure(const std::function<void()>& action, const char* typeName, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "nothing thrown, expected " << typeName << ": " << message;
    } catch (const Exception& e) {
        EXPECT_STREQ(typeName, e.TypeName());
        EXPECT_EQ(message, e.what());
    }
}

}  // namespace Veltrane::TimeTestSupport
