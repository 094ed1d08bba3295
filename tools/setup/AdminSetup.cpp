// quindrel-admin's setup commands: the scrambled configuration values, the configuration file, and the
// program's tables.
#include "tools/setup/AdminSetup.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "runtime/Crypt.h"
#include "runtime/FileOut.h"
#include "runtime/Ini.h"

// Opens DATABASE for command cmd (see Db_OpenService: "ini:" takes the database and its credentials
// from the configuration file); says why on standard error when it cannot.
std::unique_ptr<DbBackend> Admin_Open(const char* cmd, const char* db, bool create) {
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenService(db, "", "", create, &st, &error);
  if (!be) fprintf(stderr, "quindrel-admin %s: %s (status %d)\n", cmd, error.c_str(), st);
  return be;
}

namespace {

const char kKeyText[] = "QUOLBAX";

}  // namespace

int Admin_Scramble(int, char** args) {
  std::vector<char> digits(Crypt_EncodedSize(strlen(args[0])) + 1);
  Crypt_Encode(args[0], digits.data(), kKeyText);
  printf("%s\n", digits.data());
  return 0;
}

int Admin_Unscramble(int, char** args) {
  for (const char* p = args[0]; *p; p++) {
    if (*p < '0' || *p > '9') {
      fprintf(stderr, "quindrel-admin unscramble: not a digit text: %s\n", args[0]);
      return 2;
    }
  }
  std::vector<char> text(strlen(args[0]) / 5 + 1);
  Crypt_Decode(args[0], text.data(), kKeyText);
  printf("%s\n", text.data());
  return 0;
}

const char* Admin_IniUsage() { return "ini LOGIN PASSWORD NETSERVICE [FILE]"; }

int Admin_Ini(int argc, char** args) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "quindrel-admin ini: wrong arguments\nusage: quindrel-admin %s\n", Admin_IniUsage());
    return 2;
  }
  // "-": the password is read from standard input, so that it never stands in the process list.
  std::string password = args[1];
  if (password == "-") {
    char line[256];
    password = fgets(line, sizeof line, stdin) ? line : "";
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  }
  const char* values[3] = {args[0], password.c_str(), args[2]};
  for (int i = 0; i < 3; i++) {
    if (strlen(values[i]) > kIniMaxValue) {
      fprintf(stderr,
              "quindrel-admin ini: %s has %zu characters; the configuration file holds at most %d.\n"
              "For PostgreSQL give the user as LOGIN and a short service such as "
              "\"host=/run/postgresql dbname=quindrel\" or \"service=quindrel\" (pg_service.conf).\n",
              i == 0 ? "LOGIN" : i == 1 ? "PASSWORD" : "NETSERVICE", strlen(values[i]), (int)kIniMaxValue);
      return 2;
    }
  }
  char out[4096];
  int n = Ini_FormatConnectData(values[0], values[1], values[2], out, sizeof out);
  if (n < 0) {
    fprintf(stderr, "quindrel-admin ini: the values do not fit a configuration file\n");
    return 1;
  }
  // Scrambled is not secret (see the README): the file is its owner's alone, whoever else has an
  // account on the machine.
  if (argc == 4) {
    const char* path = args[3];
    std::string error;
    if (FileOut_Write(path, std::string(out, (size_t)n), 0600, &error) != 0) {
      fprintf(stderr, "quindrel-admin ini: %s\n", error.c_str());
      return 1;
    }
    printf("Wrote %s, mode 0600: only its owner can read it.\n", path);
    return 0;
  }
  fwrite(out, 1, (size_t)n, stdout);
  if (fflush(stdout) != 0) return 1;
  struct stat sb;
  if (fstat(1, &sb) == 0 && S_ISREG(sb.st_mode)) {
    // Redirected into a file, which the shell made with the umask's mode (often readable by all).
    if (fchmod(1, 0600) == 0)
      fprintf(stderr, "quindrel-admin ini: the file written is now mode 0600: only its owner can read it\n");
    else
      fprintf(stderr, "quindrel-admin ini: cannot make the file written mode 0600 (%s): others may read it\n",
              strerror(errno));
  }
  return 0;
}

int Admin_Init(int, char** args) {
  std::unique_ptr<DbBackend> be = Admin_Open("init", args[0], true);
  if (!be) return 1;
  printf("Tables ready in %s (%s).\n", Db_ServiceShown(args[0]).c_str(), be->Kind());
  // Advice, not a failure: the batch runs as it is, only slower with every year of history.
  for (const std::string& remake : Db_KeysToRemake(be.get()))
    fprintf(stderr,
            "quindrel-admin init: a key index was made before another index of its table, so PostgreSQL\n"
            "reads rows by their key through the other index, slower with every year of history. Make the\n"
            "key again, once, while no batch runs:\n%s\n",
            remake.c_str());
  return 0;
}
