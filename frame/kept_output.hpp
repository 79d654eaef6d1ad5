// Kept outputs: the files a run writes replace those of the last good run only when the run
// ends well.
//
// What a run keeps when it fails.  A failed run loses nothing that an earlier run left (and
// creates no missing input: the record component's InputFile never does):
// - Every output is written to a temporary file beside its own, named ".NAME.tmp-PID" (for
//   example .accwork0.tmp-4711), which replaces NAME by a rename only when the run closes its
//   outputs at the end (closeKeptOutputs: all are flushed and synced to the disk first, then
//   renamed, then the directory is synced).  When the run fails, every previous file stays
//   exactly as it was.  A work file or table (OnFailure::keepPrevious: wave0.txt, accwork0,
//   radfil.txt) is removed unrenamed.  A report (OnFailure::keepWritten) keeps what the run
//   wrote before the failure, as far as the disk took it, as the record of what went wrong:
//   its temporary file is renamed to NAME.failed beside NAME (replacing an older NAME.failed),
//   and NAME stays the last good run's report, or absent if there was none.  A report of which
//   no byte reached the disk is removed as a work file is, and leaves an older NAME.failed as
//   it was.  A run that ends well removes the NAME.failed of each report it puts in place: a
//   NAME.failed beside NAME is of a run that failed after the one that wrote NAME.
// - An interrupted run (SIGINT, SIGTERM, SIGHUP) removes its temporary files and ends by its
//   signal, leaving every previous file, reports and NAME.failed too, as it was.
// - A run killed outright (SIGKILL, a power cut) leaves every previous file as it was and at
//   most its temporary files (.NAME.tmp-PID, and .NAME.old-PID when it died in the instant of
//   its renames), which the next run that writes the same files in that directory removes.
// - A name that stands for a device (/dev/null, /dev/full, a pipe) is written directly, as
//   there is nothing to keep, and leaves no NAME.failed; a symbolic link to a regular file is
//   followed, and the file it names is replaced (a report's NAME.failed then lies beside that
//   file).
// - While a run has an output open in a directory it holds an advisory lock (flock) on that
//   directory itself; a second run that would write there stops at once with "directory in use
//   by another run, unit U, file F".  The kernel drops the lock when the process ends, however
//   it ends, and the lock leaves no file behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace frame {

// What an output file leaves under its name when the run fails before closing it.
enum class OnFailure {
  keepPrevious,  // the previous file stays exactly as it was (wave0.txt, accwork0, radfil.txt)
  keepWritten,   // so does the previous file; what the run wrote is kept as NAME.failed (the reports)
};

// The file behind an output: the bytes go to the temporary file ".NAME.tmp-PID" beside NAME
// (see the head of this file), which replaces NAME only when the run closes its outputs
// (closeKeptOutputs).  The constructor takes the directory's lock and opens the temporary file.
// Writes are buffered; a failed write is reported as soon as it is seen, and at the latest
// when the file is closed.  Faults: "open failure", "permission to access file denied" (also
// for an existing NAME that may not be written), "directory in use by another run", "error
// during write" (a write, the sync or the rename failed).
class KeptOutput {
 public:
  KeptOutput(int unit, std::string fileName, OnFailure onFailure);
  ~KeptOutput();  // a file not closed fails as its OnFailure says; never throws
  KeptOutput(const KeptOutput&) = delete;
  KeptOutput& operator=(const KeptOutput&) = delete;

  // Appends bytes to the file (through the buffer).
  void write(std::string_view bytes);

  // Where the bytes go until the file is closed: the temporary file, or the name itself for a
  // device.
  const std::string& writingPath() const { return tempPath_.empty() ? finalPath_ : tempPath_; }

 private:
  friend void closeKeptOutputs(const std::vector<KeptOutput*>& files);

  void flushBuffer();
  void finish();  // flush and sync the temporary file and close it
  void commit();  // rename it into place
  void abandon() noexcept;  // the failure path of the destructor
  [[noreturn]] void fail() const;

  int unit_;
  std::string fileName_;
  OnFailure onFailure_;
  std::string finalPath_;  // the file that is replaced (NAME, or what a link to a file names)
  std::string tempPath_;   // empty when NAME is a device and is written directly
  int fd_ = -1;
  bool hadPrevious_ = false;  // finalPath_ held a file when this one was opened
  bool written_ = false;   // a byte was written
  bool closed_ = false;    // renamed into place (or abandoned)
  long lockKey_ = -1;      // the held directory, or -1
  int tempSlot_ = -1;      // where the interrupt handler finds tempPath_, or -1
  std::string pending_;  // bytes not yet handed to the system
};

// Ends outputs together: flushes and syncs every file first, then renames each into its place
// in the order given (work files first, the report last), removes the NAME.failed of each
// report, then syncs their directory.  A fault replaces no file: while the renames go on each
// previous file keeps a second name, ".NAME.old-PID", by which a rename failing half way puts
// back those already done (a report already renamed moves on to NAME.failed first).  The
// files not yet renamed when the fault is thrown then fail as their OnFailure says.  Files
// already closed are skipped.
void closeKeptOutputs(const std::vector<KeptOutput*>& files);

// The system calls through which output files write, sync and rename: tests replace one to
// see a full disk at that step.  The defaults are ::write, ::fsync and ::rename.
struct FileCalls {
  long (*write)(int fd, const void* data, unsigned long size);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};
FileCalls& fileCalls();

}  // namespace frame
