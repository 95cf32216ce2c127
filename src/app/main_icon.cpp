/*
 * Hands out the compiled-in XPM picture itself, without copying it.
 */
#include "main_icon.h"

#include "resources/mainicon.xpm"

const char* const* MainIconXpm() { return mainicon_xpm; }
