// The program: options, then the application with the server window until the window is closed
// or SIGINT / SIGTERM arrives. Does not return: see program_end.h.
#pragma once

[[noreturn]] void ServerMain(int argc, char** argv);
