#pragma once
// What copies of the program leave behind when they end without cleaning up (killed with
// SIGKILL, crashed, machine reset): shared blocks, message sockets, the command line's run
// folders, fresh runtime folders. Each start removes those of this user's copies that are no
// longer running; what a running copy holds is never touched.
#include <string>

namespace platform {

struct LeftoverCount {
    int blocks = 0;   // shared blocks nobody holds (SharedMemory)
    int sockets = 0;  // sockets in the runtime folder nobody listens on
    int folders = 0;  // run folders and fresh runtime folders of processes that have ended
};

// Removes the leftovers found through the current RuntimeFolder() (sockets; the command line's
// run folders "cli-<pid>") and the fresh runtime folders under ${TMPDIR:-/tmp}, and the shared
// blocks nobody holds.
LeftoverCount RemoveLeftovers();

// The encoder's scratch folders under ${TMPDIR:-/tmp}, "venc-<use>-<pid>-XXXXXX" (the
// every-audio-track run's streams, the first pass's log), which an encoder that was killed
// cannot remove itself: those of process pid, or with pid 0 those of every process that no
// longer runs. Only this user's private folders are touched. The number removed.
int RemoveToolScratch(long pid);

// True while a process with this id exists (it may be another program that got the id
// again: a folder is then kept, never removed by mistake).
bool ProcessRunning(long pid);

// Makes the read end of a pipe that receives one byte (the signal number) for each SIGTERM,
// SIGINT or SIGHUP from now on, for an event loop that ends the program cleanly. -1 on
// failure. One pipe per process; later calls return the same descriptor.
int StopSignalPipe();

}  // namespace platform
