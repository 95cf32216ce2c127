// RunToEnd, declared in child_process.h: the one part of the child runner that fails a test.
#include "support/child_process.h"

#include <gtest/gtest.h>

namespace ketra::test {

Finished RunToEnd(const std::string& program, const std::vector<std::string>& args,
                  const Environment& environment, Deadline deadline) {
  ChildProcess child(program, args, environment);
  child.CloseStdin();
  Finished f;
  const bool ended = child.ReadToEnd(deadline);
  const auto code = child.WaitForExit(deadline);
  f.out = child.out();
  f.err = child.err();
  if (!ended || !code) {
    ADD_FAILURE() << program << " did not end in time; stdout so far:\n" << f.out << "stderr so far:\n" << f.err;
    return f;
  }
  f.exitCode = *code;
  return f;
}

}  // namespace ketra::test
