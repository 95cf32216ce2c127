/* The C API from C99: every function has exactly the type it is documented with (a mismatch
 * is a compile error under -Werror), and a window of this thread answers sends and posts. */
#include <ketra/ketra.h>
#include <ketra/winmsg.h>

#include <stdio.h>
#include <string.h>

/* Checks a C library's interface twice over: the pointer table and the array typedef do it while
   compiling, and main does it by running calls. Most calls in main go through those pointers, the
   rest through the porting header's names. One window, with twice as its procedure, lives through
   nearly all of main on the thread that also sends, posts and takes its messages. The blocks share
   hwnd, calls, result and m, and later checks depend on what earlier ones left, so their order
   matters. The first failed check ends the run. */
static int (*const send_message)(uint32_t, uint32_t, uint64_t, int64_t, int64_t *) = ketra_send_message;
static int (*const send_message_timeout)(uint32_t, uint32_t, uint64_t, int64_t, uint32_t, int64_t *) =
    ketra_send_message_timeout;
static int (*const post_message)(uint32_t, uint32_t, uint64_t, int64_t) = ketra_post_message;
static int (*const post_message_timeout)(uint32_t, uint32_t, uint64_t, int64_t, uint32_t) =
    ketra_post_message_timeout;
static const char *(*const strerror_of)(int) = ketra_strerror;
static int (*const send_message_ex)(uint32_t, uint32_t, uint64_t, int64_t, uint32_t, uint32_t, int64_t *) =
    ketra_send_message_ex;
static int (*const send_message_cancellable)(uint32_t, uint32_t, uint64_t, int64_t, uint32_t, int, int64_t *) =
    ketra_send_message_cancellable;
static int (*const broadcast)(uint32_t, uint64_t, int64_t, uint32_t, uint32_t, ketra_broadcast_callback, void *,
                              size_t *) = ketra_broadcast;
/* A callback typedef has no function to point at, so a null pointer cast to it is assigned to the
   spelled-out type. Only the types matter here; the pointer is not called. */
static void (*const broadcast_callback_type)(void *, const ketra_broadcast_result *) = (ketra_broadcast_callback)0;
static int (*const list_windows)(ketra_window_info *, size_t, size_t *) = ketra_list_windows;
static int (*const window_create)(const char *, const char *, ketra_window_proc, void *, uint32_t, uint32_t *) =
    ketra_window_create;
static int (*const window_destroy)(uint32_t) = ketra_window_destroy;
static int (*const find_window)(const char *, const char *, uint32_t, uint32_t *) = ketra_find_window;
static int (*const set_window_text)(uint32_t, const char *) = ketra_set_window_text;
static int (*const get_window_text)(uint32_t, char *, size_t, size_t *) = ketra_get_window_text;
static int (*const window_owner)(uint32_t, uint32_t *, uint32_t *) = ketra_window_owner;
static int (*const peek_message)(ketra_message *, uint32_t, uint32_t, uint32_t, uint32_t, int *) =
    ketra_peek_message;
static int (*const get_message)(ketra_message *, uint32_t, uint32_t, uint32_t) = ketra_get_message;
static int (*const wait_message)(uint32_t) = ketra_wait_message;
static int (*const dispatch_message)(const ketra_message *, int64_t *) = ketra_dispatch_message;
static int (*const post_quit_message)(int) = ketra_post_quit_message;
static int (*const post_thread_message)(uint32_t, uint32_t, uint64_t, int64_t) = ketra_post_thread_message;
static uint32_t (*const current_thread_id)(void) = ketra_current_thread_id;
static int (*const queue_fd)(int *) = ketra_queue_fd;
static int (*const queue_status)(uint32_t, uint32_t *) = ketra_queue_status;
static int (*const dispatch_pending)(int *, int *) = ketra_dispatch_pending;
static int (*const get_last_error)(void) = ketra_get_last_error;
static void (*const set_last_error)(int) = ketra_set_last_error;
static int (*const get_runtime_folder)(char *, size_t, size_t *) = ketra_get_runtime_folder;
static int (*const version)(void) = ketra_version;
static int (*const monitor_open)(uint32_t, uint32_t, ketra_monitor **) = ketra_monitor_open;
static int (*const monitor_fd)(const ketra_monitor *) = ketra_monitor_fd;
static int (*const monitor_attached)(const ketra_monitor *) = ketra_monitor_attached;
static uint32_t (*const monitor_wait_ms)(const ketra_monitor *) = ketra_monitor_wait_ms;
static int (*const monitor_read)(ketra_monitor *, uint32_t, ketra_monitor_record *, size_t, size_t *) =
    ketra_monitor_read;
