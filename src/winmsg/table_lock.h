/* The one lock of libketra_winmsg: it guards the class table and the window table together, so
 * that a class's count of windows and the windows themselves always agree. Held only for table
 * work, never while a window's procedure runs. */
#ifndef KETRA_WINMSG_TABLE_LOCK_H
#define KETRA_WINMSG_TABLE_LOCK_H

void ketra_winmsg_lock(void);
void ketra_winmsg_unlock(void);

#endif
