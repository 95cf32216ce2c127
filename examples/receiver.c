/* A C receiver: a window of its own that counts message 0x0800 per channel (WParam 1 or 2)
 * until it is asked to close (WM_CLOSE), then prints the counts.
 * Build: cc receiver.c $(pkg-config --cflags --libs ketra)    Run: ./a.out */
#include <ketra/ketra.h>

#include <stdio.h>

static int64_t count_messages(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  long *counts = user_data;
  (void)hwnd;
  (void)lparam;
  if (msg == 0x0800 && (wparam == 1 || wparam == 2)) return (int32_t)++counts[wparam];
  if (msg == KETRA_WM_CLOSE) ketra_post_quit_message(0);
  return 0;
}

int main(void) {
  long counts[3] = {0, 0, 0};
  uint32_t hwnd = 0;
  int error = ketra_window_create(NULL, NULL, count_messages, counts, 0, &hwnd);
  if (error != 0) {
    fprintf(stderr, "cannot create a window: %s\n", ketra_strerror(error));
    return 1;
  }
  printf("handle %u\n", hwnd);
  fflush(stdout);
  ketra_message m = KETRA_MESSAGE_INIT;
  while ((error = ketra_get_message(&m, 0, 0, 0)) == 0 && m.msg != KETRA_WM_QUIT) ketra_dispatch_message(&m, NULL);
  ketra_window_destroy(hwnd);
  printf("channel1 %ld\nchannel2 %ld\n", counts[1], counts[2]);
  return error == 0 ? 0 : 1;
}