static int (*const monitor_problem)(const ketra_monitor *, char *, size_t, size_t *) = ketra_monitor_problem;
static void (*const monitor_close)(ketra_monitor *) = ketra_monitor_close;
static int (*const arrivals_open)(ketra_window_arrivals **) = ketra_window_arrivals_open;
static int (*const arrivals_fd)(const ketra_window_arrivals *) = ketra_window_arrivals_fd;
static int (*const arrivals_read)(ketra_window_arrivals *, uint32_t *, size_t, size_t *) = ketra_window_arrivals_read;
static void (*const arrivals_close)(ketra_window_arrivals *) = ketra_window_arrivals_close;
static int (*const set_timer)(uint32_t, uint64_t, uint32_t, ketra_timer_proc, void *, uint64_t *) = ketra_set_timer;
static int (*const kill_timer)(uint32_t, uint64_t) = ketra_kill_timer;
static void (*const timer_proc_type)(void *, uint32_t, uint32_t, uint64_t, uint32_t) = (ketra_timer_proc)0;
static int (*const register_message)(const char *, uint32_t *) = ketra_register_message;
static int (*const registered_message_name)(uint32_t, char *, size_t, size_t *) = ketra_registered_message_name;
static int (*const check_registered_messages)(char *, size_t) = ketra_check_registered_messages;
static int (*const send_data)(uint32_t, uint64_t, uint64_t, const void *, size_t, uint32_t, uint32_t, int64_t *) =
    ketra_send_data;
static int64_t (*const procedure_type)(void *, uint32_t, uint32_t, uint64_t, int64_t) = (ketra_window_proc)0;
static int (*const send_notify_message)(uint32_t, uint32_t, uint64_t, int64_t) = ketra_send_notify_message;
static int (*const send_message_callback)(uint32_t, uint32_t, uint64_t, int64_t, ketra_send_callback, void *) =
    ketra_send_message_callback;
static void (*const send_callback_type)(void *, uint32_t, uint32_t, int64_t) = (ketra_send_callback)0;

/* The constants the other language bindings are written against. */
typedef char constants_hold[(KETRA_INFINITE == 0xFFFFFFFFu && KETRA_HWND_BROADCAST == 0xFFFFu &&
                             KETRA_HWND_THREAD_MESSAGES == 0xFFFFFFFFu && KETRA_SMTO_BLOCK == 1u &&
                             KETRA_SMTO_ABORTIFHUNG == 2u && KETRA_PM_REMOVE == 1u &&
                             KETRA_WINDOW_MESSAGE_ONLY == 1u && KETRA_WM_QUIT == 0x12u &&
                             KETRA_WM_NCDESTROY == 0x82u && KETRA_WM_USER == 0x400u &&
                             KETRA_WM_TIMER == 0x113u && WM_TIMER == 0x113u &&
                             KETRA_ERROR_TIMEOUT == 1460 && KETRA_ERROR_NOT_ENOUGH_QUOTA == 1816 &&
                             KETRA_ERROR_CANCELLED == 1223 &&
                             KETRA_ERROR_RUNTIME_UNAVAILABLE == 0x20000001 && KETRA_ERROR_BUSY == 170 &&
                             ERROR_BUSY == 170u && sizeof(HWND) == sizeof(void *) &&
                             KETRA_MONITOR_TIMEOUT_MS == 10000u && KETRA_MONITOR_LIMIT == 16u &&
                             KETRA_HOW_NONE == 0u && KETRA_HOW_SENT == 1u && KETRA_HOW_POSTED == 2u &&
                             KETRA_HOW_BROADCAST == 3u && KETRA_HOW_LOCAL == 4u &&
                             sizeof(ketra_monitor_record) == 104u && sizeof(ketra_message) == 32u &&
                             KETRA_WM_COPYDATA == 0x4Au && KETRA_ERROR_MESSAGE_SYNC_ONLY == 1159 &&
                             KETRA_DATA_LIMIT >= 16u * 1024u * 1024u && sizeof(ketra_copydata) == 32u &&
                             KETRA_REGISTERED_MESSAGE_FIRST == 0xC000u &&
                             KETRA_REGISTERED_MESSAGE_LAST == 0xFFFFu &&
                             KETRA_REGISTERED_MESSAGE_NAME_MAX == 255u)
                                ? 1
                                : -1];

