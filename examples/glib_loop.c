/* A window received inside a GLib main loop, beside a source that reads standard input: the
 * thread's queue descriptor is added with g_unix_fd_add. Prints each message of its own
 * (KETRA_WM_USER and up, answered with wparam + 1) and each line it reads; quits on WM_CLOSE.
 * Build: cc glib_loop.c $(pkg-config --cflags --libs ketra glib-2.0)    Run: ./a.out */
#define _POSIX_C_SOURCE 200809L
#include <ketra/ketra.h>

#include <glib-unix.h>
#include <glib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef struct {
  GMainLoop *loop;
  int exit_code;
  char line[256];
  size_t used;
} app_state;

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

static gboolean on_queue(gint fd, GIOCondition condition, gpointer data) {
  app_state *app = data;
  int quit = 0;
  (void)fd;
  (void)condition;
  if (ketra_dispatch_pending(&quit, &app->exit_code) != 0 || quit) {
    g_main_loop_quit(app->loop);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

static gboolean on_input(gint fd, GIOCondition condition, gpointer data) {
  app_state *app = data;
  (void)condition;
  ssize_t n = read(fd, app->line + app->used, sizeof app->line - 1 - app->used);
  if (n <= 0) return G_SOURCE_REMOVE; /* end of input */
  app->used += (size_t)n;
  char *start = app->line, *end;
  while ((end = memchr(start, '\n', app->used - (size_t)(start - app->line))) != NULL) {
    printf("input %.*s\n", (int)(end - start), start);
    start = end + 1;
  }
  fflush(stdout);
  app->used -= (size_t)(start - app->line);
  memmove(app->line, start, app->used);
  if (app->used == sizeof app->line - 1) app->used = 0; /* a line too long for us: dropped */
  return G_SOURCE_CONTINUE;
}

int main(void) {
  uint32_t hwnd = 0;
  int queue = -1;
  int error = ketra_window_create("GlibLoopExample", "GLib loop", on_message, NULL, 0, &hwnd);
  if (error == 0) error = ketra_queue_fd(&queue);
  if (error != 0) {
    fprintf(stderr, "cannot receive: %s\n", ketra_strerror(error));
    return 1;
  }
  printf("handle %u\n", hwnd);
  fflush(stdout);

  app_state app = {g_main_loop_new(NULL, FALSE), 0, {0}, 0};
  g_unix_fd_add(queue, G_IO_IN, on_queue, &app);
  g_unix_fd_add(STDIN_FILENO, G_IO_IN | G_IO_HUP, on_input, &app);
  g_main_loop_run(app.loop);
  g_main_loop_unref(app.loop);
  ketra_window_destroy(hwnd);
  printf("quit %d\n", app.exit_code);
  return 0;
}
