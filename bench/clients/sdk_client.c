/* A benchmark client written as a user of libketra would write it, in C: round trips of
 * ketra_send_message to one window, reported as "rep COUNT START_NS END_NS P50_NS P99_NS MAX_NS"
 * lines (see client_lines.h), after untimed warm-up trips.
 *
 *   ketra-bench-sdk-client HWND COUNT WARMUP */
#include <ketra/ketra.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int64_t MonotonicNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int Ascending(const void *a, const void *b) {
  const int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
  return (x > y) - (x < y);
}

static void Trip(uint32_t hwnd) {
  int64_t result = 0;
  const int error = ketra_send_message(hwnd, 0x0800, 0, 0, &result);
  if (error != 0) {
    fprintf(stderr, "ketra-bench-sdk-client: %s\n", ketra_strerror(error));
    exit(1);
  }
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: ketra-bench-sdk-client HWND COUNT WARMUP\n");
    return 2;
  }
  const uint32_t hwnd = (uint32_t)strtoul(argv[1], NULL, 10);
  const size_t count = (size_t)strtoull(argv[2], NULL, 10);
  const size_t warmup = (size_t)strtoull(argv[3], NULL, 10);
  int64_t *latencies = malloc(count * sizeof *latencies);
  if (count == 0 || latencies == NULL) return 2;
  for (size_t i = 0; i < warmup; ++i) Trip(hwnd);
  const int64_t start = MonotonicNs();
  int64_t before = start;
  for (size_t i = 0; i < count; ++i) {
    Trip(hwnd);
    const int64_t after = MonotonicNs();
    latencies[i] = after - before;
    before = after;
  }
  qsort(latencies, count, sizeof *latencies, Ascending);
  printf("rep %zu %lld %lld %lld %lld %lld\n", count, (long long)start, (long long)before,
         (long long)latencies[count / 2], (long long)latencies[(count * 99) / 100],
         (long long)latencies[count - 1]);
  free(latencies);
  return 0;
}
