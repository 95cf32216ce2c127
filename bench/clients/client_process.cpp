/*
 * Starts the benchmark client as an event loop child and converts its output strictly: the first
 * line that does not parse ends the conversion with an exception, so no partial list of records is
 * returned.
 */
#include "clients/client_process.h"

#include <stdexcept>

namespace ketra::bench {

std::unique_ptr<EventLoopChild> StartClient(const std::vector<std::string>& args) {
  return std::make_unique<EventLoopChild>(KETRA_BENCH_CLIENT, args);
}

std::vector<RepLine> RepLines(const std::vector<std::string>& lines) {
  std::vector<RepLine> reps;
  for (const std::string& line : lines) {
    const auto rep = ParseRepLine(line);
    if (!rep) throw std::runtime_error("not a rep line from the client: " + line);
    reps.push_back(*rep);
  }
  return reps;
}

PostLine OnlyPostLine(const std::vector<std::string>& lines) {
  // An empty list fails here, before front() is used.
  if (lines.size() != 1) throw std::runtime_error("the posting client said other than one post line");
  const auto post = ParsePostLine(lines.front());
  if (!post) throw std::runtime_error("not a post line from the client: " + lines.front());
  return *post;
}

}  // namespace ketra::bench
