/*
 * Checks how text from the command line becomes a number: ParseWord gives a 32-bit pattern,
 * ParseUnsigned a value within bounds the caller passes. Each test feeds short texts to one
 * parser. An accepted text is compared by value; a refused one must give an empty optional and, in
 * problem, words that tell the reason.
 */
#include "cli/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace ketra::cli {
namespace {

struct WordCase {
  const char* text;
  std::uint32_t value;
};

TEST(ParseWord, AcceptsDecimalHexAndNegativeAsThe32BitPattern) {
  // The floor is -2147483648 and the ceiling 4294967295, so one pattern can have two spellings: -7
  // is 2^32 - 7, or 0xFFFFFFF9, and both 2147483648 and -2147483648 give 0x80000000.
  const WordCase cases[] = {
      {"0", 0},
      {"1", 1},
      {"2048", 0x800},
      {"0x800", 0x800},
      {"0X1f", 0x1F},
      {"0xffffffff", 0xFFFFFFFF},
      {"4294967295", 0xFFFFFFFF},
      {"-1", 0xFFFFFFFF},
      {"-0x1", 0xFFFFFFFF},
      {"-7", 0xFFFFFFF9},
      {"-2147483648", 0x80000000},
      {"-0x80000000", 0x80000000},
      {"2147483648", 0x80000000},
      {"-0", 0},
      {"007", 7},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto v = ParseWord(c.text, &problem);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << problem;
    EXPECT_EQ(*v, c.value) << c.text;
  }
}

struct Refusal {
  const char* text;
  const char* words;
};

TEST(ParseWord, RefusesWhatIsNotA32BitNumberAndSaysWhy) {
  // 4294967296 is 2^32, one past the ceiling. The long row of nines is beyond 64 bits too and gets
  // other words.
  const Refusal cases[] = {
      {"4294967296", "does not fit in 32 bits"},
      {"0x100000000", "does not fit in 32 bits"},
      {"-2147483649", "does not fit in 32 bits"},
      {"-0x80000001", "does not fit in 32 bits"},
      {"99999999999999999999999", "too large"},
      {"", "not a number"},
      {"-", "not a number"},
      {"0x", "not a number"},
      {"12abc", "not a number"},
      {"0x12g", "not a number"},
      {" 1", "not a number"},
      {"1 ", "not a number"},
      {"+1", "not a number"},
      {"--1", "not a number"},
      {"0x-1", "not a number"},
      {"1.5", "not a number"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseWord(c.text, &problem).has_value()) << c.text;
    EXPECT_NE(problem.find(c.words), std::string::npos) << c.text << " gave: " << problem;
  }
}

TEST(ParseUnsigned, HoldsTheGivenRangeInclusive) {
  std::string problem;
  EXPECT_EQ(ParseUnsigned("1", 1, 10, &problem), 1u);
  EXPECT_EQ(ParseUnsigned("0xA", 1, 10, &problem), 10u);
  EXPECT_EQ(ParseUnsigned("18446744073709551615", 0, std::numeric_limits<std::uint64_t>::max(), &problem),
            std::numeric_limits<std::uint64_t>::max());
  for (const char* outside : {"0", "11", "-1", "-0"}) {
    // Emptied so that words from an earlier text cannot satisfy the search below.
    problem.clear();
    EXPECT_FALSE(ParseUnsigned(outside, 1, 10, &problem).has_value()) << outside;
    EXPECT_NE(problem.find("outside 1 to 10"), std::string::npos) << outside << " gave: " << problem;
  }
}

}  // namespace
}  // namespace ketra::cli
