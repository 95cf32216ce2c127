/* A window received inside a plain poll() loop that also reads lines from standard input: the
 * thread's queue descriptor is one more descriptor to watch. Prints each message of its own
 * (KETRA_WM_USER and up, answered with wparam + 1) and each line it reads; quits on WM_CLOSE.
 * Build: cc poll_loop.c $(pkg-config --cflags --libs ketra)    Run: ./a.out */
#define _POSIX_C_SOURCE 200809L
#include <ketra/ketra.h>

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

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

/* Prints every whole line read so far; keeps a partial one. Returns 0 at end of input. */
static int read_lines(int fd, char *line, size_t size, size_t *used) {
  ssize_t n = read(fd, line + *used, size - 1 - *used);
  if (n <= 0) return 0;
  *used += (size_t)n;
  char *start = line, *end;
  while ((end = memchr(start, '\n', *used - (size_t)(start - line))) != NULL) {
    printf("input %.*s\n", (int)(end - start), start);
    start = end + 1;
  }
  fflush(stdout);
  *used -= (size_t)(start - line);
  memmove(line, start, *used);
  if (*used == size - 1) *used = 0; /* a line too long for us: dropped */
  return 1;
}

int main(void) {
  uint32_t hwnd = 0;
  int queue = -1;
  int error = ketra_window_create("PollLoopExample", "poll loop", on_message, NULL, 0, &hwnd);
  if (error == 0) error = ketra_queue_fd(&queue);
  if (error != 0) {
    fprintf(stderr, "cannot receive: %s\n", ketra_strerror(error));
    return 1;
  }
  printf("handle %u\n", hwnd);
  fflush(stdout);

  struct pollfd fds[2] = {{queue, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  char line[256];
  size_t used = 0;
  int quit = 0, code = 0;
  while (!quit && error == 0) {
    if (poll(fds, 2, -1) < 0) continue; /* a signal: look again */
    if (fds[0].revents & POLLIN) error = ketra_dispatch_pending(&quit, &code);
    if ((fds[1].revents & (POLLIN | POLLHUP)) && !read_lines(STDIN_FILENO, line, sizeof line, &used)) {
      fds[1].fd = -1; /* end of input: poll ignores it from now on */
    }
  }
  ketra_window_destroy(hwnd);
  printf("quit %d\n", code);
  return error == 0 ? 0 : 1;
}
