#include "monitor/record_line.h"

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

std::string Hex(std::uint32_t number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", number);
  return buf;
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

std::string TextLine(const rt::wire::Record& r) {
  const auto name = rt::NameOf(r.msg);
  const std::string result = r.send ? std::to_string(r.result) : "-";
  char buf[256];
  std::snprintf(buf, sizeof buf, "%llu %10u %-9s %7u %-15s %s %-18s %10u %11d %11s %9.1f",
                static_cast<unsigned long long>(r.timeUs), r.hwnd, HowWord(r.how), r.senderPid,
                ProgramOrQuestion(r).c_str(), Hex(r.msg).c_str(),
                name.empty() ? Hex(r.msg).c_str() : std::string(name).c_str(), r.wParam, r.lParam, result.c_str(),
                static_cast<double>(r.procNs) / 1000.0);
  return buf;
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
