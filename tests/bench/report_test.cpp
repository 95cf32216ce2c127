/*
 * Checks how benchmark figures are shown: first the digits a single number keeps, then a whole
 * report printed to a string and read back line by line, so that plain figure lines and table rows
 * can be told apart.
 */
#include "figures/report.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>

namespace ketra::bench {
namespace {

// Below 10 two decimals are kept, below 100 one, above that none, while 0 and 3 stay bare. The
// sign does not count: -1.5 gets two decimals.
TEST(FormatValue, DigitsShrinkAsNumbersGrow) {
  struct Case {
    double value;
    const char* shown;
  } cases[] = {
      {0, "0"},          {3, "3"},        {0.084, "0.08"},  {1.256, "1.26"},  {9.994, "9.99"},
      {12.34, "12.3"},   {99.94, "99.9"}, {163.4, "163"},   {20527.6, "20528"}, {-1.5, "-1.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValue(c.value), c.shown) << c.value;
}

// bench/run.sh reads the figure lines with this very pattern; the table must not match it.
TEST(Report, PrintsEachFigureOnceAsNameValueUnitAndTheVerdicts) {
  Report report;
  report.Add("e2e_send_p50_us", 41.23, "us", "a | b");
  report.Add("clients16_rate", 17012.4, "msg/s", "sixteen");
  report.Judge("fast enough", "1.1x", true);
  report.Judge("small enough", "300 KiB", false);
  EXPECT_DOUBLE_EQ(report.Value("clients16_rate"), 17012.4);
  EXPECT_THROW(report.Value("clients1_rate"), std::out_of_range);

  std::ostringstream out;
  report.Print(out);
  // A unit may hold neither space nor bar, and a name cannot start with a bar, so table rows drop
  // out.
  const std::regex figureLine("^[a-z0-9_]+ [-0-9.]+ [^ |]+$");
  std::istringstream lines(out.str());
  std::vector<std::string> figures;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, figureLine)) figures.push_back(line);
  }
  EXPECT_EQ(figures, (std::vector<std::string>{"e2e_send_p50_us 41.2 us", "clients16_rate 17012 msg/s"}));
  EXPECT_NE(out.str().find("| fast enough | 1.1x | yes |"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("| small enough | 300 KiB | **no** |"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace ketra::bench
