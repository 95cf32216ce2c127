/*
 * <ketra/winmsg/companion.h>: libketra_winmsg, the static library that keeps what the porting
 * header's classes and windows need process-wide: the table of window classes and one record per
 * window made by CreateWindowEx (its procedure, user data, instance and id). Included by
 * <ketra/winmsg.h>, whose functions call these; a program calls those instead. Link it before
 * libketra (`-lketra_winmsg -lketra`, as pkg-config and Ketra::winmsg do).
 *
 * Every function may be called from any thread of the process, and stores its failures (in the
 * platform's numbers) as the calling thread's last error, never touching it on success. Nothing
 * blocks except where a window's procedure runs (creation and destruction, on the calling thread).
 */
#ifndef KETRA_WINMSG_COMPANION_H
#define KETRA_WINMSG_COMPANION_H

#include <ketra/winmsg/types.h>
#include <ketra/winmsg/windows_data.h>
#include <ketra/winmsg/wide_windows_data.h>

#ifdef __cplusplus
extern "C" {
#endif

/* RegisterClassExA: the class's atom (0xC000 to 0xFFFF), or 0 (ERROR_INVALID_PARAMETER for a
 * wrong cbSize, no procedure, or a name that is empty, an atom or longer than
 * KETRA_WINDOW_NAME_MAX bytes; ERROR_CLASS_ALREADY_EXISTS; ERROR_NOT_ENOUGH_MEMORY). */
ATOM ketra_winmsg_register_class(const WNDCLASSEXA *wc);

/* RegisterClassExW: as ketra_winmsg_register_class for the names in UTF-8 (ERROR_INVALID_PARAMETER
 * for cbSize not sizeof(WNDCLASSEXW), ERROR_NO_UNICODE_TRANSLATION for a character without a UTF-8
 * form). The class's windows get CREATESTRUCTW with their creation messages. */
ATOM ketra_winmsg_register_class_w(const WNDCLASSEXW *wc);

/* UnregisterClassA, by name or MAKEINTATOM: ERROR_CLASS_DOES_NOT_EXIST, ERROR_CLASS_HAS_WINDOWS. */
BOOL ketra_winmsg_unregister_class(LPCSTR class_name);

/* CreateWindowExA (see there). */
HWND ketra_winmsg_create_window(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);

/* CreateWindowExW: the names converted to UTF-8 (ERROR_NO_UNICODE_TRANSLATION for a character
 * without a UTF-8 form), then as ketra_winmsg_create_window. */
HWND ketra_winmsg_create_window_w(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);

/* GetWindowLongPtrA / SetWindowLongPtrA (see there). */
LONG_PTR ketra_winmsg_get_window_long_ptr(HWND hwnd, int index);
LONG_PTR ketra_winmsg_set_window_long_ptr(HWND hwnd, int index, LONG_PTR value);

/* GetModuleHandleA(NULL): the program's instance, the same non-NULL value on every call. */
HINSTANCE ketra_winmsg_program_instance(void);

/* GetCurrentProcessId: the Linux pid. */
DWORD ketra_winmsg_current_process_id(void);

#ifdef __cplusplus
}
#endif

#endif /* KETRA_WINMSG_COMPANION_H */
