/*
 * Pins where SplitLines cuts text and what IsBlankLine takes for blank.
 */
#include "text/FileIO.h"

#include <gtest/gtest.h>

using namespace kestrel;

TEST(TextFiles, LinesEndAtCrLfOrCrLf)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (Lines{"a"}));
    // A final line end opens no further line, but an empty line before it counts.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(SplitLines("\n\n"), (Lines{"", ""}));
    EXPECT_EQ(SplitLines(""), Lines{});
    // The explicit length carries the NUL into the string; everything from it on is dropped.
    EXPECT_EQ(SplitLines(std::string("a\nb\0c\nd", 7)), (Lines{"a", "b"}));
    EXPECT_TRUE(IsBlankLine(" \t\x01"));
    EXPECT_FALSE(IsBlankLine("\xE3\x80\x80"));
}
