#pragma once
#include "text/Error.h"

#include <gtest/gtest.h>

#include <exception>

namespace kestrel::test {

// Whether the statement throws the core's error of that kind; the failure tells
// what it threw instead.
template <class Statement>
::testing::AssertionResult ThrowsKind(Statement &&statement, ErrorKind kind) {
    try {
        statement();
    } catch (const Error &e) {
        if (e.Kind() == kind)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "it threw kind " << static_cast<int>(e.Kind()) << ", not "
               << static_cast<int>(kind) << ": " << e.what();
    } catch (const std::exception &e) {
        return ::testing::AssertionFailure() << "it threw another exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "it threw nothing";
}

// A file that cannot be opened, created or written to.
inline bool IsFileError(const Error &error) {
    return error.Kind() == ErrorKind::InputFile || error.Kind() == ErrorKind::OutputFile ||
           error.Kind() == ErrorKind::WriteFailed;
}

} // namespace kestrel::test

// EXPECT_THROW for the core's one error type, by its kind.
#define EXPECT_THROW_KIND(statement, kind)                                                         \
    EXPECT_TRUE(::kestrel::test::ThrowsKind([&] { statement; }, kind))
