// Number-to-text conversion as the forms show numbers: decimal, a leading "-" for negative
// values, no leading zeros, no grouping, whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace ketra::forms {

inline std::string IntToStr(std::int64_t value) { return std::to_string(value); }

}  // namespace ketra::forms
