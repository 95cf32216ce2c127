/* The few thread calls of kernel32 that worker_posts.c uses, over POSIX threads: the part of a
 * port that the window-message header does not cover. */
#ifndef PORTED_KERNEL32_THREADS_H
#define PORTED_KERNEL32_THREADS_H

#include <pthread.h>
#include <stdlib.h>

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID);

struct ported_thread {
  pthread_t thread;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

static void *PortedThreadMain(void *thread) {
  struct ported_thread *t = (struct ported_thread *)thread;
  t->start(t->parameter);
  return NULL;
}

/* Security attributes, stack size and flags are not used; the id is not reported. */
static HANDLE CreateThread(LPVOID security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD id) {
  struct ported_thread *t = (struct ported_thread *)malloc(sizeof *t);
  (void)security, (void)stack, (void)flags, (void)id;
  if (t == NULL) return NULL;
  t->start = start;
  t->parameter = parameter;
  if (pthread_create(&t->thread, NULL, PortedThreadMain, t) != 0) {
    free(t);
    return NULL;
  }
  return t;
}

/* Joins the thread: INFINITE is the only wait this port needs. */
static DWORD WaitForSingleObject(HANDLE thread, DWORD milliseconds) {
  (void)milliseconds;
  pthread_join(((struct ported_thread *)thread)->thread, NULL);
  return 0;
}

static BOOL CloseHandle(HANDLE thread) {
  free(thread);
  return TRUE;
}

#endif
