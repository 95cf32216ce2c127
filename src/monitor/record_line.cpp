#include "monitor/record_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "cli/printable.h"
#include "monitor/message_names.h"

namespace ketra::monitor {

namespace {

std::string_view Program(const ketra_monitor_record& r) {
  const std::string_view name(r.program, sizeof r.program);
  const auto end = name.find('\0');
  return end == std::string_view::npos ? name : name.substr(0, end);
}

// A program name goes into JSON as a string: quotes, backslashes and control bytes escaped.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", byte);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string ProgramOrQuestion(const ketra_monitor_record& r) {
  const auto name = Program(r);
  return name.empty() ? "?" : std::string(name);
}

}  // namespace

const char* HowWord(std::uint32_t how) {
  switch (how) {
    case KETRA_HOW_SENT: return "sent";
    case KETRA_HOW_POSTED: return "posted";
    case KETRA_HOW_BROADCAST: return "broadcast";
    case KETRA_HOW_LOCAL: return "local";
    case KETRA_HOW_NONE: return "none";
    default: return "?";
  }
}

namespace {

// 0x%04X.
std::string HexNumber(std::uint32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  std::string hex(digits, static_cast<std::size_t>(end - digits));
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + std::string(hex.size() < 4 ? 4 - hex.size() : 0, '0') + hex;
}

// Fixed columns, built without printf: a monitor formats every message the window handles, on
// the same CPUs as the window and its clients, and parsing printf's format took about half of
// this program's time. Each piece is what the printf conversion named beside it would give.
class Columns {
 public:
  Columns() { line_.reserve(192); }

  // %-Ns (left) or %Ns.
  Columns& Text(std::string_view text, std::size_t width, bool left) {
    const std::size_t pad = text.size() < width ? width - text.size() : 0;
    if (!left) line_.append(pad, ' ');
    line_.append(text);
    if (left) line_.append(pad, ' ');
    return Gap();
  }
  // %Nu, %Nd, %llu.
  template <class Integer>
  Columns& Number(Integer value, std::size_t width) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Text(std::string_view(digits, static_cast<std::size_t>(end - digits)), width, false);
  }
  // %N.1f: to_chars with a precision rounds as printf does.
  Columns& Fixed1(double value, std::size_t width) {
    char digits[48];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
    return Text(std::string_view(digits, static_cast<std::size_t>(end - digits)), width, false);
  }

  std::string Take() {
    if (!line_.empty()) line_.pop_back();  // the gap after the last column
    return std::move(line_);
  }

 private:
  Columns& Gap() {
    line_ += ' ';
    return *this;
  }
  std::string line_;
};

}  // namespace

std::string TextLine(const ketra_monitor_record& r) {
  // A program names itself (PR_SET_NAME): its bytes must not reach the terminal raw.
  const std::string program = cli::Printable(ProgramOrQuestion(r));
  Columns line;
  line.Number(r.time_us, 0).Number(r.hwnd, 10).Text(HowWord(r.how), 9, true).Number(r.sender_pid, 7);
  line.Text(program, 15, true);
  const std::string hex = HexNumber(r.msg);
  // A registered name is any program's bytes: made safe for the terminal like the program's.
  const std::string name = cli::Printable(NameOf(r.msg));
  line.Text(hex, 0, true).Text(name.empty() ? hex : name, 18, true);
  line.Number(r.wparam, 10).Number(r.lparam, 11);
  if (r.is_send != 0) {
    line.Number(r.result, 11);
  } else {
    line.Text("-", 11, false);
  }
  line.Fixed1(static_cast<double>(r.proc_ns) / 1000.0, 9);
  // A data message: its tag and size (its bytes are never shown).
  if (r.msg == KETRA_WM_COPYDATA) {
    line.Text("tag", 0, true).Number(r.data_tag, 0).Text("bytes", 0, true).Number(r.data_size, 0);
  }
  return line.Take();
}

std::string JsonLine(const ketra_monitor_record& r) {
  const auto name = NameOf(r.msg);
  char proc[32];
  std::snprintf(proc, sizeof proc, "%.3f", static_cast<double>(r.proc_ns) / 1000.0);
  std::string out = "{\"time_us\":" + std::to_string(r.time_us) + ",\"hwnd\":" + std::to_string(r.hwnd) +
                    ",\"how\":\"" + HowWord(r.how) + "\",\"pid\":" + std::to_string(r.sender_pid) +
                    ",\"program\":" + JsonString(ProgramOrQuestion(r)) + ",\"msg\":" + std::to_string(r.msg) +
                    ",\"name\":" + (name.empty() ? std::string("null") : JsonString(name)) +
                    ",\"wparam\":" + std::to_string(r.wparam) + ",\"lparam\":" + std::to_string(r.lparam) +
                    ",\"result\":" + (r.is_send != 0 ? std::to_string(r.result) : std::string("null")) +
                    ",\"proc_us\":" + proc;
  if (r.msg == KETRA_WM_COPYDATA) {
    out += ",\"data_tag\":" + std::to_string(r.data_tag) + ",\"data_size\":" + std::to_string(r.data_size);
  }
  out += "}";
  return out;
}

std::string NotShownText(std::uint32_t count) { return std::to_string(count) + " messages not shown"; }

std::string NotShownJson(std::uint32_t hwnd, std::uint32_t count) {
  return "{\"hwnd\":" + std::to_string(hwnd) + ",\"not_shown\":" + std::to_string(count) + "}";
}

}  // namespace ketra::monitor
