/*
 * Answers from a process-wide map and asks libketra only on a miss. Failed lookups are not stored,
 * so they are tried again.
 */
#include "monitor/registered_names.h"

#include <ketra/ketra.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace ketra::monitor {

namespace {

struct Cache {
  std::mutex mu;
  std::unordered_map<std::uint32_t, std::string> names;  // guarded by mu; its strings never move
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

std::string_view RegisteredName(std::uint32_t number) {
  if (number < KETRA_REGISTERED_MESSAGE_FIRST || number > KETRA_REGISTERED_MESSAGE_LAST) return {};
  Cache& cache = TheCache();
  // Held across the library call too, so threads missing on the same number ask for it once.
  std::lock_guard lock(cache.mu);
  if (auto found = cache.names.find(number); found != cache.names.end()) return found->second;
  char name[KETRA_REGISTERED_MESSAGE_NAME_MAX + 1];
  std::size_t length = 0;
  if (ketra_registered_message_name(number, name, sizeof name, &length) != KETRA_OK) return {};
  // No entry is ever erased or overwritten, which the returned views depend on.
  return cache.names.emplace(number, std::string(name, length)).first->second;
}

}  // namespace ketra::monitor
