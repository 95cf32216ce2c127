/* The check of the porting header's C99 test programs: a condition that does not hold is printed
 * with its line and the thread's last error, and counted in `failures`, by which the program's
 * exit code says whether all of it held. */
#ifndef KETRA_TEST_WINMSG_C99_CHECK_H
#define KETRA_TEST_WINMSG_C99_CHECK_H

#include <stdio.h>

#include <ketra/winmsg.h>

static int failures;

#define CHECK(condition)                                                                     \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      fprintf(stderr, "line %d: %s failed (last error %lu)\n", __LINE__, #condition,         \
              (unsigned long)GetLastError());                                                \
      ++failures;                                                                            \
    }                                                                                        \
  } while (0)

#endif /* KETRA_TEST_WINMSG_C99_CHECK_H */
