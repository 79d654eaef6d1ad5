#include "kept_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "directory_lock.hpp"
#include "interrupts.hpp"
#include "run_error.hpp"

namespace frame {

namespace {

constexpr std::size_t kChunk = 1 << 16;

long defaultWrite(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }
int defaultFsync(int fd) { return ::fsync(fd); }
int defaultRename(const char* from, const char* to) { return std::rename(from, to); }

std::string directoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string baseNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string temporaryPathFor(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = "." + p.filename().string() + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
  return (p.parent_path() / name).string();
}

// The second name a previous file keeps while a run's outputs are renamed into place.
std::string backupPathFor(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = "." + p.filename().string() + ".old-" + std::to_string(static_cast<long>(::getpid()));
  return (p.parent_path() / name).string();
}

// Where a report keeps the text of a run that failed: NAME.failed beside the file it would have
// replaced.
std::string failedPathFor(const std::string& path) { return path + ".failed"; }

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fileCalls().fsync(fd);  // best effort: some file systems cannot sync a directory
  ::close(fd);
}

// Removes the temporary files of `path` that runs killed earlier left in its directory.  Only
// called while this process holds the directory, so no live run is writing them.
void removeStaleTemporaries(const std::string& path) {
  const std::string own = std::to_string(static_cast<long>(::getpid()));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directoryOf(path), ec)) {
    const std::string name = entry.path().filename().string();
    for (const char* kind : {".tmp-", ".old-"}) {
      const std::string prefix = "." + baseNameOf(path) + kind;
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string pid = name.substr(prefix.size());
      if (pid == own || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace

FileCalls& fileCalls() {
  static FileCalls calls{defaultWrite, defaultFsync, defaultRename};
  return calls;
}


KeptOutput::KeptOutput(int unit, std::string fileName, OnFailure onFailure)
    : unit_(unit), fileName_(std::move(fileName)), onFailure_(onFailure), finalPath_(fileName_) {
  // A link is followed to the file it names; a device or a pipe is written directly.
  struct stat named {};
  const bool exists = ::lstat(fileName_.c_str(), &named) == 0;
  if (exists && S_ISLNK(named.st_mode)) {
    std::error_code ec;
    const auto target = std::filesystem::weakly_canonical(fileName_, ec);
    if (!ec) finalPath_ = target.string();
  }
  struct stat old {};
  const bool oldExists = ::stat(finalPath_.c_str(), &old) == 0;
  const bool direct = oldExists && !S_ISREG(old.st_mode);
  hadPrevious_ = oldExists;
  // A file its owner made read-only stays protected, as when it was written in place.
  if (oldExists && !direct && ::access(finalPath_.c_str(), W_OK) != 0) openFailure(unit_, fileName_, errno);

  lockKey_ = lockDirectory(directoryOf(fileName_), unit_, fileName_);
  int error = 0;
  if (direct) {
    fd_ = ::open(finalPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    error = errno;
  } else {
    tempPath_ = temporaryPathFor(finalPath_);
    if (lockKey_ >= 0 && finalPath_ == fileName_) removeStaleTemporaries(finalPath_);
    tempSlot_ = holdTemporary(tempPath_.c_str());
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    error = errno;
    if (fd_ >= 0 && oldExists) (void)::fchmod(fd_, old.st_mode & 07777);  // the replaced file's mode
  }
  if (fd_ < 0) {
    releaseTemporary(tempSlot_);
    unlockDirectory(lockKey_);
    openFailure(unit_, fileName_, error);
  }
  pending_.reserve(kChunk + 32768);
}

KeptOutput::~KeptOutput() { abandon(); }

void KeptOutput::abandon() noexcept {
  if (closed_) return;
  closed_ = true;
  bool keep = onFailure_ == OnFailure::keepWritten && written_;
  if (fd_ >= 0) {
    if (keep) {  // what was written up to the failure, as far as the disk takes it
      std::size_t done = 0;
      while (done < pending_.size()) {
        const long n = fileCalls().write(fd_, pending_.data() + done, pending_.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      (void)fileCalls().fsync(fd_);
    }
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    releaseTemporary(tempSlot_);
    // A report keeps what reached the disk as NAME.failed; NAME stays the last good run's.  One
    // of which no byte reached the disk leaves nothing.
    struct stat kept {};
    keep = keep && ::stat(tempPath_.c_str(), &kept) == 0 && kept.st_size > 0;
    if (!keep || fileCalls().rename(tempPath_.c_str(), failedPathFor(finalPath_).c_str()) != 0)
      ::unlink(tempPath_.c_str());
    syncDirectory(directoryOf(finalPath_));
  }
  unlockDirectory(lockKey_);
  lockKey_ = -1;
}

void KeptOutput::fail() const { throw RunError(diagnostic("error during write", unit_, fileName_)); }

void KeptOutput::flushBuffer() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const long n = fileCalls().write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      pending_.clear();  // what the disk did not take is lost with the run
      fail();
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

void KeptOutput::write(std::string_view bytes) {
  if (fd_ < 0) fail();
  written_ = true;
  pending_.append(bytes);
  if (pending_.size() >= kChunk) flushBuffer();
}

void KeptOutput::finish() {
  if (fd_ < 0) return;
  flushBuffer();
  // A device (a terminal, /dev/null) cannot be synced; a file that cannot is a failed write.
  if (!tempPath_.empty() && fileCalls().fsync(fd_) != 0) fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail();
}

void KeptOutput::commit() {
  if (closed_) return;
  if (!tempPath_.empty() && fileCalls().rename(tempPath_.c_str(), finalPath_.c_str()) != 0) fail();
  releaseTemporary(tempSlot_);
  closed_ = true;
  unlockDirectory(lockKey_);
  lockKey_ = -1;
}

void closeKeptOutputs(const std::vector<KeptOutput*>& files) {
  std::vector<KeptOutput*> open;
  for (KeptOutput* f : files)
    if (!f->closed_) open.push_back(f);
  for (KeptOutput* f : open) f->finish();
  // Each previous file keeps a second name until all are renamed, so that a rename failing
  // half way puts back the ones already done: the run then leaves every file as it was.
  std::vector<std::string> backups(open.size());
  for (std::size_t k = 0; k < open.size(); ++k) {
    const KeptOutput& f = *open[k];
    if (f.tempPath_.empty() || !f.hadPrevious_) continue;
    const std::string backup = backupPathFor(f.finalPath_);
    (void)::unlink(backup.c_str());
    if (::link(f.finalPath_.c_str(), backup.c_str()) == 0) backups[k] = backup;
  }
  std::size_t done = 0;
  try {
    for (; done < open.size(); ++done) open[done]->commit();
  } catch (...) {
    for (std::size_t k = done; k-- > 0;) {
      const KeptOutput& f = *open[k];
      if (f.tempPath_.empty()) continue;
      // A report already renamed keeps its text as NAME.failed, as one not yet renamed does.
      const bool setAside = f.onFailure_ == OnFailure::keepWritten && f.written_ &&
                            std::rename(f.finalPath_.c_str(), failedPathFor(f.finalPath_).c_str()) == 0;
      if (!backups[k].empty()) (void)std::rename(backups[k].c_str(), f.finalPath_.c_str());
      else if (!f.hadPrevious_ && !setAside) (void)::unlink(f.finalPath_.c_str());
    }
    for (std::size_t k = done; k < open.size(); ++k)
      if (!backups[k].empty()) (void)::unlink(backups[k].c_str());
    throw;
  }
  std::vector<std::string> dirs;
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (!backups[k].empty()) (void)::unlink(backups[k].c_str());
    // The report of a failed run before this one is stale beside the good one.
    if (open[k]->onFailure_ == OnFailure::keepWritten && !open[k]->tempPath_.empty())
      (void)::unlink(failedPathFor(open[k]->finalPath_).c_str());
    const std::string dir = directoryOf(open[k]->finalPath_);
    if (!open[k]->tempPath_.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const std::string& dir : dirs) syncDirectory(dir);
}

}  // namespace frame
