// How a record is shown: a fixed-column line for people, or a JSON object per line for programs.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/wire/frame.h"

namespace ketra::monitor {

std::string TextLine(const rt::wire::Record& record);
std::string JsonLine(const rt::wire::Record& record);

// Said before the next record when this monitor missed some.
std::string NotShownText(std::uint32_t count);
std::string NotShownJson(std::uint32_t hwnd, std::uint32_t count);

const char* HowWord(rt::wire::How how);

}  // namespace ketra::monitor
