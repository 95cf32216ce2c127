/* GetWindowLongPtrA and SetWindowLongPtrA, from any thread of the process. */
#include <stdint.h>

#include <ketra/winmsg.h>

#include "table_lock.h"
#include "window_table.h"

/* Why a window has no record here: another process's (or one made without CreateWindowEx) is
 * denied, no live window at all is an invalid handle. */
static unsigned why_no_record(uint32_t hwnd) {
  const int error = ketra_window_owner(hwnd, NULL, NULL);
  return error == 0 ? ERROR_ACCESS_DENIED : (unsigned)error;
}

/* Both functions return 0 on failure, but 0 can also be a stored value, so the result alone does
   not tell the two apart. */
static LONG_PTR failed(unsigned error) {
  ketra_set_last_error((int)error);
  return 0;
}

LONG_PTR ketra_winmsg_get_window_long_ptr(HWND hwnd, int index) {
  const uint32_t number = KETRA_WINMSG_NUMBER_(hwnd);
  unsigned error = 0;
  LONG_PTR value = 0;
  window_record *w;
  /* The value is copied out under the lock because the window's owner thread may free the record
     as soon as it is released; after that, w is only compared with NULL. */
  ketra_winmsg_lock();
  w = ketra_winmsg_find_window_locked(number);
  if (w != NULL) {
    switch (index) {
      case GWLP_USERDATA: value = w->user_data; break;
      case GWLP_WNDPROC: value = (LONG_PTR)(uintptr_t)w->proc; break;
      case GWLP_HINSTANCE: value = (LONG_PTR)(uintptr_t)w->instance; break;
      case GWLP_ID: value = w->id; break;
      default: error = ERROR_INVALID_INDEX; break;
    }
  }
  ketra_winmsg_unlock();
  if (w == NULL) return failed(why_no_record(number));
  return error != 0 ? failed(error) : value;
}

LONG_PTR ketra_winmsg_set_window_long_ptr(HWND hwnd, int index, LONG_PTR value) {
  const uint32_t number = KETRA_WINMSG_NUMBER_(hwnd);
  unsigned error = 0;
  LONG_PTR previous = 0;
  window_record *w;
  /* Refused before the lookup, so a NULL procedure gives this error even for an unknown handle. */
  if (index == GWLP_WNDPROC && value == 0) return failed(ERROR_INVALID_PARAMETER);
  /* Reading the old value and storing the new one happen in one hold of the lock. If two threads
     set 7 and 9 over 5, one gets 5 back and the other gets the value the first one stored. */
  ketra_winmsg_lock();
  w = ketra_winmsg_find_window_locked(number);
  if (w != NULL) {
    switch (index) {
      case GWLP_USERDATA:
        previous = w->user_data;
        w->user_data = value;
        break;
      case GWLP_WNDPROC:
        previous = (LONG_PTR)(uintptr_t)w->proc;
        /* Used from the next message on, since run_window_proc reads it afresh each time; the
           class keeps its own procedure for later windows. */
        w->proc = (WNDPROC)(uintptr_t)value;
        break;
      case GWLP_HINSTANCE:
        previous = (LONG_PTR)(uintptr_t)w->instance;
        w->instance = (HINSTANCE)(uintptr_t)value;
        break;
      case GWLP_ID:
        previous = w->id;
        w->id = value;
        break;
      default: error = ERROR_INVALID_INDEX; break;
    }
  }
  ketra_winmsg_unlock();
  if (w == NULL) return failed(why_no_record(number));
  return error != 0 ? failed(error) : previous;
}
