/*
 * Finds window records by handle through 256 buckets, each a linked list with the newest record
 * first. Freeing a record also lowers its class's window count, and dropping all windows goes
 * through that same path.
 */
#include "window_table.h"

#include <stdlib.h>

/* Chained by handle: adding a window allocates nothing beyond its record. */
enum { kBuckets = 256 };
static window_record *buckets[kBuckets]; /* guarded by ketra_winmsg_lock */

/* Handles 5 and 261 both land in bucket 5. */
static window_record **bucket_of(uint32_t hwnd) { return &buckets[hwnd % kBuckets]; }

void ketra_winmsg_add_window_locked(window_record *w, uint32_t hwnd) {
  window_record **bucket = bucket_of(hwnd);
  w->hwnd = hwnd;
  w->next = *bucket;
  *bucket = w;
}

window_record *ketra_winmsg_find_window_locked(uint32_t hwnd) {
  window_record *w;
  if (hwnd == 0) return NULL;
  for (w = *bucket_of(hwnd); w != NULL; w = w->next) {
    if (w->hwnd == hwnd) return w;
  }
  return NULL;
}

void ketra_winmsg_free_window_locked(window_record *w) {
  /* A record whose window could not be created is in no bucket, yet its class has already counted
     it. */
  if (w->hwnd != 0) {
    window_record **link = bucket_of(w->hwnd);
    while (*link != NULL && *link != w) link = &(*link)->next;
    if (*link != NULL) *link = w->next;
  }
  if (w->window_class != NULL) --w->window_class->windows;
  free(w);
}

void ketra_winmsg_drop_all_windows_locked(void) {
  int i;
  for (i = 0; i < kBuckets; ++i) {
    while (buckets[i] != NULL) ketra_winmsg_free_window_locked(buckets[i]);
  }
}