/* Address of the bytes in the last data message twice accepted, kept so main can compare it with
   the pointer it sent. */
static const void *copydata_seen = NULL;

/* A send callback: keeps the answer it was handed. */
static void keep_answer(void *answer, uint32_t hwnd, uint32_t msg, int64_t result) {
  (void)hwnd;
  (void)msg;
  *(int64_t *)answer = result;
}

/* The porting header's form of it: dwData is where the answer goes. */
static void CALLBACK keep_answer_ported(HWND hwnd, UINT msg, ULONG_PTR data, LRESULT result) {
  (void)hwnd;
  (void)msg;
  *(LRESULT *)data = result;
}

/* The window procedure. A data message is answered with a sum of its tag, size and wparam, so one
   number shows that all three arrived; other messages are answered with double their wparam. The
   first argument is the pointer given to window_create, here main's calls. */
static int64_t twice(void *calls, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  if (msg == KETRA_WM_COPYDATA) {
    const ketra_copydata *data = (const ketra_copydata *)(intptr_t)lparam;
    /* A structure smaller than the one compiled here might lack the fields read below, so it is
       turned down before they are touched. */
    if (data->size < sizeof *data) return -1;
    copydata_seen = data->data;
    return (int64_t)(data->tag + data->data_size + wparam);
  }
  (void)hwnd;
  (void)lparam;
  /* Only this message counts, so timer messages, data messages and the monitor block's
     KETRA_WM_USER + 1 leave the total alone. */
  if (msg == KETRA_WM_USER) ++*(int *)calls;
  return (int64_t)(wparam * 2u);
}

/* Callback for a thread timer. It counts a run only when the arguments are those of a timer
   without a window, so a wrong argument shows up in main as a count still at 0. */
static void count_fired(void *fired, uint32_t hwnd, uint32_t msg, uint64_t id, uint32_t time) {
  (void)time;
  if (hwnd == 0 && msg == KETRA_WM_TIMER && id != 0) ++*(int *)fired;
}

/* Held at file level because on_timer's signature has no context pointer through which main could
   pass a counter, unlike count_fired. */
static int timer_proc_runs = 0;
static void on_timer(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
  (void)time;
  if (hwnd == NULL && msg == WM_TIMER && id != 0) ++timer_proc_runs;
}

/* Returns 1 from the enclosing function, so it fits only functions that return int. The do/while
   wrapper makes it a single statement, which lets it be the unbraced body of the loop that waits
   for the monitor to attach. */
#define CHECK(condition)                                          \
  do {                                                            \
    if (!(condition)) {                                           \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      return 1;                                                   \
    }                                                             \
  } while (0)

