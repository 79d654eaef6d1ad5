// One run at a time writes in a directory: while a run has an output open there it holds an
// advisory lock (flock) on the directory itself.  The kernel drops the lock when the process
// ends, however it ends, and the lock leaves no file behind.
#pragma once

#include <string>

namespace frame {

// Locks dir for the output `file` (unit `unit`): returns the key to release, or -1 when the
// file system takes no locks (the run goes on unguarded).  Throws RunError "directory in use
// by another run, unit U, file F; ..." when another process holds the directory.
long lockDirectory(const std::string& dir, int unit, const std::string& file);

// Releases a key of lockDirectory (nothing for -1); the last release of a directory drops its
// lock.
void unlockDirectory(long key) noexcept;

}  // namespace frame
