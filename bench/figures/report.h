// The figures of one benchmark run and the targets they are judged by. Printed as a Markdown
// table for people (docs/performance.md takes it as it is), followed by one line per figure,
// "name value unit", for scripts and the plot (fenced as a code block, so that the whole output
// stays Markdown).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ketra::bench {

class Report {
 public:
  void Add(std::string name, double value, std::string unit, std::string what);
  // Throws std::out_of_range for a figure not measured in this run.
  double Value(const std::string& name) const;

  // A target and whether this run met it; `measured` says with which numbers.
  void Judge(std::string target, std::string measured, bool met);

  void Print(std::ostream& out) const;

 private:
  struct Figure {
    std::string name;
    double value;
    std::string unit;
    std::string what;
  };
  struct Verdict {
    std::string target;
    std::string measured;
    bool met;
  };
  std::vector<Figure> figures_;  // in the order measured
  std::vector<Verdict> verdicts_;
};

// Few digits for large numbers, more for small ones: "12345", "123.4", "1.23".
std::string FormatValue(double value);

}  // namespace ketra::bench