int main(void) {
  /* Running total of KETRA_WM_USER messages handled by twice. The checks expect exact values, 2
     after the dispatch and then 3, 4 and 6, so adding such a message early on shifts the later
     ones. */
  int calls = 0;
  uint32_t hwnd = 0;
  int64_t result = 0;
  ketra_message m = KETRA_MESSAGE_INIT;
  (void)procedure_type;
  (void)timer_proc_type;
  (void)broadcast;
  (void)broadcast_callback_type;
  (void)send_callback_type;
  (void)peek_message;
  (void)send_message_timeout;
  (void)send_message_ex;
  (void)post_message_timeout;
  (void)send_message_cancellable;
  (void)current_thread_id;
  (void)queue_fd;
  (void)queue_status;
  (void)dispatch_pending;
  (void)post_thread_message;
  (void)set_last_error;
  (void)get_runtime_folder;
  (void)version;
  (void)monitor_fd;
  (void)monitor_wait_ms;
  (void)monitor_problem;
  (void)arrivals_fd;
  {
    /* A registered message from C and through the porting header: one number, its name back. */
    uint32_t registered = 0;
    /* One more than the longest name, for the terminating zero. */
    char name[KETRA_REGISTERED_MESSAGE_NAME_MAX + 1];
    size_t length = 0;
    CHECK(register_message("Contract.Name", &registered) == 0);
    CHECK(registered >= KETRA_REGISTERED_MESSAGE_FIRST && registered <= KETRA_REGISTERED_MESSAGE_LAST);
    /* Registration ignores case: the upper-case spelling gets the number already given out. */
    CHECK(RegisterWindowMessage("CONTRACT.NAME") == registered);
    /* The name comes back as first registered, not in the later upper-case spelling. The length of
       13 leaves out the terminator. */
    CHECK(registered_message_name(registered, name, sizeof name, &length) == 0 && length == 13u &&
          strcmp(name, "Contract.Name") == 0);
    CHECK(check_registered_messages(NULL, 0) == 0);
  }
  /* The address of calls is kept for the procedure, so calls has to outlive the window. The window
     belongs to this thread, so main itself must take what is posted to it. */
  CHECK(window_create("Contract.Class", "First", twice, &calls, 0, &hwnd) == 0);
  {
    /* Names from C: found, retitled, listed (size-first: the first element's size set). */
    uint32_t found = 0;
    char title[KETRA_WINDOW_NAME_MAX + 1];
    size_t length = 0;
    size_t count = 0;
    ketra_window_info listed[4];
    uint32_t owner_pid = 0;
    uint32_t owner_thread = 0;
    listed[0].size = sizeof listed[0];
    /* The class is matched without regard to case, and a NULL title leaves the title out of the
       search. */
    CHECK(find_window("CONTRACT.CLASS", NULL, 0, &found) == 0 && found == hwnd);
    CHECK(set_window_text(hwnd, "Second") == 0);
    CHECK(get_window_text(hwnd, title, sizeof title, &length) == 0 && length == 6u && strcmp(title, "Second") == 0);
    /* The old title no longer matches after the rename. found still held hwnd from the earlier
       search, so this also shows that a failed search resets it to 0. */
    CHECK(find_window(NULL, "First", 0, &found) == KETRA_ERROR_INVALID_WINDOW_HANDLE && found == 0);
    /* Expects this window to be the only one listed; another live window visible to the call would
       make the count differ. */
    CHECK(list_windows(listed, 4, &count) == 0 && count == 1u && listed[0].hwnd == hwnd);
    CHECK(strcmp(listed[0].class_name, "Contract.Class") == 0 && strcmp(listed[0].title, "Second") == 0);
    /* Its owner: the process the listing names, this thread. */
    CHECK(window_owner(hwnd, &owner_pid, &owner_thread) == 0 && owner_pid == listed[0].pid &&
          owner_thread == current_thread_id());
  }
  /* No message loop is running, yet the answer is there on return, because a send to the thread's
     own window calls the procedure directly: 21 * 2 = 42. */
  CHECK(send_message(hwnd, KETRA_WM_USER, 21, 0, &result) == 0 && result == 42);
  CHECK(post_message(hwnd, KETRA_WM_USER, 5, 0) == 0);
  /* Taking the posted message does not run the procedure; dispatch_message does that next and
     gives 5 * 2 = 10. */
  CHECK(get_message(&m, 0, 0, 0) == 0 && m.hwnd == hwnd && m.wparam == 5);
  CHECK(dispatch_message(&m, &result) == 0 && result == 10);
  CHECK(calls == 2);
  {
    /* A data message to the thread's own window: the caller's bytes, in place; never posted. */
    static const char bytes[] = "hello";
    /* The answer is tag 100 + size 5 + wparam 7 = 112. The size of 5 leaves out the string's
       terminator. */
    CHECK(send_data(hwnd, 7, 100, bytes, 5, KETRA_INFINITE, KETRA_SMTO_NORMAL, &result) == 0 && result == 112);
    CHECK(copydata_seen == bytes);
    CHECK(post_message(hwnd, KETRA_WM_COPYDATA, 0, 0) == KETRA_ERROR_MESSAGE_SYNC_ONLY);
    /* The size is one byte over the limit and the pointer is NULL; the error shows that the size
       is what gets reported. */
    CHECK(send_data(hwnd, 0, 0, NULL, (size_t)KETRA_DATA_LIMIT + 1u, KETRA_INFINITE, 0, &result) ==
          KETRA_ERROR_DATA_TOO_LARGE);
  }
  {
    /* A notification to the thread's own window runs now; a callback's answer is handed over at
       the thread's next take of messages, not before. */
    int64_t answer = -1;
    /* Both answers start at -1, a value neither callback will store, so an early delivery would be
       noticed. */
    LRESULT ported = -1;
    /* Starts at 1 so that the peek below has to write the 0 itself. */
    int found = 1;
    CHECK(send_notify_message(hwnd, KETRA_WM_USER, 1, 0) == 0 && calls == 3);
    /* The procedure has already run when this returns, as calls shows; only the handing over of
       its answer waits. */
    CHECK(send_message_callback(hwnd, KETRA_WM_USER, 4, 0, keep_answer, &answer) == 0 && calls == 4);
    CHECK(SendMessageCallback((HWND)(uintptr_t)hwnd, WM_USER, 8, 0, keep_answer_ported, (ULONG_PTR)&ported));
    CHECK(SendNotifyMessage((HWND)(uintptr_t)hwnd, WM_USER, 0, 0) && calls == 6);
    CHECK(answer == -1 && ported == -1);
    /* Finds no message, yet this is the take that runs both waiting callbacks. */
    CHECK(peek_message(&m, 0, 0, 0, KETRA_PM_REMOVE, &found) == 0 && found == 0);
    /* 4 * 2 = 8 through the C callback and 8 * 2 = 16 through the ported one. */
    CHECK(answer == 8 && ported == 16);
    CHECK(send_message_callback(hwnd, KETRA_WM_USER, 0, 0, NULL, NULL) == KETRA_ERROR_INVALID_PARAMETER);
  }
  CHECK(post_quit_message(0) == 0);
  /* Quit shows only in m.msg; the return value is 0 as for other messages, so a loop must test the
     message to know when to end. */
  CHECK(get_message(&m, 0, 0, 0) == 0 && m.msg == KETRA_WM_QUIT);
  CHECK(send_message(hwnd, KETRA_WM_USER, 0, 0, NULL) == KETRA_ERROR_INVALID_PARAMETER);
  /* Both headers read the same last error. It is read straight after the failed send because later
     calls can replace it. */
  CHECK(get_last_error() == 87u && GetLastError() == ERROR_INVALID_PARAMETER);
  {
    /* A monitor of this thread's own window: a direct call is recorded as local. */
    ketra_monitor *watch = NULL;
    ketra_monitor_record r = KETRA_MONITOR_RECORD_INIT;
    size_t count = 0;
    /* Limits the attach loop to 600 reads of up to 50 ms, about 30 seconds in all. */
    int reads = 0;
    CHECK(monitor_open(hwnd, KETRA_INFINITE, &watch) == 0);
    while (!monitor_attached(watch) && reads++ < 600) CHECK(monitor_read(watch, 50, &r, 1, &count) == 0);
    /* The loop above also ends when its tries run out, so attachment is checked again before the
       message to be recorded is sent. */
    CHECK(monitor_attached(watch) == 1);
    CHECK(send_message(hwnd, KETRA_WM_USER + 1, 4, 0, &result) == 0 && result == 8);
    /* The owner thread sends its records out as it waits for messages: this one runs its loop. */
    for (reads = 0; count == 0 && reads < 3000; ++reads) {
      (void)wait_message(10);
      /* The time-out is 0 because this thread is also the one that sends the records out: it has
         to get back to wait_message rather than wait here. */
      CHECK(monitor_read(watch, 0, &r, 1, &count) == 0);
    }
    CHECK(count == 1);
    CHECK(r.hwnd == hwnd && r.msg == KETRA_WM_USER + 1 && r.wparam == 4 && r.result == 8);
    CHECK(r.how == KETRA_HOW_LOCAL && r.is_send == 1);
    monitor_close(watch);
  }
  {
    /* This thread's window is among the windows there are. */
    ketra_window_arrivals *arrivals = NULL;
    uint32_t windows[64];
    size_t count = 0, i = 0;
    int found = 0;
    CHECK(arrivals_open(&arrivals) == 0);
    /* The first read after opening already reports windows that existed before, which is how this
       one gets in. */
    CHECK(arrivals_read(arrivals, windows, 64, &count) == 0);
    /* Adds up the matches instead of stopping at the first, so a handle listed twice would give 2
       and fail. */
    for (i = 0; i < count; ++i) found += windows[i] == hwnd;
    CHECK(found == 1);
    arrivals_close(arrivals);
  }
  {
    /* Timers: WM_TIMER to the window's procedure, a thread timer's callback run by dispatch, and
     * the porting header's TIMERPROC. */
    uint64_t id = 0;
    int fired = 0;
    UINT_PTR ported = 0;
    /* A window timer keeps the id its caller chose. With no callback, its message is for the
       window's procedure. */
    CHECK(set_timer(hwnd, 7, 10, NULL, NULL, &id) == 0 && id == 7);
    CHECK(get_message(&m, 0, 0, 0) == 0 && m.msg == KETRA_WM_TIMER && m.hwnd == hwnd && m.wparam == 7);
    /* The second kill fails because the first already removed the timer. */
    CHECK(kill_timer(hwnd, 7) == 0 && kill_timer(hwnd, 7) == KETRA_ERROR_INVALID_PARAMETER);
    /* Without a window the id passed in is 0 and the one to use is written back to id, which
       kill_timer needs later. */
    CHECK(set_timer(0, 0, 10, count_fired, &fired, &id) == 0 && id != 0);
    CHECK(get_message(&m, 0, 0, 0) == 0 && m.msg == KETRA_WM_TIMER && m.hwnd == 0 && m.wparam == (uint32_t)id);
    CHECK(dispatch_message(&m, &result) == 0 && fired == 1);
    /* Ended before the next timer starts, since the next get_message expects a message carrying
       the new timer's id. */
    CHECK(kill_timer(0, id) == 0);
    ported = SetTimer(NULL, 0, 10, on_timer);
    CHECK(ported != 0);
    CHECK(get_message(&m, 0, 0, 0) == 0 && m.msg == WM_TIMER && m.wparam == (uint32_t)ported);
    CHECK(dispatch_message(&m, &result) == 0 && timer_proc_runs == 1);
    /* The porting header answers TRUE or FALSE where the C call gives 0 or an error code. */
    CHECK(KillTimer(NULL, ported) == TRUE && KillTimer(NULL, ported) == FALSE);
  }
  CHECK(window_destroy(hwnd) == 0);
  /* The handle is dead once the window is destroyed. && evaluates the post first, so GetLastError
     reads the error that post set. */
  CHECK(PostMessage((HWND)(uintptr_t)hwnd, WM_USER, 0, 0) == FALSE && GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  CHECK(strcmp(strerror_of(KETRA_ERROR_INVALID_WINDOW_HANDLE), "no window has this handle") == 0);
  /* Reached only when no check has failed, so the counts in the text can be fixed. */
  puts("C API: 1 passed, 0 failed");
  return 0;
}
