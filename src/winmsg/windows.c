/* CreateWindowExA and CreateWindowExW: a ketra window whose procedure runs the class's WNDPROC
 * (or the one put in its place with GWLP_WNDPROC), with the creation messages the platform sends:
 * CREATESTRUCTW to a window of a W class, CREATESTRUCTA to any other, whichever form made it. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <ketra/winmsg.h>

#include "class_table.h"
#include "table_lock.h"
#include "window_table.h"

/* libketra hands a data message to the procedure as a ketra_copydata; a procedure written for the
 * platform reads a COPYDATASTRUCT, valid (as the bytes are) for the call only. */
static LRESULT run_copydata(WNDPROC proc, uint32_t hwnd, uint64_t wparam, int64_t lparam) {
  const ketra_copydata *data = (const ketra_copydata *)(intptr_t)lparam;
  COPYDATASTRUCT cds;
  if (data == NULL) return proc(KETRA_WINMSG_HANDLE_(hwnd), WM_COPYDATA, wparam, lparam);
  cds.dwData = (ULONG_PTR)data->tag;
  cds.cbData = (DWORD)data->data_size; /* at most KETRA_DATA_LIMIT */
  cds.lpData = (PVOID)(uintptr_t)data->data;
  return proc(KETRA_WINMSG_HANDLE_(hwnd), WM_COPYDATA, wparam, (LPARAM)(intptr_t)&cds);
}

/* Every window made here has this ketra procedure, with its record as user data. It runs on the
 * window's owner thread, which is the only one that frees the record (at WM_NCDESTROY). */
static int64_t run_window_proc(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  window_record *w = user_data;
  WNDPROC proc;
  int refused;
  LRESULT result = 0;
  ketra_winmsg_lock();
  proc = w->proc;
  refused = w->refused;
  ketra_winmsg_unlock();
  if (msg == WM_COPYDATA) {
    result = run_copydata(proc, hwnd, wparam, lparam);
  } else if (!(refused && msg == WM_DESTROY)) {
    result = proc(KETRA_WINMSG_HANDLE_(hwnd), msg, wparam, lparam);
  }
  if (msg == WM_NCDESTROY) {
    ketra_winmsg_lock();
    ketra_winmsg_free_window_locked(w);
    ketra_winmsg_unlock();
  }
  return result;
}

/* Destroys a window whose creation failed, keeping the thread's last error. */
static void destroy_keeping_error(uint32_t hwnd) {
  const int error = ketra_get_last_error();
  (void)ketra_window_destroy(hwnd);
  ketra_set_last_error(error);
}

/* Sends a creation message; 0 with *answer, else the error (the window was destroyed meanwhile). */
static int send_creation_message(uint32_t hwnd, UINT msg, void *cs, LRESULT *answer) {
  int64_t result = 0;
  const int error = ketra_send_message(hwnd, msg, 0, (int64_t)(intptr_t)cs, &result);
  *answer = result;
  return error;
}

/* The names a window is made with: UTF-8 (the class's may be an atom), and the caller's wide ones
 * when CreateWindowExW made it (NULL otherwise). */
typedef struct creation_names {
  LPCSTR class_name;
  LPCSTR window_name;
  LPCWSTR wide_class_name;
  LPCWSTR wide_window_name;
} creation_names;

/* A wide name for CREATESTRUCTW: the caller's own, or the UTF-8 one converted into room (which
 * has KETRA_WINDOW_NAME_MAX + 1 characters: enough for any name of at most as many bytes); an
 * atom and NULL stay as they are. */
static LPCWSTR wide_name(LPCWSTR given, LPCSTR utf8, WCHAR *room) {
  if (given != NULL) return given;
  if (utf8 == NULL || ketra_winmsg_is_atom(utf8)) return (LPCWSTR)(uintptr_t)utf8;
  (void)ketra_winmsg_wide_from_utf8_(utf8, strlen(utf8), room, KETRA_WINDOW_NAME_MAX + 1);
  return room;
}

