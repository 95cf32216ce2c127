/*
 * Reads numbers in two steps: a shared reader splits the text into a sign and a 64-bit magnitude,
 * then each parser applies its own range and, where negatives are allowed, folds the sign into
 * two's complement. `problem` is written only on a refusal and must not be null.
 */
#include "cli/numbers.h"

#include <charconv>
#include <limits>

namespace ketra::cli {

namespace {

struct Magnitude {
  bool negative = false;
  std::uint64_t value = 0;
};

// Sign, then decimal digits or 0x and hex digits, and nothing else. Values that do not fit in
// 64 bits are refused here; the callers' ranges are all far below that.
std::optional<Magnitude> ReadMagnitude(std::string_view text, std::string* problem) {
  // The whole text as typed, for the messages; `text` itself loses its sign and prefix below.
  const std::string shown(text);
  Magnitude m;
  if (!text.empty() && text.front() == '-') {
    m.negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Reached by "", "-" and "0x", which leave no digits to read.
  if (text.empty()) {
    *problem = "\"" + shown + "\" is not a number (decimal, or hexadecimal with 0x)";
    return std::nullopt;
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, m.value, base);
  if (ec == std::errc::result_out_of_range) {
    *problem = shown + " is far too large";
    return std::nullopt;
  }
  // from_chars stops at the first character it cannot use, so "12a" is caught by end != last. It
  // takes no sign for an unsigned type, so "--5" fails here too.
  if (ec != std::errc{} || end != last) {
    *problem = "\"" + shown + "\" is not a number (decimal, or hexadecimal with 0x)";
    return std::nullopt;
  }
  return m;
}

}  // namespace

std::optional<std::uint32_t> ParseWord(std::string_view text, std::string* problem) {
  const auto m = ReadMagnitude(text, problem);
  if (!m) return std::nullopt;
  constexpr std::uint64_t kMaxUnsigned = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t kMaxNegative = std::uint64_t{1} << 31;  // |INT32_MIN|
  if ((!m->negative && m->value > kMaxUnsigned) || (m->negative && m->value > kMaxNegative)) {
    *problem = std::string(text) + " does not fit in 32 bits (-2147483648 to 4294967295)";
    return std::nullopt;
  }
  // Two's complement: -1 becomes 0xFFFFFFFF, as the receiving procedure reads it back.
  const std::uint64_t bits = m->negative ? (std::uint64_t{1} << 32) - m->value : m->value;
  // "-5" gives 4294967296 - 5 = 4294967291. "-0" gives 4294967296, which the cast cuts to 0.
  return static_cast<std::uint32_t>(bits);
}

std::optional<std::uint64_t> ParseParameter(std::string_view text, std::string* problem) {
  constexpr const char* kRange = " does not fit in 64 bits (-9223372036854775808 to 18446744073709551615)";
  const auto m = ReadMagnitude(text, problem);
  if (!m) {
    // The phrase is the one ReadMagnitude uses for overflow, so the two must change together;
    // otherwise the user is no longer told the range. Text that is no number keeps its first
    // message.
    if (problem->find("far too large") != std::string::npos) *problem = std::string(text) + kRange;
    return std::nullopt;
  }
  constexpr std::uint64_t kMaxNegative = std::uint64_t{1} << 63;  // |INT64_MIN|
  if (m->negative && m->value > kMaxNegative) {
    *problem = std::string(text) + kRange;
    return std::nullopt;
  }
  // Two's complement: -1 becomes 0xFFFFFFFFFFFFFFFF, as the receiving procedure reads it back.
  return m->negative ? ~m->value + 1 : m->value;
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t min,
                                           std::uint64_t max, std::string* problem) {
  const auto m = ReadMagnitude(text, problem);
  if (!m) return std::nullopt;
  // A minus sign is refused even in "-0" with a `min` of 0.
  if (m->negative || m->value < min || m->value > max) {
    *problem = std::string(text) + " is outside " + std::to_string(min) + " to " + std::to_string(max);
    return std::nullopt;
  }
  return m->value;
}

}  // namespace ketra::cli
