/* <ketra/ketra.h> and the numbers it includes are C89: a program built with -std=c89 -pedantic
 * includes them without a warning. Built, never run: compiling it is the check. */
#include <ketra/ketra.h>

/* Every kind of number the header defines, used where C89 needs a constant expression. */
typedef char numbers_are_constant_expressions[(KETRA_INFINITE > KETRA_POST_TIMEOUT_MS &&
                                                KETRA_QUEUE_QUOTA > 0u && KETRA_WM_USER > KETRA_WM_QUIT &&
                                                KETRA_ERROR_TIMEOUT > KETRA_OK &&
                                                KETRA_ERROR_RUNTIME_UNAVAILABLE > KETRA_ERROR_NOT_ENOUGH_QUOTA)
                                                   ? 1
                                                   : -1];

int ketra_c89_error_of(int error);
int ketra_c89_error_of(int error) {
  switch (error) {
    case KETRA_OK: return 0;
    case KETRA_ERROR_TIMEOUT: return 1;
    default: return 2;
  }
}
