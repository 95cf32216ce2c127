// The application icon (resources/mainicon.xpm, 32x32 in 16 colours; mainicon.png is the same
// picture for packaging).
#pragma once

const char* const* MainIconXpm();
