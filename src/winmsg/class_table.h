/* The process's window classes: a name (compared with ASCII letters folded to one case), an atom
 * and a procedure each. Every function here runs under ketra_winmsg_lock. */
#ifndef KETRA_WINMSG_CLASS_TABLE_H
#define KETRA_WINMSG_CLASS_TABLE_H

#include <ketra/ketra.h>
#include <ketra/winmsg/types.h>

typedef struct window_class {
  struct window_class *next;
  char name[KETRA_WINDOW_NAME_MAX + 1];
  ATOM atom;
  WNDPROC proc;
  HINSTANCE instance;
  int wide; /* registered by RegisterClass(Ex)W: its windows get CREATESTRUCTW */
  unsigned long windows; /* live windows of the class: it cannot go while there are some */
} window_class;

/* The class a name or MAKEINTATOM names, or NULL. */
window_class *ketra_winmsg_find_class_locked(LPCSTR name_or_atom);

/* Adds a class; its atom is chosen here. 0, or the platform's error number. */
unsigned ketra_winmsg_add_class_locked(const char *name, WNDPROC proc, HINSTANCE instance, int wide, ATOM *atom);

/* Removes and frees a class with no windows. */
void ketra_winmsg_remove_class_locked(window_class *c);

/* Whether a class-name argument is an atom (MAKEINTATOM) rather than a string. */
int ketra_winmsg_is_atom(LPCSTR name_or_atom);

#endif
