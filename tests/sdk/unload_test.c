/*
 * Loads and unloads libketra again and again, as a program with plug-ins does: each time a
 * thread makes a window, posts to it, takes and dispatches the message and destroys the window.
 * After each unload the process must have exactly the threads and descriptors it had before the
 * first load. Usage: ketra_sdk_unload_test PATH-TO-LIBKETRA
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <ketra/ketra.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kCycles = 20, kBoundSeconds = 30 };

typedef int (*window_create_fn)(const char *, const char *, ketra_window_proc, void *, uint32_t, uint32_t *);
typedef int (*window_destroy_fn)(uint32_t);
typedef int (*post_message_fn)(uint32_t, uint32_t, uint64_t, int64_t);
typedef int (*get_message_fn)(ketra_message *, uint32_t, uint32_t, uint32_t);
typedef int (*dispatch_message_fn)(const ketra_message *, int64_t *);

struct library {
  window_create_fn window_create;
  window_destroy_fn window_destroy;
  post_message_fn post_message;
  get_message_fn get_message;
  dispatch_message_fn dispatch_message;
};

static int64_t count_posts(void *user_data, uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  (void)hwnd, (void)wparam, (void)lparam;
  if (msg == KETRA_WM_USER) ++*(int *)user_data;
  return 0;
}

/* The thread's work on one load; its result is NULL on success, else what failed. */
static void *use_window(void *arg) {
  const struct library *lib = arg;
  int posts = 0;
  uint32_t hwnd = 0;
  if (lib->window_create(NULL, NULL, count_posts, &posts, 0, &hwnd) != KETRA_OK) return "ketra_window_create failed";
  if (lib->post_message(hwnd, KETRA_WM_USER, 1, 2) != KETRA_OK) return "ketra_post_message failed";
  ketra_message m = KETRA_MESSAGE_INIT;
  if (lib->get_message(&m, 0, 0, 0) != KETRA_OK || m.hwnd != hwnd) return "ketra_get_message failed";
  if (lib->dispatch_message(&m, NULL) != KETRA_OK || posts != 1) return "the post was not dispatched";
  if (lib->window_destroy(hwnd) != KETRA_OK) return "ketra_window_destroy failed";
  return NULL;
}

/* Entries of a folder of /proc/self (the open handle on the folder itself included). */
static int count_entries(const char *folder) {
  DIR *dir = opendir(folder);
  if (dir == NULL) return -1;
  int n = 0;
  for (const struct dirent *e; (e = readdir(dir)) != NULL;) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

/* A thread joined may still be listed for a moment after pthread_join: wait, bounded, until the
 * counts are back. */
static int back_to(int threads, int descriptors, int *threadsNow, int *descriptorsNow) {
  const time_t bound = time(NULL) + kBoundSeconds;
  for (;;) {
    *threadsNow = count_entries("/proc/self/task");
    *descriptorsNow = count_entries("/proc/self/fd");
    if (*threadsNow == threads && *descriptorsNow == descriptors) return 1;
    if (time(NULL) > bound) return 0;
    sched_yield();
  }
}

static void *symbol(void *handle, const char *name) {
  void *s = dlsym(handle, name);
  if (s == NULL) fprintf(stderr, "%s missing: %s\n", name, dlerror());
  return s;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PATH-TO-LIBKETRA\n", argv[0]);
    return 2;
  }
  char folder[] = "/tmp/ketra-unload-test-XXXXXX";
  if (mkdtemp(folder) == NULL || setenv("KETRA_RUNTIME_DIR", folder, 1) != 0) {
    perror("cannot make a private runtime folder");
    return 2;
  }
  const int threads = count_entries("/proc/self/task");
  const int descriptors = count_entries("/proc/self/fd");
  int failed = 0;
  for (int cycle = 1; cycle <= kCycles && !failed; ++cycle) {
    void *handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
      fprintf(stderr, "dlopen: %s\n", dlerror());
      return 1;
    }
    struct library lib = {
        (window_create_fn)symbol(handle, "ketra_window_create"),
        (window_destroy_fn)symbol(handle, "ketra_window_destroy"),
        (post_message_fn)symbol(handle, "ketra_post_message"),
        (get_message_fn)symbol(handle, "ketra_get_message"),
        (dispatch_message_fn)symbol(handle, "ketra_dispatch_message"),
    };
    if (!lib.window_create || !lib.window_destroy || !lib.post_message || !lib.get_message || !lib.dispatch_message) {
      return 1;
    }
    pthread_t worker;
    void *problem = NULL;
    if (pthread_create(&worker, NULL, use_window, &lib) != 0 || pthread_join(worker, &problem) != 0) {
      fprintf(stderr, "cycle %d: cannot run the thread\n", cycle);
      return 1;
    }
    if (problem != NULL) {
      fprintf(stderr, "cycle %d: %s\n", cycle, (const char *)problem);
      failed = 1;
    }
    dlclose(handle);
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL) {
      fprintf(stderr, "cycle %d: the library stays loaded after dlclose\n", cycle);
      failed = 1;
    }
    int threadsNow = 0, descriptorsNow = 0;
    if (!back_to(threads, descriptors, &threadsNow, &descriptorsNow)) {
      fprintf(stderr, "cycle %d: %d threads and %d descriptors, %d and %d before the first load\n", cycle,
              threadsNow, descriptorsNow, threads, descriptors);
      failed = 1;
    }
  }
  char lock[sizeof folder + 8];
  snprintf(lock, sizeof lock, "%s/.lock", folder);
  unlink(lock);
  rmdir(folder);
  if (!failed) printf("%d loads and unloads: back to %d threads and %d descriptors each time\n", kCycles, threads,
                      descriptors);
  return failed;
}
