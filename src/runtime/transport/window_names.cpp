#include "runtime/transport/window_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

#include "runtime/base/no_destructor.h"
#include "sys/system.h"

namespace ketra::rt::names {

namespace {

constexpr std::string_view kMagic("ketra-name 2\0", 13);
// Written by earlier versions of the library, without the owner thread: still read.
constexpr std::string_view kMagicWithoutThread("ketra-name 1\0", 13);
// The owner thread's id: 1 to 10 decimal digits.
constexpr std::size_t kThreadDigitsMax = 10;
// The largest file this library writes: the magic, both names at their longest and the thread id,
// with NULs.
constexpr std::size_t kFileMax = kMagic.size() + 2 * (kNameMax + 1) + kThreadDigitsMax + 1;

// The owner thread's id as the file gives it: decimal digits with no leading zero, at most 32 bits.
std::optional<DWORD> ThreadId(std::string_view digits) {
  if (digits.empty() || digits.size() > kThreadDigitsMax || digits.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<DWORD>(value);
}

// The owning process's writes of name files, one at a time (they share the `.new` name).
std::mutex& WriteMutex() {
  static NoDestructor<std::mutex> mu;
  return *mu;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    std::uint32_t lowest = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, lowest = 0x80, point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, lowest = 0x800, point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, lowest = 0x10000, point = c & 0x07;
    } else {
      return false;
    }
    if (text.size() - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool Acceptable(std::string_view text) {
  return text.size() <= kNameMax && text.find('\0') == std::string_view::npos && ValidUtf8(text);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

std::string NamePath(const std::string& folder, HWND hwnd) { return folder + "/" + std::to_string(hwnd) + ".name"; }

std::string NewNamePath(const std::string& folder, HWND hwnd) { return NamePath(folder, hwnd) + ".new"; }

sys::Result<void> Write(const std::string& folder, HWND hwnd, const WindowName& name) {
  std::string content(kMagic);
  content.append(name.className).push_back('\0');
  content.append(name.title).push_back('\0');
  content.append(std::to_string(name.ownerThread)).push_back('\0');
  std::lock_guard lock(WriteMutex());
  const std::string fresh = NewNamePath(folder, hwnd);
  {
    auto fd = sys::Open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (!fd) return fd.error();
    std::span<const std::uint8_t> left(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    while (!left.empty()) {
      auto wrote = sys::Write(fd->get(), left);
      if (!wrote) {
        (void)sys::Unlink(fresh.c_str());
        return wrote.error();
      }
      left = left.subspan(*wrote);
    }
  }
  if (auto renamed = sys::Rename(fresh, NamePath(folder, hwnd)); !renamed) {
    (void)sys::Unlink(fresh.c_str());
    return renamed.error();
  }
  return {};
}

std::optional<WindowName> Read(const std::string& folder, HWND hwnd) {
  // O_NONBLOCK: a FIFO in the file's place must not hold the reader.
  auto fd = sys::Open(NamePath(folder, hwnd), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::nullopt;
  const auto status = sys::FileStatus(fd->get());
  if (!status || !S_ISREG(status->st_mode) || status->st_uid != sys::EffectiveUserId() ||
      static_cast<std::uint64_t>(status->st_size) > kFileMax) {
    return std::nullopt;
  }
  // One byte more than the largest file: a file grown since fstat is refused too.
  std::array<std::uint8_t, kFileMax + 1> buffer{};
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto got = sys::Read(fd->get(), std::span(buffer).subspan(filled));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  if (filled > kFileMax) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()), filled);
  const bool withThread = text.starts_with(kMagic);
  if ((!withThread && !text.starts_with(kMagicWithoutThread)) || !text.ends_with('\0')) return std::nullopt;
  std::string_view parts = text.substr(kMagic.size(), text.size() - kMagic.size() - 1);
  DWORD ownerThread = 0;
  if (withThread) {
    const std::size_t last = parts.rfind('\0');
    if (last == std::string_view::npos) return std::nullopt;
    const auto id = ThreadId(parts.substr(last + 1));
    if (!id) return std::nullopt;
    ownerThread = *id;
    parts = parts.substr(0, last);
  }
  const std::size_t split = parts.find('\0');
  if (split == std::string_view::npos) return std::nullopt;
  WindowName name{std::string(parts.substr(0, split)), std::string(parts.substr(split + 1)), ownerThread};
  if (!Acceptable(name.className) || !Acceptable(name.title)) return std::nullopt;
  return name;
}

}  // namespace ketra::rt::names
