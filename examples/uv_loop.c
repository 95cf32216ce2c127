/* A window received inside a libuv loop, beside a handle that reads standard input: the
 * thread's queue descriptor is watched with a uv_poll_t. Prints each message of its own
 * (KETRA_WM_USER and up, answered with wparam + 1) and each line it reads; quits on WM_CLOSE.
 * Build: cc uv_loop.c $(pkg-config --cflags --libs ketra libuv)    Run: ./a.out */
#define _POSIX_C_SOURCE 200809L
#include <ketra/ketra.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <uv.h>

static uv_poll_t queue_watch;
static uv_poll_t input_watch;
static int input_watched;
static int exit_code;
static char line[256];
static size_t used;

static int64_t on_message(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  (void)user_data;
  (void)hwnd;
  (void)lparam;
  if (msg == KETRA_WM_CLOSE) ketra_post_quit_message(0);
  if (msg < KETRA_WM_USER) return 0;
  printf("message 0x%04x wparam %llu\n", (unsigned)msg, (unsigned long long)wparam);
  fflush(stdout);
  return (int64_t)wparam + 1;
}

static void stop_input(void) {
  if (!input_watched) return;
  input_watched = 0;
  uv_close((uv_handle_t *)&input_watch, NULL);
}

static void on_queue(uv_poll_t *handle, int status, int events) {
  int quit = 0;
  (void)events;
  if (status < 0 || ketra_dispatch_pending(&quit, &exit_code) != 0 || quit) {
    /* Closing every handle lets uv_run return. */
    uv_close((uv_handle_t *)handle, NULL);
    stop_input();
  }
}

static void on_input(uv_poll_t *handle, int status, int events) {
  (void)handle;
  (void)events;
  ssize_t n = status < 0 ? -1 : read(STDIN_FILENO, line + used, sizeof line - 1 - used);
  if (n <= 0) {
    stop_input(); /* end of input */
    return;
  }
  used += (size_t)n;
  char *start = line, *end;
  while ((end = memchr(start, '\n', used - (size_t)(start - line))) != NULL) {
    printf("input %.*s\n", (int)(end - start), start);
    start = end + 1;
  }
  fflush(stdout);
  used -= (size_t)(start - line);
  memmove(line, start, used);
  if (used == sizeof line - 1) used = 0; /* a line too long for us: dropped */
}

int main(void) {
  uint32_t hwnd = 0;
  int queue = -1;
  int error = ketra_window_create("UvLoopExample", "libuv loop", on_message, NULL, 0, &hwnd);
  if (error == 0) error = ketra_queue_fd(&queue);
  if (error != 0) {
    fprintf(stderr, "cannot receive: %s\n", ketra_strerror(error));
    return 1;
  }
  printf("handle %u\n", hwnd);
  fflush(stdout);

  uv_loop_t *loop = uv_default_loop();
  uv_poll_init(loop, &queue_watch, queue);
  uv_poll_start(&queue_watch, UV_READABLE, on_queue);
  /* A regular file cannot be polled: then the program only receives. */
  if (uv_poll_init(loop, &input_watch, STDIN_FILENO) == 0) {
    input_watched = 1;
    uv_poll_start(&input_watch, UV_READABLE | UV_DISCONNECT, on_input);
  }
  uv_run(loop, UV_RUN_DEFAULT);
  uv_loop_close(loop);
  ketra_window_destroy(hwnd);
  printf("quit %d\n", exit_code);
  return 0;
}
