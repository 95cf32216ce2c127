// How the server process ends. Workers may still be running (closing the window stops none of
// them), and destroying a running thread would abort, so the process leaves without running
// destructors: first its windows are withdrawn from the session, so no other process finds a
// handle of ours, then the output is flushed.
#pragma once

[[noreturn]] void EndProgram(int exitCode);
