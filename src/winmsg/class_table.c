/*
 * Keeps the registered classes in one linked list, newest first, searched from the front by atom
 * or by folded name. Adding uses the same search to refuse a duplicate, then takes the lowest free
 * atom; removing unlinks and frees the record, so its atom can be given out again. A pointer
 * returned by the search stays valid only until the class is removed, so callers keep the lock
 * while they use it.
 */
#include "class_table.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <ketra/winmsg.h>

/* Class atoms take the platform's range for them. */
enum { kFirstAtom = 0xC000, kLastAtom = 0xFFFF };

static window_class *classes; /* guarded by ketra_winmsg_lock */

static char folded(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

static int same_name(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (folded(*a) != folded(*b)) return 0;
  }
  /* Equal only if both strings ended together: "Edit" and "EditBox" stop at '\0' against 'B' and
     differ. */
  return *a == *b;
}

/* NULL passes this test too. */
int ketra_winmsg_is_atom(LPCSTR name_or_atom) { return (uintptr_t)name_or_atom <= 0xFFFFu; }

window_class *ketra_winmsg_find_class_locked(LPCSTR name_or_atom) {
  window_class *c;
  if (name_or_atom == NULL) return NULL;
  for (c = classes; c != NULL; c = c->next) {
    if (ketra_winmsg_is_atom(name_or_atom) ? c->atom == (ATOM)(uintptr_t)name_or_atom
                                           : same_name(c->name, name_or_atom)) {
      return c;
    }
  }
  return NULL;
}

static int atom_taken(unsigned atom) {
  const window_class *c;
  for (c = classes; c != NULL; c = c->next) {
    if (c->atom == atom) return 1;
  }
  return 0;
}

unsigned ketra_winmsg_add_class_locked(const char *name, WNDPROC proc, HINSTANCE instance, int wide, ATOM *atom) {
  unsigned candidate = kFirstAtom;
  window_class *c;
  if (ketra_winmsg_find_class_locked(name) != NULL) return ERROR_CLASS_ALREADY_EXISTS;
  while (candidate <= kLastAtom && atom_taken(candidate)) ++candidate;
  /* With all 16384 atoms taken, candidate has reached 0x10000, which an unsigned holds. */
  if (candidate > kLastAtom) return ERROR_NOT_ENOUGH_MEMORY;
  c = calloc(1, sizeof *c);
  if (c == NULL) return ERROR_NOT_ENOUGH_MEMORY;
  strcpy(c->name, name); /* its length was checked against KETRA_WINDOW_NAME_MAX */
  c->atom = (ATOM)candidate;
  c->proc = proc;
  c->instance = instance;
  c->wide = wide;
  c->next = classes;
  classes = c;
  *atom = c->atom;
  return 0;
}

void ketra_winmsg_remove_class_locked(window_class *c) {
  window_class **link = &classes;
  while (*link != NULL && *link != c) link = &(*link)->next;
  /* A class that is not in the list is left alone, not freed. */
  if (*link == NULL) return;
  *link = c->next;
  free(c);
}
