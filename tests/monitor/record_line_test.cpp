// The monitor's text line against the printf conversions its columns are defined by, over
// records at the edges of every field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "client/printable.h"
#include "monitor/record_line.h"
#include "runtime/base/message_names.h"

namespace {

namespace wire = ketra::rt::wire;

std::string ByPrintf(const wire::Record& r) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", r.msg);
  std::string_view name = ketra::rt::NameOf(r.msg);
  if (name.empty()) name = hex;
  const std::string_view stored(r.program.data(), r.program.size());
  // The name as the text line shows it: escaped (see PrintableEscapesWhatATerminalWouldObey).
  std::string program = ketra::client::Printable(stored.substr(0, std::min(stored.find('\0'), stored.size())));
  if (program.empty()) program = "?";
  char result[24] = "-";
  if (r.send) std::snprintf(result, sizeof result, "%lld", static_cast<long long>(r.result));
  char buf[256];
  std::snprintf(buf, sizeof buf, "%llu %10u %-9s %7u %-15.*s %s %-18.*s %10u %11d %11s %9.1f",
                static_cast<unsigned long long>(r.timeUs), r.hwnd, ketra::monitor::HowWord(r.how), r.senderPid,
                static_cast<int>(program.size()), program.data(), hex, static_cast<int>(name.size()), name.data(),
                r.wParam, r.lParam, result, static_cast<double>(r.procNs) / 1000.0);
  return buf;
}

wire::Record Make(std::uint64_t timeUs, std::uint32_t hwnd, wire::How how, std::uint32_t pid, const char* program,
                  std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam, bool send, std::int32_t result,
                  std::uint64_t procNs) {
  wire::Record r;
  r.timeUs = timeUs;
  r.hwnd = hwnd;
  r.how = how;
  r.senderPid = pid;
  std::memcpy(r.program.data(), program, std::min(std::strlen(program), r.program.size()));
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = lParam;
  r.send = send;
  r.result = result;
  r.procNs = procNs;
  return r;
}

TEST(RecordLine, TextColumnsAreThoseOfTheirPrintfConversions) {
  constexpr auto kMaxU32 = std::numeric_limits<std::uint32_t>::max();
  constexpr auto kMinI32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMaxI32 = std::numeric_limits<std::int32_t>::max();
  const wire::Record cases[] = {
      Make(1'765'000'000'123'456, 1234567890, wire::How::Sent, 4242, "ketra-send", 0x0800, 1, 0, true, 1, 2'340),
      Make(0, 0, wire::How::Posted, 0, "", 0, 0, 0, false, 0, 0),
      Make(std::numeric_limits<std::uint64_t>::max(), kMaxU32, wire::How::Broadcast, kMaxU32, "exactly15bytes!",
           kMaxU32, kMaxU32, kMinI32, true, kMinI32, std::numeric_limits<std::uint64_t>::max()),
      Make(7, 5, wire::How::Local, 12, "a b\tc", 0x7, 3, -1, true, kMaxI32, 50),     // an unnamed message
      Make(7, 5, wire::How::Local, 12, "x", 0xABCDE, 3, 1, false, 0, 150),           // five hex digits
      Make(7, 5, wire::How::Sent, 1234567, "p", 0x0010, 0, 0, true, -5, 949'999),   // WM_CLOSE; rounding up
      Make(7, 5, wire::How::Sent, 12345678, "p", 0x0012, 0, 0, true, 0, 1'250),     // WM_QUIT; a tie
      Make(7, 5, static_cast<wire::How>(9), 1, "p", 0x0400, 0, 0, false, 0, 99'999'999),
  };
  for (const wire::Record& r : cases) {
    EXPECT_EQ(ketra::monitor::TextLine(r), ByPrintf(r)) << "message " << r.msg << ", proc " << r.procNs << " ns";
  }
}

// Every byte a terminal could act on is escaped; printable ASCII and whole UTF-8 characters
// stay as they are, and a backslash is doubled so that no escaped name passes for another.
TEST(RecordLine, PrintableEscapesWhatATerminalWouldObey) {
  const struct {
    const char* what;
    std::string_view raw;
    const char* shown;
  } cases[] = {
      {"plain", "ketra-send", "ketra-send"},
      {"escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"bell, carriage return, tab", "\a\r\t", "\\x07\\x0d\\x09"},
      {"NUL and DEL", std::string_view("\0\x7f", 2), "\\x00\\x7f"},
      {"backslash", "a\\x1b", "a\\\\x1b"},
      {"UTF-8 letters", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"C1 control (CSI) in UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},
      {"raw C1 byte", "\x9b", "\\x9b"},
      {"cut-off character", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ketra::client::Printable(c.raw), c.shown) << c.what;
  }
}

}  // namespace
