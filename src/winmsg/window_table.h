/* The windows made by CreateWindowEx in this process, by handle: what the porting header keeps
 * for each. A record is made by the creating thread and freed when its window's last message,
 * WM_NCDESTROY, has run, however the window came to be destroyed (DestroyWindow, its thread's
 * end). Every function here runs under ketra_winmsg_lock, and so does every read or write of a
 * record's fields after it has been added. */
#ifndef KETRA_WINMSG_WINDOW_TABLE_H
#define KETRA_WINMSG_WINDOW_TABLE_H

#include <stdint.h>

#include <ketra/winmsg/types.h>

#include "class_table.h"

typedef struct window_record {
  struct window_record *next; /* in its bucket */
  uint32_t hwnd;              /* 0 until added */
  WNDPROC proc;
  LONG_PTR user_data;
  HINSTANCE instance;
  LONG_PTR id;
  window_class *window_class;
  int refused; /* WM_NCCREATE answered FALSE: the procedure gets WM_NCDESTROY alone */
} window_record;

void ketra_winmsg_add_window_locked(window_record *w, uint32_t hwnd);

/* The record of a window of this process made by CreateWindowEx, or NULL. */
window_record *ketra_winmsg_find_window_locked(uint32_t hwnd);

/* Takes the record out (if it was added), gives its class back its window, and frees it. */
void ketra_winmsg_free_window_locked(window_record *w);

/* In a child made by fork(): forgets the parent's windows, freeing their records. */
void ketra_winmsg_drop_all_windows_locked(void);

#endif
