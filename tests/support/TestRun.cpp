/*
 * Runs the project's programs as child processes and reads what they leave. TestRun_Deploy makes a
 * folder tree under a temporary folder, runs the admin tool's ini command there and writes its
 * output as files/korvane.ini. TestRun_Exec forks, sends the child's stdout and stderr into two
 * pipes, moves to the given folder, adds the environment entries and runs argv[0] by path. The
 * parent reads both pipes until they close, then reaps the child. TestRun_Start runs without
 * capturing; TestRun_Wait reaps it.
 */
#include "tests/support/TestRun.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestDb.h"

#ifndef QUINDREL_ADMIN
// execv does not search PATH, so this default name resolves against the child's working directory.
#define QUINDREL_ADMIN "quindrel-admin"
#endif

static void MakeDirs(const std::string& path) {
  // Creates each prefix ending at '/' or at the end: "/t/x/run" makes "/t", "/t/x", "/t/x/run".
  // Errors are ignored, so existing folders are fine; starting at 1 skips the empty prefix before
  // the leading '/'.
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

TestDeploy TestRun_Deploy(const std::string& login, const std::string& password, const std::string& service) {
  TestDeploy d;
  d.root = TestDb_TempDir();
  // Four levels below root, which "../../../../plant.db" below relies on.
  d.workdir = d.root + "/run/a/b/c";
  MakeDirs(d.root + "/files");
  MakeDirs(d.workdir);
  // A configuration value holds 40 characters: an SQLite file elsewhere is named through a link beside
  // the deployment, relative to the working directory, however long the temporary folder's path is.
  std::string configured = service;
  if (!service.empty() && service[0] == '/') {
    EXPECT_EQ(symlink(service.c_str(), (d.root + "/plant.db").c_str()), 0) << service;
    configured = "../../../../plant.db";
  }
  TestResult r = TestRun_Exec({QUINDREL_ADMIN, "ini", login, password, configured}, d.root);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // r.out holds stdout and stderr together; binary mode writes the bytes unchanged.
  std::ofstream(d.root + "/files/korvane.ini", std::ios::binary) << r.out;
  return d;
}

TestResult TestRun_Exec(const std::vector<std::string>& argv, const std::string& dir,
                        const std::vector<std::string>& env) {
  int outFds[2], errFds[2];
  // A failure gives exitCode -1 with the reason in out.
  if (pipe(outFds) != 0) return {-1, "pipe failed", ""};
  if (pipe(errFds) != 0) {
    close(outFds[0]);
    close(outFds[1]);
    return {-1, "pipe failed", ""};
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The child moves the write ends onto descriptors 1 and 2 and closes all four originals, so
    // the pipes reach end-of-file only when the program's own copies close.
    dup2(outFds[1], 1);
    dup2(errFds[1], 2);
    close(outFds[0]);
    close(outFds[1]);
    close(errFds[0]);
    close(errFds[1]);
    // A failed chdir or execv exits with 127, which the parent reports as the exit code.
    if (chdir(dir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, so each entry is a copy that outlives the loop.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes its write ends; otherwise reads would never see end-of-file.
  close(outFds[1]);
  close(errFds[1]);
  TestResult r{-1, "", ""};
  // Both pipes read as their output comes, so that neither fills while the program waits on the other.
  pollfd fds[2] = {{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    // A timeout of -1 waits indefinitely; EINTR retries, and any other error stops reading.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& p : fds) {
      // POLLHUP and POLLERR are read too, so a closed pipe yields its end-of-file; a descriptor
      // set to -1 is skipped.
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n > 0) {
        r.out.append(buf, (size_t)n);
        // Stderr bytes go into out as well as err.
        if (p.fd == errFds[0]) r.err.append(buf, (size_t)n);
      } else if (n == 0 || errno != EINTR) {
        close(p.fd);
        p.fd = -1;
        open--;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

int TestRun_Start(const std::vector<std::string>& argv, const std::string& dir,
                  const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    // Output goes to /dev/null, so no pipe fills while nobody reads; stdin is inherited.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // Returns without waiting; the caller reaps through TestRun_Wait. A failed fork returns -1.
  return pid;
}

int TestRun_Wait(int pid) {
  int status = 0;
  // -1 when waitpid fails, for instance when pid is not a child of this process.
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestRun_ReadFile(const std::string& path) {
  // A missing file gives an empty stream, so the result is "".
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::vector<std::string>> TestRun_LogRecords(const std::string& path) {
  std::string all = TestRun_ReadFile(path);
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  // Each 0xFE byte starts a record that runs to the next 0xFE or the end; bytes before the first
  // are ignored.
  while ((pos = all.find('\xFE', pos)) != std::string::npos) {
    size_t next = all.find('\xFE', pos + 1);
    std::string rec = all.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    std::vector<std::string> lines;
    size_t at = 0, crlf;
    // Only text ending in CR LF becomes a line; any remainder after the last CR LF is dropped.
    while ((crlf = rec.find("\r\n", at)) != std::string::npos) {
      lines.push_back(rec.substr(at, crlf - at));
      at = crlf + 2;
    }
    // The line holding 0xFE is empty after the split, since the marker is cut off, and is removed.
    if (!lines.empty() && lines[0].empty()) lines.erase(lines.begin());
    records.push_back(lines);
    pos = next == std::string::npos ? all.size() : next;
  }
  return records;
}
