/*
 * <ketra/winmsg/window_life.h>: making and destroying windows of a registered class, and the
 * default procedure, included by <ketra/winmsg.h>; include that header rather than this one. A window
 * made here is a ketra window (ketra_window_create) with the class's name and the title given,
 * owned by the calling thread; libketra_winmsg runs its WNDPROC for it.
 */
#ifndef KETRA_WINMSG_WINDOW_LIFE_H
#define KETRA_WINMSG_WINDOW_LIFE_H

#include <ketra/ketra.h>
#include <ketra/winmsg/companion.h>

/*
 * A window of the class lpClassName (a name or MAKEINTATOM), owned by the calling thread, titled
 * lpWindowName; hWndParent HWND_MESSAGE makes it message-only, any other parent is not used.
 * Before it returns the procedure gets WM_NCCREATE then WM_CREATE, lParam pointing to a
 * CREATESTRUCTA of the arguments (lpCreateParams = lpParam), a CREATESTRUCTW for a class
 * registered by RegisterClass(Ex)W. NULL when WM_NCCREATE answers FALSE (the window then gets
 * WM_NCDESTROY alone) or WM_CREATE answers -1 (WM_DESTROY, WM_NCDESTROY);
 * NULL with ERROR_CANNOT_FIND_WND_CLASS for no such class, or with the error of
 * ketra_window_create. Styles, position, size and menu are accepted and have no effect; hMenu is
 * the window's GWLP_ID.
 */
static inline HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam) {
  return ketra_winmsg_create_window(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent,
                                    hMenu, hInstance, lpParam);
}

#define CreateWindowA(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, \
                      lpParam)                                                                                \
  CreateWindowExA(0u, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam)

/* Non-zero once the window is destroyed (its procedure got WM_DESTROY, then WM_NCDESTROY, its
 * last message); 0 with ERROR_ACCESS_DENIED for another thread's window,
 * ERROR_INVALID_WINDOW_HANDLE for none. */
static inline BOOL DestroyWindow(HWND hWnd) { return ketra_window_destroy(KETRA_WINMSG_NUMBER_(hWnd)) == 0; }

/* The default answers: TRUE to WM_NCCREATE and WM_QUERYENDSESSION, WM_CLOSE destroys the window,
 * 0 to anything else. */
static inline LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  switch (Msg) {
    case WM_NCCREATE:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_CLOSE: (void)DestroyWindow(hWnd); return 0;
    default: return 0;
  }
}

/* lpPrevWndFunc's answer to the message (0 for NULL): how a subclassing procedure passes on what
 * it does not handle. */
static inline LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc != NULL ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

#ifndef UNICODE
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#endif

#endif /* KETRA_WINMSG_WINDOW_LIFE_H */
