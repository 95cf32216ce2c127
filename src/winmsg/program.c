/* GetModuleHandleA(NULL) and GetCurrentProcessId. */
#include <unistd.h>

#include <ketra/winmsg.h>

/* Its address is the program's instance: not NULL, the same for the life of the process. */
static char program_instance;

HINSTANCE ketra_winmsg_program_instance(void) { return (HINSTANCE)(void *)&program_instance; }

/* getpid never fails and touches no errno: the one system call of this library, made directly. */
DWORD ketra_winmsg_current_process_id(void) { return (DWORD)getpid(); }