static HWND create_window(DWORD ex_style, const creation_names *names, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  LPCSTR class_name = names->class_name;
  LPCSTR window_name = names->window_name;
  char name[KETRA_WINDOW_NAME_MAX + 1];
  window_class *c;
  window_record *w = calloc(1, sizeof *w);
  uint32_t hwnd = 0;
  int error;
  LRESULT answer = 0;
  int wide;
  CREATESTRUCTA cs;
  CREATESTRUCTW csw;
  WCHAR wide_class[KETRA_WINDOW_NAME_MAX + 1];
  WCHAR wide_title[KETRA_WINDOW_NAME_MAX + 1];
  void *creation;
  if (w == NULL) {
    ketra_set_last_error((int)ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  ketra_winmsg_lock();
  c = ketra_winmsg_find_class_locked(class_name);
  if (c != NULL) {
    ++c->windows; /* the class stays registered while the window is made */
    w->window_class = c;
    w->proc = c->proc;
    w->instance = instance;
    w->id = (LONG_PTR)(uintptr_t)menu;
    strcpy(name, c->name);
  }
  wide = c != NULL && c->wide;
  ketra_winmsg_unlock();
  if (c == NULL) {
    free(w);
    ketra_set_last_error((int)ERROR_CANNOT_FIND_WND_CLASS);
    return NULL;
  }
  error = ketra_window_create(name, window_name, run_window_proc, w,
                              parent == HWND_MESSAGE ? KETRA_WINDOW_MESSAGE_ONLY : 0u, &hwnd);
  ketra_winmsg_lock();
  if (error != 0) {
    ketra_winmsg_free_window_locked(w);
  } else {
    ketra_winmsg_add_window_locked(w, hwnd);
  }
  ketra_winmsg_unlock();
  if (error != 0) return NULL; /* ketra_window_create stored the error */

  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = (LONG)style;
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;
  creation = &cs;
  if (wide) {
    csw.lpCreateParams = param;
    csw.hInstance = instance;
    csw.hMenu = menu;
    csw.hwndParent = parent;
    csw.cy = height;
    csw.cx = width;
    csw.y = y;
    csw.x = x;
    csw.style = (LONG)style;
    csw.lpszName = wide_name(names->wide_window_name, window_name, wide_title);
    csw.lpszClass = wide_name(names->wide_class_name, class_name, wide_class);
    csw.dwExStyle = ex_style;
    creation = &csw;
  }
  if (send_creation_message(hwnd, WM_NCCREATE, creation, &answer) != 0) {
    destroy_keeping_error(hwnd);
    return NULL;
  }
  if (answer == FALSE) {
    /* The record, found again: a procedure that destroyed its window has freed it already. */
    ketra_winmsg_lock();
    w = ketra_winmsg_find_window_locked(hwnd);
    if (w != NULL) w->refused = 1;
    ketra_winmsg_unlock();
    destroy_keeping_error(hwnd);
    return NULL;
  }
  if (send_creation_message(hwnd, WM_CREATE, creation, &answer) != 0 || answer == -1) {
    destroy_keeping_error(hwnd);
    return NULL;
  }
  /* A procedure that destroyed its own window while it was being made leaves nothing to return. */
  ketra_winmsg_lock();
  w = ketra_winmsg_find_window_locked(hwnd);
  ketra_winmsg_unlock();
  if (w == NULL) {
    ketra_set_last_error((int)ERROR_INVALID_WINDOW_HANDLE);
    return NULL;
  }
  return KETRA_WINMSG_HANDLE_(hwnd);
}

HWND ketra_winmsg_create_window(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  creation_names names;
  names.class_name = class_name;
  names.window_name = window_name;
  names.wide_class_name = NULL;
  names.wide_window_name = NULL;
  return create_window(ex_style, &names, style, x, y, width, height, parent, menu, instance, param);
}

HWND ketra_winmsg_create_window_w(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  char utf8_class[KETRA_WINDOW_NAME_MAX + 1];
  char utf8_title[KETRA_WINDOW_NAME_MAX + 1];
  creation_names names;
  int error;
  names.class_name = (LPCSTR)(const void *)class_name; /* NULL or an atom: as it is */
  names.window_name = NULL;
  names.wide_class_name = class_name;
  names.wide_window_name = window_name;
  if (class_name != NULL && !ketra_winmsg_is_atom(names.class_name)) {
    error = ketra_winmsg_utf8_from_wide_(class_name, utf8_class, sizeof utf8_class);
    if (error != KETRA_OK) {
      /* A name too long for any class names none. */
      ketra_set_last_error(error == KETRA_ERROR_INVALID_PARAMETER ? (int)ERROR_CANNOT_FIND_WND_CLASS : error);
      return NULL;
    }
    names.class_name = utf8_class;
  }
  if (window_name != NULL) {
    error = ketra_winmsg_utf8_from_wide_(window_name, utf8_title, sizeof utf8_title);
    if (error != KETRA_OK) {
      ketra_set_last_error(error);
      return NULL;
    }
    names.window_name = utf8_title;
  }
  return create_window(ex_style, &names, style, x, y, width, height, parent, menu, instance, param);
}
