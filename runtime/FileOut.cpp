#include "runtime/FileOut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The process's umask, read without changing it for longer than the two calls.
mode_t Umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

int Fail(int err, const std::string& path, const char* what, std::string* error) {
  *error = "cannot write " + path + ": " + what + (what[0] ? "" : strerror(err));
  return err;
}

}  // namespace

int FileOut_Write(const std::string& path, const std::string& text, int mode, std::string* error) {
  struct stat old;
  const bool exists = lstat(path.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode))
    return Fail(ELOOP, path, "it is a symbolic link (write to the file it names, or remove the link)", error);
  if (exists && !S_ISREG(old.st_mode)) return Fail(EINVAL, path, "it is no regular file", error);
  if (!exists && errno != ENOENT) return Fail(errno, path, "", error);
  const mode_t bits = mode >= 0 ? (mode_t)mode : exists ? (old.st_mode & 07777) : (0666 & ~Umask());

  // The temporary file beside the target, so that the rename stays within one file system.
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  std::vector<char> tmp(pattern.begin(), pattern.end());
  tmp.push_back('\0');
  int fd = mkstemp(tmp.data());  // O_EXCL: never an existing file or link
  if (fd < 0) return Fail(errno, path, "", error);
  int err = 0;
  for (size_t done = 0; !err && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    else done += (size_t)n;
  }
  if (!err && fchmod(fd, bits) != 0) err = errno;
  if (!err && fsync(fd) != 0) err = errno;  // the rename must not land before the content
  if (close(fd) != 0 && !err) err = errno;
  // rename replaces the name itself: a link put there since the check is replaced, never followed.
  if (!err && rename(tmp.data(), path.c_str()) != 0) err = errno;
  if (err) {
    unlink(tmp.data());
    return Fail(err, path, "", error);
  }
  return 0;
}
