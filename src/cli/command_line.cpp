/*
 * Turns CLI11's ways of ending a parse into plain values: Parse catches its exceptions and returns
 * an Ending, and an empty optional means the program goes on.
 */
#include "cli/command_line.h"

#include <vector>

namespace ketra::cli {

Ending Refuse(std::string_view program, std::string_view problem) {
  Ending e;
  e.exitCode = kExitBadArguments;
  e.err = std::string(program) + ": " + std::string(problem) + "\nRun '" + std::string(program) +
          " --help' to see the options.\n";
  return e;
}

void Dress(CLI::App& app, const char* footer) {
  app.footer(footer);
  app.get_formatter()->column_width(22);
}

void AddVersionFlag(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " KETRA_VERSION, "print the version and exit");
}

std::optional<Ending> Parse(CLI::App& app, int argc, const char* const* argv) {
  // Index 0, the program's own name, is left out: for `prog a b` this becomes {b, a}.
  std::vector<std::string> args;
  for (int i = argc - 1; i > 0; --i) args.emplace_back(argv[i]);  // CLI11 wants them reversed
  try {
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand before
    // its handler.
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return Ending{kExitOk, app.help(), ""};
  } catch (const CLI::CallForVersion& e) {
    return Ending{kExitOk, std::string(e.what()) + "\n", ""};
  } catch (const CLI::ParseError& e) {
    return Refuse(app.get_name(), e.what());
  }
  return std::nullopt;
}

}  // namespace ketra::cli
