/* A C client: sends message 0x0800 to a window COUNT times on a channel (WParam 1 or 2) and
 * prints the last result. Build: cc send_count.c $(pkg-config --cflags --libs ketra)
 * Run:   ./a.out HANDLE CHANNEL COUNT */
#include <ketra/ketra.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s HANDLE CHANNEL COUNT\n", argv[0]);
    return 2;
  }
  const uint32_t hwnd = (uint32_t)strtoul(argv[1], NULL, 10);
  const uint32_t channel = (uint32_t)strtoul(argv[2], NULL, 10);
  const long count = strtol(argv[3], NULL, 10);
  int64_t result = 0;
  for (long i = 0; i < count; ++i) {
    /* Wait at most five seconds for the window's answer. */
    const int error = ketra_send_message_timeout(hwnd, 0x0800, channel, 0, 5000, &result);
    if (error != 0) {
      fprintf(stderr, "send %ld to window %u failed: %s\n", i + 1, hwnd, ketra_strerror(error));
      return 1;
    }
  }
  printf("sent %ld, last result %lld\n", count, (long long)result);
  return 0;
}
