#include "runtime/transport/registered_messages.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/fork_steps.h"
#include "runtime/base/no_destructor.h"
#include "runtime/transport/handle_space.h"
#include "sys/deadline.h"
#include "sys/system.h"

namespace ketra::rt::registered {

namespace {

// The largest table there can be: the header and kCapacity names of kNameMax bytes. A bigger
// file is refused before a byte of it is read.
constexpr std::uint64_t kMostBytes = kMagic.size() + kCapacity * (1 + kNameMax);

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// What a process has read of the table so far. The file only grows, so what was read stays true
// and a name found here needs no look at the file; a file replaced (another inode) is read anew.
struct Table {
  bool read = false;  // dev and ino name the file `names` came from
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t bytes = 0;                            // of the file, read and checked
  std::vector<std::string> names;                     // names[n] has the number kFirst + n
  std::unordered_map<std::string, UINT> byFolded;     // folded name -> number

  // Takes `name` as the next number, which it returns.
  UINT Add(std::string name) {
    const auto number = static_cast<UINT>(kFirst + names.size());
    byFolded.emplace(Folded(name), number);
    names.push_back(std::move(name));
    return number;
  }
};

// The process's one table, behind the mutex that also orders its threads' use of the file.
struct Shared {
  std::mutex mu;
  Table table;  // guarded by mu
};

void AddRegisteredMessagesForkStep();

Shared& TheShared() {
  static NoDestructor<Shared> shared;
  AddRegisteredMessagesForkStep();
  return *shared;
}

// The mutex is held across a fork so that the child's copy of the table is whole; what it holds
// stays true in the child (the same file), so the child keeps it. No descriptor of the table is
// open while the mutex is free.
void AddRegisteredMessagesForkStep() {
  static const bool added = (AddForkStep(ForkStep::kRegisteredMessages,
                                         {.prepare = [] { TheShared().mu.lock(); },
                                          .parent = [] { TheShared().mu.unlock(); },
                                          .child = [] { TheShared().mu.unlock(); }}),
                             true);
  (void)added;
}

bool Fail(Failure* failure, DWORD error, std::string problem) {
  failure->error = error;
  failure->problem = std::move(problem);
  return false;
}

bool Refuse(Failure* failure, const std::string& path, const std::string& why) {
  return Fail(failure, ERROR_RUNTIME_UNAVAILABLE,
              "the table of registered messages " + path + " is refused: " + why +
                  " (remove it when no program of yours runs)");
}

bool SystemFailed(Failure* failure, const std::string& doing, const std::string& path, sys::Error error) {
  return Fail(failure, ErrorFromSystem(error), "cannot " + doing + " " + path + ": " + error.Text());
}

// The table's file, open and locked for this call; closing it drops the lock.
class LockedFile {
 public:
  // create: make the file if it is missing (a registration); else a missing file is no table.
  LockedFile(const std::string& path, bool create, Failure* failure) {
    auto fd = sys::Open(path, O_RDWR | O_APPEND | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (!fd) {
      if (fd.error().code() == ENOENT && !create) {
        missing_ = true;
      } else if (fd.error().code() == ELOOP) {
        Refuse(failure, path, "it is a symbolic link");
      } else {
        SystemFailed(failure, "open", path, fd.error());
      }
      return;
    }
    sys::KeepFromForkChildren(fd->get());  // a child must not hold the lock on after us
    if (auto locked = sys::LockExclusive(fd->get(), sys::Deadline::AfterMs(kLockWaitMs)); !locked) {
      if (locked.error().code() == EWOULDBLOCK) {
        Fail(failure, ERROR_BUSY,
             "another process of this user kept the lock of " + path + " for " + std::to_string(kLockWaitMs) +
                 " ms; try again");
      } else {
        SystemFailed(failure, "lock", path, locked.error());
      }
      return;
    }
    fd_ = std::move(*fd);
  }
  bool ok() const { return static_cast<bool>(fd_); }
  bool missing() const { return missing_; }
  int get() const { return fd_.get(); }

 private:
  sys::UniqueFd fd_;
  bool missing_ = false;
};

// Fills `into` from `offset` on; a file shorter than its status said is refused.
bool ReadExactly(int fd, std::uint64_t offset, std::vector<std::uint8_t>* into, const std::string& path,
                 Failure* failure) {
  std::size_t done = 0;
  while (done < into->size()) {
    auto n = sys::ReadAt(fd, std::span(*into).subspan(done), offset + done);
    if (!n) return SystemFailed(failure, "read", path, n.error());
    if (*n == 0) return Refuse(failure, path, "it was cut short while being read");
    done += *n;
  }
  return true;
}

// Brings `table` up to the locked file: reads what was appended since, checking every byte of it.
// On a refusal the table is left as it was.
bool Refresh(Table* table, int fd, const std::string& path, Failure* failure) {
  const auto status = sys::FileStatus(fd);
  if (!status) return SystemFailed(failure, "inspect", path, status.error());
  if (!S_ISREG(status->st_mode)) return Refuse(failure, path, "it is not a regular file");
  const auto size = static_cast<std::uint64_t>(status->st_size);
  if (size > kMostBytes) {
    return Refuse(failure, path, std::to_string(size) + " bytes is more than any table holds (" +
                                     std::to_string(kMostBytes) + ")");
  }
  if (!table->read || table->dev != status->st_dev || table->ino != status->st_ino) *table = Table{};
  if (size < table->bytes) return Refuse(failure, path, "it shrank, and a table only ever grows");

  std::vector<std::uint8_t> bytes(size - table->bytes);
  if (!ReadExactly(fd, table->bytes, &bytes, path, failure)) return false;
  std::size_t at = 0;
  if (table->bytes == 0 && size > 0) {
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kMagic.size()));
    if (head != kMagic) return Refuse(failure, path, "it does not start with its header");
    at = kMagic.size();
  }
  std::vector<std::string> added;
  std::unordered_set<std::string> addedFolded;
  while (at < bytes.size()) {
    const std::size_t length = bytes[at];
    const std::string where = "name " + std::to_string(table->names.size() + added.size() + 1);
    if (length == 0) return Refuse(failure, path, where + " is empty");
    if (at + 1 + length > bytes.size()) return Refuse(failure, path, where + " is cut short");
    std::string name(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
    if (name.find('\0') != std::string::npos) return Refuse(failure, path, where + " holds a NUL byte");
    if (table->names.size() + added.size() >= kCapacity) {
      return Refuse(failure, path, "it holds more than " + std::to_string(kCapacity) + " names");
    }
    std::string folded = Folded(name);
    if (table->byFolded.contains(folded) || !addedFolded.insert(folded).second) {
      return Refuse(failure, path, where + " is there twice");
    }
    added.push_back(std::move(name));
    at += 1 + length;
  }
  for (std::string& name : added) table->Add(std::move(name));
  table->read = true;
  table->dev = status->st_dev;
  table->ino = status->st_ino;
  table->bytes = size;
  return true;
}

// Appends `name` to the locked file (with the header if the file is new) and gives its number; a
// record written only in part is taken back, so the file never keeps a cut one.
bool Append(Table* table, int fd, std::string_view name, UINT* number, const std::string& path, Failure* failure) {
  std::string record = table->bytes == 0 ? std::string(kMagic) : std::string();
  record.push_back(static_cast<char>(name.size()));
  record.append(name);
  std::size_t done = 0;
  while (done < record.size()) {
    const auto n = sys::Write(fd, std::span(reinterpret_cast<const std::uint8_t*>(record.data()) + done,
                                            record.size() - done));
    if (!n) {
      (void)sys::Truncate(fd, table->bytes);  // the write's failure is what the caller hears of
      return SystemFailed(failure, "write", path, n.error());
    }
    done += *n;
  }
  *number = table->Add(std::string(name));
  table->bytes += record.size();
  return true;
}

bool TablePath(std::string* path, Failure* failure) {
  std::string problem;
  const std::string* folder = handles::Folder(&problem);
  if (folder == nullptr) return Fail(failure, ERROR_RUNTIME_UNAVAILABLE, problem);
  *path = *folder + "/" + std::string(kTableName);
  return true;
}

}  // namespace

bool Register(std::string_view name, UINT* number, Failure* failure) {
  if (name.empty() || name.size() > kNameMax || name.find('\0') != std::string_view::npos) {
    return Fail(failure, ERROR_INVALID_PARAMETER,
                "a message's name has 1 to " + std::to_string(kNameMax) + " bytes and no NUL");
  }
  std::string path;
  if (!TablePath(&path, failure)) return false;
  const std::string folded = Folded(name);
  Shared& shared = TheShared();
  std::lock_guard lock(shared.mu);
  if (auto found = shared.table.byFolded.find(folded); found != shared.table.byFolded.end()) {
    *number = found->second;
    return true;
  }
  LockedFile file(path, /*create=*/true, failure);
  if (!file.ok()) return false;
  if (!Refresh(&shared.table, file.get(), path, failure)) return false;
  if (auto found = shared.table.byFolded.find(folded); found != shared.table.byFolded.end()) {
    *number = found->second;
    return true;
  }
  if (shared.table.names.size() >= kCapacity) {
    return Fail(failure, ERROR_NOT_ENOUGH_QUOTA,
                "all " + std::to_string(kCapacity) + " registered message numbers are taken in " + path);
  }
  return Append(&shared.table, file.get(), name, number, path, failure);
}

bool NameOf(UINT number, std::string* name, Failure* failure) {
  const auto noName = [&] {
    return Fail(failure, ERROR_INVALID_PARAMETER, "no registered message has the number " + std::to_string(number));
  };
  if (number < kFirst || number > kLast) return noName();
  const std::size_t index = number - kFirst;
  std::string path;
  if (!TablePath(&path, failure)) return false;
  Shared& shared = TheShared();
  std::lock_guard lock(shared.mu);
  if (index < shared.table.names.size()) {
    *name = shared.table.names[index];
    return true;
  }
  LockedFile file(path, /*create=*/false, failure);
  if (file.missing()) return noName();
  if (!file.ok()) return false;
  if (!Refresh(&shared.table, file.get(), path, failure)) return false;
  if (index >= shared.table.names.size()) return noName();
  *name = shared.table.names[index];
  return true;
}

bool Check(Failure* failure) {
  std::string path;
  if (!TablePath(&path, failure)) return false;
  Shared& shared = TheShared();
  std::lock_guard lock(shared.mu);  // one thread of the process at the file at a time
  LockedFile file(path, /*create=*/false, failure);
  if (file.missing()) return true;
  if (!file.ok()) return false;
  Table whole;  // read from the start, whatever this process has read before
  return Refresh(&whole, file.get(), path, failure);
}

UINT RegisterWindowMessage(std::string_view name) {
  try {
    UINT number = 0;
    Failure failure;
    if (Register(name, &number, &failure)) return number;
    SetLastError(failure.error);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return 0;
}

}  // namespace ketra::rt::registered
