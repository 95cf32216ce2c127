// Headless mode: the server window stays hidden (on Qt's offscreen platform), a worker is
// created at once as Create Msg Thread does, and standard output gets one line per event,
// flushed at once, for scripts and CI jobs:
//   handle N      the worker's window, once it exists
//   channel1 N    MsgCount1 after each change
//   channel2 N    MsgCount2 after each change
//   closed        once, when the worker has ended and its window is gone (WM_CLOSE, WM_QUIT);
//                 the process goes on until SIGINT or SIGTERM
// Errors go to standard error instead of message boxes. The lines are written by a thread of
// their own (see HeadlessOutput): a reader that is slow or gone never stops the serving.
#pragma once

// Main thread, after SForm1 exists. Returns false (having said why on standard error) if no
// worker with a window could be started.
bool StartHeadless();

// Main thread, when the main loop has ended: gives the last lines a short, bounded while to go out.
void FinishHeadless();
