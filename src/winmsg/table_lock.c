#include "table_lock.h"

#include <pthread.h>

#include "window_table.h"

static pthread_mutex_t table_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;

/* fork() copies the tables with the lock in whatever state another thread left it: the lock is
 * held across the fork so that the child gets consistent tables, and the child then drops its
 * parent's windows (the runtime gives the child none of them); the classes stay registered. */
static void before_fork(void) { pthread_mutex_lock(&table_mutex); }
static void after_fork_in_parent(void) { pthread_mutex_unlock(&table_mutex); }
static void after_fork_in_child(void) {
  ketra_winmsg_drop_all_windows_locked();
  pthread_mutex_unlock(&table_mutex);
}

static void install_fork_handlers(void) {
  /* Without the handlers (out of memory) a fork is left as any plain copy: nothing else to do. */
  (void)pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
}

void ketra_winmsg_lock(void) {
  (void)pthread_once(&fork_handlers_once, install_fork_handlers);
  pthread_mutex_lock(&table_mutex);
}

void ketra_winmsg_unlock(void) { pthread_mutex_unlock(&table_mutex); }
