// The monitor's text line against the printf conversions its columns are defined by, over
// records at the edges of every field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "cli/printable.h"
#include "monitor/message_names.h"
#include "monitor/record_line.h"

namespace {

// Builds the expected line straight from the record with snprintf, so TextLine is checked against
// a second formatting path. NameOf, HowWord and Printable are shared with the program, so a wrong
// word from one of them would not show up here.
std::string ByPrintf(const ketra_monitor_record& r) {
  char hex[16];
  // Four digits is a minimum: 0x7 becomes 0x0007, while 0xABCDE keeps its five digits.
  std::snprintf(hex, sizeof hex, "0x%04X", r.msg);
  std::string_view name = ketra::monitor::NameOf(r.msg);
  // A message without a name repeats its number in the name column, so the column is never blank.
  if (name.empty()) name = hex;
  // The view spans the whole array, so a name that fills it without a NUL is still bounded.
  const std::string_view stored(r.program, sizeof r.program);
  // The name as the text line shows it: escaped (tests/cli/printable_test.cpp).
  std::string program = ketra::cli::Printable(stored.substr(0, std::min(stored.find('\0'), stored.size())));
  if (program.empty()) program = "?";
  // A post keeps the dash whatever its result field holds; 24 bytes fit the longest 64-bit value
  // with its sign and NUL.
  char result[24] = "-";
  if (r.is_send != 0) std::snprintf(result, sizeof result, "%lld", static_cast<long long>(r.result));
  char buf[256];
  // Widths are minimums, so a long value pushes later columns right instead of being cut. The time
  // goes from nanoseconds to microseconds with one decimal: 949,999 ns prints as 950.0, and 1,250
  // ns is exactly 1.25, a tie.
  std::snprintf(buf, sizeof buf, "%llu %10u %-9s %7u %-15.*s %s %-18.*s %10llu %11lld %11s %9.1f",
                static_cast<unsigned long long>(r.time_us), r.hwnd, ketra::monitor::HowWord(r.how), r.sender_pid,
                static_cast<int>(program.size()), program.data(), hex, static_cast<int>(name.size()), name.data(),
                static_cast<unsigned long long>(r.wparam), static_cast<long long>(r.lparam), result, static_cast<double>(r.proc_ns) / 1000.0);
  std::string line = buf;
  // Only a data message gets this suffix; buf can be reused because line already holds a copy.
  if (r.msg == KETRA_WM_COPYDATA) {
    std::snprintf(buf, sizeof buf, " tag %llu bytes %llu", static_cast<unsigned long long>(r.data_tag),
                  static_cast<unsigned long long>(r.data_size));
    line += buf;
  }
  return line;
}

ketra_monitor_record Make(std::uint64_t timeUs, std::uint32_t hwnd, std::uint32_t how, std::uint32_t pid,
                          const char* program, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam, bool send,
                          std::int64_t result, std::uint64_t procNs) {
  // Zeroing leaves data_tag and data_size at 0 unless a test sets them.
  ketra_monitor_record r{};
  r.time_us = timeUs;
  r.hwnd = hwnd;
  r.how = how;
  r.sender_pid = pid;
  // Copies at most one byte less than the array, so the zeroed last byte ends the name.
  std::memcpy(r.program, program, std::min(std::strlen(program), sizeof r.program - 1));
  r.msg = msg;
  r.wparam = wParam;
  r.lparam = lParam;
  r.is_send = send ? 1 : 0;
  r.result = result;
  r.proc_ns = procNs;
  return r;
}

TEST(RecordLine, TextColumnsAreThoseOfTheirPrintfConversions) {
  constexpr auto kMaxU32 = std::numeric_limits<std::uint32_t>::max();
  constexpr auto kMinI32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMaxI32 = std::numeric_limits<std::int32_t>::max();
  const ketra_monitor_record cases[] = {
      Make(1'765'000'000'123'456, 1234567890, KETRA_HOW_SENT, 4242, "ketra-send", 0x0800, 1, 0, true, 1, 2'340),
      Make(0, 0, KETRA_HOW_POSTED, 0, "", 0, 0, 0, false, 0, 0),
      Make(std::numeric_limits<std::uint64_t>::max(), kMaxU32, KETRA_HOW_BROADCAST, kMaxU32, "exactly15bytes!",
           kMaxU32, kMaxU32, kMinI32, true, kMinI32, std::numeric_limits<std::uint64_t>::max()),
      Make(7, 5, KETRA_HOW_LOCAL, 12, "a b\tc", 0x7, 3, -1, true, kMaxI32, 50),     // an unnamed message
      Make(7, 5, KETRA_HOW_LOCAL, 12, "x", 0xABCDE, 3, 1, false, 0, 150),           // five hex digits
      Make(7, 5, KETRA_HOW_SENT, 1234567, "p", 0x0010, 0, 0, true, -5, 949'999),   // WM_CLOSE; rounding up
      Make(7, 5, KETRA_HOW_SENT, 12345678, "p", 0x0012, 0, 0, true, 0, 1'250),     // WM_QUIT; a tie
      Make(7, 5, 9, 1, "p", 0x0400, 0, 0, false, 0, 99'999'999),  // a delivery this program does not know
  };
  // A data message shows its tag and size after the other columns.
  ketra_monitor_record data = Make(7, 5, KETRA_HOW_SENT, 12, "p", KETRA_WM_COPYDATA, 0, 0, true, 3, 1'000);
  data.data_tag = std::numeric_limits<std::uint64_t>::max();
  data.data_size = 16u << 20;
  // Tag and size stay 0 here, so the line must still end in " tag 0 bytes 0".
  ketra_monitor_record emptyData = Make(7, 5, KETRA_HOW_LOCAL, 12, "p", KETRA_WM_COPYDATA, 9, 0, true, 0, 1);
  for (const ketra_monitor_record& r : {data, emptyData}) {
    EXPECT_EQ(ketra::monitor::TextLine(r), ByPrintf(r)) << "data message of " << r.data_size << " bytes";
  }
  // The closing brace in the searched text pins both fields to the end of an object, and the
  // largest tag must appear with every digit.
  EXPECT_NE(ketra::monitor::JsonLine(data).find(",\"data_tag\":18446744073709551615,\"data_size\":16777216}"),
            std::string::npos);
  for (const ketra_monitor_record& r : cases) {
    EXPECT_EQ(ketra::monitor::TextLine(r), ByPrintf(r)) << "message " << r.msg << ", proc " << r.proc_ns << " ns";
  }
}

}  // namespace
