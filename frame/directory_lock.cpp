#include "directory_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "run_error.hpp"

namespace frame {

namespace {

// The directories this process holds, each locked once however many of its outputs are open.
// Flock locks belong to an open file description, so a second open of the same directory by
// this process would conflict with the first; the count shares one description instead.
class DirectoryLocks {
 public:
  // Locks dir for the output `file` (unit `unit`): returns the key to release, or -1 when the
  // file system takes no locks (the run goes on unguarded).  Throws when another process holds
  // the directory.
  long acquire(const std::string& dir, int unit, const std::string& file) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return -1;
    }
    const auto id = std::make_pair(static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino));
    for (auto& [key, held] : held_) {
      if (held.id == id) {
        ::close(fd);
        ++held.users;
        return key;
      }
    }
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK)
        throw RunError(diagnostic("directory in use by another run", unit, file) +
                       "; wait until that run ends, or run in another directory");
      return -1;
    }
    const long key = next_++;
    held_[key] = Held{id, fd, 1};
    return key;
  }

  void release(long key) noexcept {
    if (key < 0) return;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = held_.find(key);
    if (it == held_.end()) return;
    if (--it->second.users == 0) {
      ::close(it->second.fd);  // closing the last descriptor drops the lock
      held_.erase(it);
    }
  }

 private:
  struct Held {
    std::pair<unsigned long, unsigned long> id;  // device and inode of the directory
    int fd;
    int users;
  };
  std::mutex mutex_;
  std::map<long, Held> held_;
  long next_ = 0;
};

DirectoryLocks& directoryLocks() {
  static DirectoryLocks locks;
  return locks;
}

}  // namespace

long lockDirectory(const std::string& dir, int unit, const std::string& file) {
  return directoryLocks().acquire(dir, unit, file);
}

void unlockDirectory(long key) noexcept { directoryLocks().release(key); }

}  // namespace frame
