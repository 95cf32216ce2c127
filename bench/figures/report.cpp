/*
 * Keeps figures and verdicts in the order they were added and prints them as Markdown tables, then
 * repeats the figures as plain lines. Both forms round through FormatValue, while Value returns
 * the unrounded number for further reckoning.
 */
#include "figures/report.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace ketra::bench {

void Report::Add(std::string name, double value, std::string unit, std::string what) {
  figures_.push_back({std::move(name), value, std::move(unit), std::move(what)});
}

// Searches from the front, so if a name was added twice the first value is the one returned.
double Report::Value(const std::string& name) const {
  for (const Figure& f : figures_) {
    if (f.name == name) return f.value;
  }
  throw std::out_of_range("no figure " + name + " in this run");
}

void Report::Judge(std::string target, std::string measured, bool met) {
  verdicts_.push_back({std::move(target), std::move(measured), met});
}

std::string FormatValue(double value) {
  std::ostringstream out;
  const double magnitude = std::fabs(value);
  // Whole numbers get no decimals whatever their size: 5 gives "5", 250.4 gives "250", 12.34 gives
  // "12.3" and 1.5 gives "1.50".
  const int decimals = magnitude >= 100 || value == std::floor(value) ? 0 : magnitude >= 10 ? 1 : 2;
  out << std::fixed << std::setprecision(decimals) << value;
  return out.str();
}

void Report::Print(std::ostream& out) const {
  out << "| figure | value | unit | what |\n|---|---:|---|---|\n";
  for (const Figure& f : figures_) {
    out << "| `" << f.name << "` | " << FormatValue(f.value) << " | " << f.unit << " | " << f.what << " |\n";
  }
  if (!verdicts_.empty()) {
    out << "\n| target | this run | met |\n|---|---|---|\n";
    for (const Verdict& v : verdicts_) {
      out << "| " << v.target << " | " << v.measured << " | " << (v.met ? "yes" : "**no**") << " |\n";
    }
  }
  out << "\n```text\n";
  for (const Figure& f : figures_) out << f.name << ' ' << FormatValue(f.value) << ' ' << f.unit << '\n';
  out << "```\n";
}

}  // namespace ketra::bench
