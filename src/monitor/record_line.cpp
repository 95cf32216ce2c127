#include "monitor/record_line.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "runtime/message_names.h"

namespace ketra::monitor {

namespace {

std::string_view Program(const rt::wire::Record& r) {
  const std::string_view name(r.program.data(), r.program.size());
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

std::string ProgramOrQuestion(const rt::wire::Record& r) {
  const auto name = Program(r);
  return name.empty() ? "?" : std::string(name);
}

}  // namespace

const char* HowWord(rt::wire::How how) {
  switch (how) {
    case rt::wire::How::Sent: return "sent";
    case rt::wire::How::Posted: return "posted";
    case rt::wire::How::Broadcast: return "broadcast";
    case rt::wire::How::Local: return "local";
  }
  return "?";
}

// One snprintf into the stack and one string: a monitor formats every message the window
// handles, on the same CPUs as the window and its clients.
std::string TextLine(const rt::wire::Record& r) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", r.msg);
  std::string_view name = rt::NameOf(r.msg);
  if (name.empty()) name = hex;
  std::string_view program = Program(r);
  if (program.empty()) program = "?";
  char result[24] = "-";
  if (r.send) std::snprintf(result, sizeof result, "%lld", static_cast<long long>(r.result));
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, "%llu %10u %-9s %7u %-15.*s %s %-18.*s %10u %11d %11s %9.1f",
                              static_cast<unsigned long long>(r.timeUs), r.hwnd, HowWord(r.how), r.senderPid,
                              static_cast<int>(program.size()), program.data(), hex, static_cast<int>(name.size()),
                              name.data(), r.wParam, r.lParam, result, static_cast<double>(r.procNs) / 1000.0);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

std::string JsonLine(const rt::wire::Record& r) {
  const auto name = rt::NameOf(r.msg);
  char proc[32];
  std::snprintf(proc, sizeof proc, "%.3f", static_cast<double>(r.procNs) / 1000.0);
  std::string out = "{\"time_us\":" + std::to_string(r.timeUs) + ",\"hwnd\":" + std::to_string(r.hwnd) +
                    ",\"how\":\"" + HowWord(r.how) + "\",\"pid\":" + std::to_string(r.senderPid) +
                    ",\"program\":" + JsonString(ProgramOrQuestion(r)) + ",\"msg\":" + std::to_string(r.msg) +
                    ",\"name\":" + (name.empty() ? std::string("null") : JsonString(name)) +
                    ",\"wparam\":" + std::to_string(r.wParam) + ",\"lparam\":" + std::to_string(r.lParam) +
                    ",\"result\":" + (r.send ? std::to_string(r.result) : std::string("null")) +
                    ",\"proc_us\":" + proc + "}";
  return out;
}

std::string NotShownText(std::uint32_t count) { return std::to_string(count) + " messages not shown"; }

std::string NotShownJson(std::uint32_t hwnd, std::uint32_t count) {
  return "{\"hwnd\":" + std::to_string(hwnd) + ",\"not_shown\":" + std::to_string(count) + "}";
}

}  // namespace ketra::monitor
