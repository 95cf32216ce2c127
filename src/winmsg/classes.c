/* RegisterClassExA, RegisterClassExW and UnregisterClassA. */
#include <stddef.h>

#include <ketra/winmsg.h>

#include "class_table.h"
#include "table_lock.h"

/* A class name the runtime can publish: 1 to KETRA_WINDOW_NAME_MAX bytes. */
static int acceptable_name(LPCSTR name) {
  size_t length = 0;
  /* An atom is a small number, not an address, so it must be turned away before the loop reads
     through it. */
  if (name == NULL || ketra_winmsg_is_atom(name)) return 0;
  while (name[length] != '\0') {
    /* Stops at the first byte over the limit, so an overlong string is not read to its end, and an
       accepted one fits the class's name array with its terminator. */
    if (++length > KETRA_WINDOW_NAME_MAX) return 0;
  }
  return length > 0;
}

static ATOM add_class(LPCSTR name, WNDPROC proc, HINSTANCE instance, int wide) {
  unsigned error;
  ATOM atom = 0;
  if (proc == NULL || !acceptable_name(name)) {
    ketra_set_last_error((int)ERROR_INVALID_PARAMETER);
    return 0;
  }
  ketra_winmsg_lock();
  error = ketra_winmsg_add_class_locked(name, proc, instance, wide, &atom);
  ketra_winmsg_unlock();
  /* The table reports its error as a return value, so the thread's last error is set only after
     the lock is released. */
  if (error != 0) {
    ketra_set_last_error((int)error);
    return 0;
  }
  return atom;
}

ATOM ketra_winmsg_register_class(const WNDCLASSEXA *wc) {
  if (wc == NULL || wc->cbSize != sizeof *wc) {
    ketra_set_last_error((int)ERROR_INVALID_PARAMETER);
    return 0;
  }
  return add_class(wc->lpszClassName, wc->lpfnWndProc, wc->hInstance, 0);
}

ATOM ketra_winmsg_register_class_w(const WNDCLASSEXW *wc) {
  /* A local buffer is enough, as the table copies the name into the class record. */
  char name[KETRA_WINDOW_NAME_MAX + 1];
  int error;
  if (wc == NULL || wc->cbSize != sizeof *wc || wc->lpszClassName == NULL ||
      ketra_winmsg_is_atom((LPCSTR)(const void *)wc->lpszClassName)) {
    ketra_set_last_error((int)ERROR_INVALID_PARAMETER);
    return 0;
  }
  /* Too long a name fails here as it does in the A form. */
  error = ketra_winmsg_utf8_from_wide_(wc->lpszClassName, name, sizeof name);
  if (error != KETRA_OK) {
    ketra_set_last_error(error);
    return 0;
  }
  return add_class(name, wc->lpfnWndProc, wc->hInstance, 1);
}

BOOL ketra_winmsg_unregister_class(LPCSTR class_name) {
  unsigned error = 0;
  window_class *c;
  /* The search, the window count test and the removal share one hold of the lock: create_window
     raises the count under it, so no window can join the class between the test and the free. */
  ketra_winmsg_lock();
  c = ketra_winmsg_find_class_locked(class_name);
  if (c == NULL) {
    error = ERROR_CLASS_DOES_NOT_EXIST;
  } else if (c->windows != 0) {
    error = ERROR_CLASS_HAS_WINDOWS;
  } else {
    ketra_winmsg_remove_class_locked(c);
  }
  ketra_winmsg_unlock();
  if (error != 0) {
    ketra_set_last_error((int)error);
    return FALSE;
  }
  return TRUE;
}
