// How a record is shown: a fixed-column line for people, or a JSON object per line for programs.
#pragma once

#include <ketra/ketra.h>

#include <cstdint>
#include <string>

namespace ketra::monitor {

std::string TextLine(const ketra_monitor_record& record);
std::string JsonLine(const ketra_monitor_record& record);

// Said before the next record when this monitor missed some.
std::string NotShownText(std::uint32_t count);
std::string NotShownJson(std::uint32_t hwnd, std::uint32_t count);

// "sent", "posted", ... for a KETRA_HOW_* value; "?" for one this program does not know.
const char* HowWord(std::uint32_t how);

}  // namespace ketra::monitor
