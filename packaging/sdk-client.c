/* A client built against the installed libketra-dev, as a user builds one:
 *   cc sdk-client.c $(pkg-config --cflags --libs ketra)
 * Usage: sdk-client HANDLE SENDS POSTS: sends SENDS messages 0x0800 with WParam 1 (channel 1)
 * and posts POSTS with WParam 2 (channel 2) to the window; exits 1 with the error in words. */
#include <ketra/ketra.h>

#include <stdio.h>
#include <stdlib.h>

static int fail(const char *what, int error) {
  fprintf(stderr, "sdk-client: %s: %s (error %d)\n", what, ketra_strerror(error), error);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: sdk-client HANDLE SENDS POSTS\n");
    return 2;
  }
  uint32_t hwnd = (uint32_t)strtoul(argv[1], NULL, 10);
  long sends = strtol(argv[2], NULL, 10), posts = strtol(argv[3], NULL, 10);
  for (long i = 0; i < sends; ++i) {
    int64_t result = -1;
    int error = ketra_send_message_timeout(hwnd, 0x0800, 1, 0, 30000, &result);
    if (error != KETRA_OK) return fail("send", error);
    if (result != 0) {
      fprintf(stderr, "sdk-client: the window answered %lld, not 0\n", (long long)result);
      return 1;
    }
  }
  for (long i = 0; i < posts; ++i) {
    int error = ketra_post_message(hwnd, 0x0800, 2, 0);
    if (error != KETRA_OK) return fail("post", error);
  }
  printf("sdk-client: sent %ld, posted %ld\n", sends, posts);
  return 0;
}
