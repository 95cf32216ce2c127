#include "sys/fault_injection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "sys/fault_point.h"
#include "sys/system.h"

namespace ketra::sys::fault {

std::atomic<bool> gArmed{false};

namespace {

// The counts, in this process's memory or in a file the parent reads (KETRA_FAULT_COUNTS).
struct Counters {
  std::array<std::atomic<std::uint64_t>, kSiteCount> perSite;
  std::atomic<std::uint64_t> total;  // for a plan on any site
  std::atomic<std::uint64_t> injected;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "counters shared through a file");

Counters gOwnCounters{};
Counters* gCounters = &gOwnCounters;

// The armed plan; written only while disarmed (Arm, from one thread while no other makes calls),
// read by every wrapper while armed.
struct ArmedPlan {
  bool failing = false;
  Plan plan;
  std::uint32_t thread = 0;
};
ArmedPlan gPlan;

struct NamedError {
  std::string_view name;
  int code;
};
constexpr NamedError kErrors[] = {
    {"EINTR", EINTR},   {"EAGAIN", EAGAIN},         {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE},
    {"ENFILE", ENFILE}, {"ECONNRESET", ECONNRESET}, {"EPIPE", EPIPE},   {"ENOBUFS", ENOBUFS},
    {"ENOLCK", ENOLCK}, {"ENOSPC", ENOSPC},         {"EIO", EIO},       {"short", kShortTransfer},
};

void Reset() {
  for (auto& c : gCounters->perSite) c.store(0, std::memory_order_relaxed);
  gCounters->total.store(0, std::memory_order_relaxed);
  gCounters->injected.store(0, std::memory_order_relaxed);
}

// KETRA_FAULT_COUNTS: the counters live in a shared mapping of that file. A file that cannot be
// used leaves them in memory and says so once.
void ShareCountersThrough(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, sizeof(Counters)) != 0) {
    std::fprintf(stderr, "fault injection: cannot use %s for counts\n", path);
    if (fd >= 0) ::close(fd);
    return;
  }
  void* mapped = ::mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return;
  gCounters = new (mapped) Counters{};
}

// Arms the process from its environment before main (and before any wrapper of ours is called
// from a constructor of a later translation unit, as far as the linker's order allows).
[[maybe_unused]] const bool gFromEnvironment = [] {
  const char* text = std::getenv("KETRA_FAULT");
  if (text == nullptr || *text == '\0') return false;
  if (const char* path = std::getenv("KETRA_FAULT_COUNTS"); path != nullptr && *path != '\0') {
    ShareCountersThrough(path);
  }
  std::string problem;
  if (const auto plan = ParsePlan(text, &problem)) {
    Arm(*plan);
  } else if (problem.empty()) {
    StartCounting();
  } else {
    std::fprintf(stderr, "fault injection: KETRA_FAULT=%s: %s\n", text, problem.c_str());
  }
  return true;
}();

}  // namespace

int Decide(Site site) {
  // Pairs with Arm's store: the plan written before it is the plan read here.
  if (!gArmed.load(std::memory_order_acquire)) return 0;
  const ArmedPlan& armed = gPlan;
  if (armed.plan.callingThreadOnly && CurrentThreadId() != armed.thread) return 0;
  const std::uint64_t nthOfSite =
      gCounters->perSite[static_cast<std::size_t>(site)].fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t nthOfAll = gCounters->total.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!armed.failing) return 0;
  const std::uint64_t nth = armed.plan.site ? (*armed.plan.site == site ? nthOfSite : 0) : nthOfAll;
  if (nth != armed.plan.nth) return 0;
  gCounters->injected.store(1, std::memory_order_relaxed);
  return armed.plan.error;
}

void Arm(const Plan& plan) {
  gArmed.store(false, std::memory_order_seq_cst);
  Reset();
  gPlan = ArmedPlan{true, plan, CurrentThreadId()};
  gArmed.store(true, std::memory_order_seq_cst);
}

void StartCounting() {
  gArmed.store(false, std::memory_order_seq_cst);
  Reset();
  gPlan = ArmedPlan{};
  gArmed.store(true, std::memory_order_seq_cst);
}

void Disarm() { gArmed.store(false, std::memory_order_seq_cst); }

Counts CallCounts() {
  Counts counts{};
  for (std::size_t i = 0; i < kSiteCount; ++i) counts[i] = gCounters->perSite[i].load(std::memory_order_relaxed);
  return counts;
}

std::uint64_t TotalCalls(const Counts& counts) {
  std::uint64_t total = 0;
  for (const auto c : counts) total += c;
  return total;
}

bool Injected() { return gCounters->injected.load(std::memory_order_relaxed) != 0; }

std::optional<int> ErrorNamed(std::string_view name) {
  for (const auto& e : kErrors) {
    if (e.name == name) return e.code;
  }
  return std::nullopt;
}

std::string ErrorName(int error) {
  for (const auto& e : kErrors) {
    if (e.code == error) return std::string(e.name);
  }
  return std::to_string(error);
}

std::optional<Plan> ParsePlan(std::string_view text, std::string* problem) {
  problem->clear();
  if (text == "count") return std::nullopt;
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) {
    *problem = "not \"count\" nor SITE:N:ERROR";
    return std::nullopt;
  }
  Plan plan;
  const std::string_view site = text.substr(0, first);
  if (site != "any") {
    plan.site = SiteNamed(site);
    if (!plan.site) {
      *problem = "no system call is named \"" + std::string(site) + "\"";
      return std::nullopt;
    }
  }
  const std::string nth(text.substr(first + 1, second - first - 1));
  char* end = nullptr;
  plan.nth = std::strtoull(nth.c_str(), &end, 10);
  if (nth.empty() || *end != '\0' || plan.nth == 0) {
    *problem = "\"" + nth + "\" is not a call number from 1 up";
    return std::nullopt;
  }
  const auto error = ErrorNamed(text.substr(second + 1));
  if (!error) {
    *problem = "unknown error \"" + std::string(text.substr(second + 1)) + "\"";
    return std::nullopt;
  }
  plan.error = *error;
  return plan;
}

}  // namespace ketra::sys::fault
