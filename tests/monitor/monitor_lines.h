// Reading ketra-monitor's output in the tests: a text line's columns are
// TIME_US HANDLE HOW PID PROGRAM MESSAGE NAME WPARAM LPARAM RESULT PROC_US.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace ketra::test {

inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

// The line of a probe (message 0, which the tests send to learn that a monitor is attached), in
// text or JSON.
inline bool IsProbe(const std::string& line) {
  const auto f = Fields(line);
  return (f.size() == 11 && f[5] == "0x0000") || line.find("\"msg\":0,") != std::string::npos;
}

}  // namespace ketra::test
