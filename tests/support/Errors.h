#pragma once
// Runs an operation that must fail with a text-file error and checks the code
// and the message the error box would show.

#include <gtest/gtest.h>

#include <string>

#include "base/Exceptions.h"

namespace marlune::testing {

template <typename Operation>
void ExpectInOutError(Operation operation, int code, const std::string& message)
{
    try {
        operation();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const InOutError& e) {
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

}  // namespace marlune::testing
