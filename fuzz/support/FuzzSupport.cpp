/*
 * Gives the fuzz targets a per-process scratch folder, file and text helpers, a hard failure, and
 * a demo plant that is built once. Fuzz_Dir makes the folder on first use and registers RemoveDir
 * at exit, which closes the database before deleting the tree. Fuzz_Plant makes a template
 * database with the demo tool, writes a configuration naming plant.db and exports it as
 * QUINDREL_INI, then copies the template to the working file. Fuzz_RunBatch runs the batch in
 * process from the plant's working directory.
 */
#include "fuzz/support/FuzzSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "db/DbDb.h"
#include "driver/Main.h"
#include "runtime/Ini.h"
#include "runtime/Msg.h"
#include "tools/demo/AdminDemo.h"

namespace {

// Empty until Fuzz_Dir first runs; RemoveDir skips removal while it stays empty.
std::string g_dir;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveDir() {
  // Closes the session first, so the database files are no longer held open when the tree is
  // removed.
  Db_Close();
  // FTW_DEPTH visits a folder's entries before the folder itself, so each directory is already
  // empty when remove() reaches it; FTW_PHYS does not follow symbolic links.
  if (!g_dir.empty()) nftw(g_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& Fuzz_Dir() {
  if (!g_dir.empty()) return g_dir;
  // scripts/fuzz.sh names the folder, so that it can remove what a target that crashed left behind.
  const char* named = getenv("QUINDREL_FUZZ_DIR");
  if (named && *named) {
    if (mkdir(named, 0700) != 0 && errno != EEXIST) Fuzz_Fail("scratch folder", named);
    g_dir = named;
    atexit(RemoveDir);
    return g_dir;
  }
  struct stat st;
  const char* tmp = getenv("TMPDIR");
  // Prefers /dev/shm when it exists and is writable, then a nonempty TMPDIR, then /tmp.
  std::string base = stat("/dev/shm", &st) == 0 && access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                     : tmp && *tmp                                              ? tmp
                                                                                : "/tmp";
  std::string templ = base + "/quindrel-fuzz-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) Fuzz_Fail("scratch folder", templ);
  g_dir = buf.data();
  atexit(RemoveDir);
  return g_dir;
}

bool Fuzz_WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::string Fuzz_ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Fuzz_Show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // Backslash is escaped too, so an escape cannot be confused with a literal backslash; "a\n"
    // shows as "a\x0a".
    if (c >= 32 && c < 127 && c != '\\') {
      out += (char)c;
    } else {
      char b[8];
      snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    }
  }
  return out;
}

void Fuzz_Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "\n*** broken: %s\n%s\n", what, detail.c_str());
  fflush(stderr);
  abort();
}

std::vector<std::string> Fuzz_LogRecords(const std::string& log) {
  std::vector<std::string> recs;
  // Bytes before the first 0xFE are skipped; "x\xFEab\xFEc" gives {"ab", "c"}.
  size_t at = log.find('\xFE');
  while (at != std::string::npos) {
    size_t next = log.find('\xFE', at + 1);
    recs.push_back(log.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  return recs;
}

const FuzzPlant& Fuzz_Plant(int persons, int days, const char* from, const char* to, bool computed) {
  // Static, so only the first call's arguments count; later calls return the same plant whatever
  // they pass.
  static FuzzPlant plant;
  if (!plant.workdir.empty()) return plant;
  const std::string& dir = Fuzz_Dir();
  plant.workdir = dir + "/work";
  plant.db = plant.workdir + "/plant.db";
  plant.templ = dir + "/template.db";
  plant.from = from;
  plant.to = to;
  // Also fails when the folder already exists.
  if (mkdir(plant.workdir.c_str(), 0700) != 0) Fuzz_Fail("plant folder", plant.workdir);
  std::string p = std::to_string(persons), d = std::to_string(days);
  std::string seed = "7";
  // Nine entries, the count passed to Admin_Demo; the first is the template's path.
  char* argv[] = {const_cast<char*>(plant.templ.c_str()), const_cast<char*>("--persons"), &p[0],
                  const_cast<char*>("--days"), &d[0], const_cast<char*>("--from"), const_cast<char*>(from),
                  const_cast<char*>("--seed"), &seed[0]};
  if (Admin_Demo(9, argv) != 0) Fuzz_Fail("demo plant", plant.templ);
  char ini[4096];
  int n = Ini_FormatConnectData("", "", "plant.db", ini, sizeof ini);
  std::string iniPath = dir + "/korvane.ini";
  if (n < 0 || !Fuzz_WriteFile(iniPath, std::string(ini, (size_t)n))) Fuzz_Fail("configuration", iniPath);
  setenv("QUINDREL_INI", iniPath.c_str(), 1);
  Fuzz_PlantReset(plant);
  if (computed) {
    if (Fuzz_RunBatch(plant, {"quindrel", from, to, "00000001", "99999999", "FUZZ"}) != 0)
      Fuzz_Fail("the first run over the plant", plant.db);
    Db_Close();  // the last connection: SQLite moves the journal into the file
    // Replaces the template with the computed database, so every later Fuzz_PlantReset starts from
    // the computed results.
    if (!Fuzz_WriteFile(plant.templ, Fuzz_ReadFile(plant.db))) Fuzz_Fail("computed plant", plant.templ);
  }
  return plant;
}

void Fuzz_PlantReset(const FuzzPlant& plant) {
  Db_Close();
  // Removes the SQLite WAL and shared-memory files so no stale journal is applied over the fresh
  // copy.
  remove((plant.db + "-wal").c_str());
  remove((plant.db + "-shm").c_str());
  if (!Fuzz_WriteFile(plant.db, Fuzz_ReadFile(plant.templ))) Fuzz_Fail("plant copy", plant.db);
}

int Fuzz_RunBatch(const FuzzPlant& plant, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  // The count passed to Main_Run excludes this terminating null entry.
  argv.push_back(nullptr);
  // A descriptor of the current directory lets fchdir return to it after the batch, whatever
  // directory the batch ends in.
  int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || chdir(plant.workdir.c_str()) != 0) Fuzz_Fail("working directory", plant.workdir);
  Msg_ResetCount();  // as in a process of its own: no rotation after 3000 records of earlier inputs
  int code = Main_Run((int)args.size(), argv.data());
  if (fchdir(home) != 0) Fuzz_Fail("back to the fuzzer's directory", "");
  close(home);
  return code;
}
