// ketra-server: the message server's window (see SUnit1.h) or, with --headless, its script mode.
#include "server_main.h"

int main(int argc, char** argv) { ServerMain(argc, argv); }
