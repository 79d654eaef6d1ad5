// The temporary files of an interrupted run: while a run writes its outputs, SIGINT, SIGTERM
// and SIGHUP remove the temporary files it holds and then end it by its signal, as it would
// have ended.
#pragma once

namespace frame {

// Holds the path (which must stay valid until released) for the interrupt handler, installing
// the handler at the first call; returns the slot to release, or -1 when every slot is taken
// (that file is then left to the next run's sweep).
int holdTemporary(const char* path);

// Releases a slot of holdTemporary (nothing for -1).
void releaseTemporary(int slot);

}  // namespace frame
