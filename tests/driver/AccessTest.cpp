// Who may run the batch on a database, and what it refuses: every user who may write an SQLite database
// may lock persons in it (the lock file takes the database file's mode and group), no lock file is
// opened through a link, and a database the batch cannot write is refused at connect with one line that
// says why and what to do, instead of a run whose every write fails. The second users are made up
// (no account needed): the tests run as root and start the batch under their ids with setpriv.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestDb.h"
#include "tests/support/TestPlant.h"
#include "tests/support/TestRun.h"

namespace access_test {

const char kFrom[] = "20261102";
const uid_t kOwner = 64001;   // the nightly service's user, who owns the database
const uid_t kOperator = 64002;  // an operator who recalculates by hand, in the database's group
const gid_t kGroup = 64000;
const char kSetpriv[] = "/usr/bin/setpriv";

std::vector<std::string> Args() { return TestPlant_Args(kFrom, "20261103", "00000001", "99999999", "ACCESS"); }

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool Exists(const std::string& path) {
  struct stat sb;
  return lstat(path.c_str(), &sb) == 0;
}

// Runs the batch in dir as uid (0: root) with the database's group and the umask, strict exit codes on.
TestResult RunAs(uid_t uid, const std::string& dir, const char* mask = "022") {
  std::vector<std::string> argv;
  if (uid != 0) {
    argv = {kSetpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(kGroup),
            "--groups=" + std::to_string(kGroup)};
  }
  std::vector<std::string> shell = {"/bin/sh", "-c", std::string("umask ") + mask + "; exec \"$0\" \"$@\"", QUINDREL_BIN};
  argv.insert(argv.end(), shell.begin(), shell.end());
  const std::vector<std::string> args = Args();
  argv.insert(argv.end(), args.begin() + 1, args.end());  // after the program's path
  return TestRun_Exec(argv, dir, {"QUINDREL_STRICT_EXIT=1"});
}

// A demo plant whose SQLite database lies in a folder of its own, owned by the owner and the group, with
// one deployment (working directory) for the owner and one for the operator.
struct Shared {
  std::string folder, db;
  TestDeploy owner, op;
};

bool MakeShared(mode_t dbMode, Shared* s) {
  TestPlant p;
  if (!TestPlant_Demo("sqlite", 3, 2, kFrom, 5, &p)) return false;
  s->folder = TestDb_TempDir() + "/plant";
  s->db = s->folder + "/plant.db";
  EXPECT_EQ(mkdir(s->folder.c_str(), 0775), 0);
  EXPECT_FALSE(Exists(p.service + "-wal")) << "the demo left its journal";
  EXPECT_EQ(rename(p.service.c_str(), s->db.c_str()), 0);
  EXPECT_EQ(chown(s->folder.c_str(), kOwner, kGroup), 0);
  EXPECT_EQ(chmod(s->folder.c_str(), 0775), 0);  // the group may make the -wal, -shm and lock files
  EXPECT_EQ(chown(s->db.c_str(), kOwner, kGroup), 0);
  EXPECT_EQ(chmod(s->db.c_str(), dbMode), 0);
  s->owner = TestRun_Deploy("", "", s->db);
  s->op = TestRun_Deploy("", "", s->db);
  // The test's temporary folders are root's alone: the made-up users may pass through them.
  for (const std::string& dir : {FolderOf(s->folder), FolderOf(FolderOf(s->folder)), s->owner.root, s->op.root})
    EXPECT_EQ(chmod(dir.c_str(), 0755), 0) << dir;
  EXPECT_EQ(chown(s->owner.workdir.c_str(), kOwner, kGroup), 0);
  EXPECT_EQ(chown(s->op.workdir.c_str(), kOperator, kGroup), 0);
  return true;
}

bool SecondUsers() { return geteuid() == 0 && access(kSetpriv, X_OK) == 0; }

// The lock file, made by the first run of whoever runs first, takes the database file's mode and group,
// whatever that run's umask; root makes it the database owner's. One left 0644 by an earlier version is
// mended by its owner's next run. The operator's run beside it then locks as the owner's does: it ends
// with 0 and nothing on standard error (it used to compute every person without a lock, a line each).
// A lock file no run may mend refuses the operator's run with one line that says what to do.
TEST(AccessTest, EveryUserWhoMayWriteTheDatabaseMayLockInIt) {
  if (!SecondUsers()) GTEST_SKIP() << "needs root and " << kSetpriv;
  struct Case {
    const char* name;
    mode_t dbMode;
    mode_t oldMode;  // a lock file there before (0: none), owned by oldOwner with its own group
    uid_t oldOwner;
    int first;        // who runs first: an uid, 0 root, -1 nobody
    const char* mask;
    mode_t wantMode;
    uid_t wantOwner;
    gid_t wantGroup;
    const char* wantRefusal;  // the operator's run: "" exit 0, else exit 1 with this on standard error
  };
  const Case cases[] = {
      {"made by the owner under umask 077", 0664, 0, 0, (int)kOwner, "077", 0664, kOwner, kGroup, ""},
      {"made by root", 0660, 0, 0, 0, "022", 0660, kOwner, kGroup, ""},
      {"left 0644 by an earlier run of the owner", 0664, 0644, kOwner, (int)kOwner, "022", 0664, kOwner, kGroup, ""},
      {"left 0644 by root", 0664, 0644, 0, -1, "022", 0644, 0, 0, "cannot be opened for locking by user 64002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shared s;
    ASSERT_TRUE(MakeShared(c.dbMode, &s));
    const std::string lock = s.db + "-persons";
    if (c.oldMode) {
      FILE* f = fopen(lock.c_str(), "w");
      ASSERT_NE(f, nullptr);
      fclose(f);
      ASSERT_EQ(chown(lock.c_str(), c.oldOwner, c.oldOwner), 0);
      ASSERT_EQ(chmod(lock.c_str(), c.oldMode), 0);
    }
    if (c.first >= 0) {
      TestResult first = RunAs((uid_t)c.first, s.owner.workdir, c.mask);
      EXPECT_EQ(first.exitCode, 0) << first.out;
    }
    struct stat sb;
    ASSERT_EQ(stat(lock.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, c.wantMode);
    EXPECT_EQ(sb.st_uid, c.wantOwner);
    EXPECT_EQ(sb.st_gid, c.wantGroup);

    TestResult op = RunAs(kOperator, s.op.workdir);
    if (!*c.wantRefusal) {
      EXPECT_EQ(op.exitCode, 0) << op.out;
      EXPECT_EQ(op.err, "");
    } else {
      EXPECT_EQ(op.exitCode, 1) << op.out;
      EXPECT_EQ(op.err.find("quindrel: cannot run: the lock file " + lock + " " + c.wantRefusal), 0u) << op.err;
      EXPECT_NE(op.err.find("chgrp 64000 " + lock + "; chmod 0664 " + lock), std::string::npos) << op.err;
      EXPECT_EQ(std::count(op.err.begin(), op.err.end(), '\n'), 1) << op.err;
    }
  }
}

// A link at the lock file's name (planted by anyone who may write the folder) or a file of another kind:
// root's run is refused at connect with one line naming the file, and creates or changes nothing
// through it.
TEST(AccessTest, ALockFileThatIsNoPlainFileRefusesTheRun) {
  struct Case {
    const char* name;
    std::function<void(const std::string& lock, const std::string& target)> plant;
    const char* want;
  };
  const Case cases[] = {
      {"a link to no file", [](const std::string& lock, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
       }, "is a symbolic link"},
      {"a link to a file", [](const std::string& lock, const std::string& target) {
         TestRun_Exec({"/bin/sh", "-c", "printf keep > \"$0\"; chmod 0600 \"$0\"", target}, "/");
         ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
       }, "is a symbolic link"},
      {"a FIFO", [](const std::string& lock, const std::string&) { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); },
       "is no regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlant p;
    ASSERT_TRUE(TestPlant_Demo("sqlite", 2, 2, kFrom, 5, &p));
    const std::string lock = p.service + "-persons", target = TestDb_TempDir() + "/elsewhere";
    c.plant(lock, target);
    const bool targetWas = Exists(target);
    struct stat before = {};
    stat(target.c_str(), &before);
    TestResult r = TestRun_Exec(Args(), p.deploy.workdir);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.err.find("quindrel: cannot run: the lock file " + lock + " " + c.want), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Exists(target), targetWas);
    if (targetWas) {
      struct stat after;
      ASSERT_EQ(stat(target.c_str(), &after), 0);
      EXPECT_EQ(TestRun_ReadFile(target), "keep");
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
    }
  }
}

// An SQLite database its owner's run cannot write: the file, a -shm file SQLite cannot open for writing,
// or the folder where SQLite makes its -wal and -shm files. The run is refused with one line that names
// what and what to do (it used to end with 0, every write failed), and leaves no -wal or -shm file of a
// mode that would break a later run; once mended, the next run works. A -shm file of the run's own user
// left read-only (by a read-only open while the database was read-only) is mended by the run itself.
TEST(AccessTest, AnSqliteDatabaseTheRunCannotWriteIsRefusedAndWorksOnceMended) {
  if (!SecondUsers()) GTEST_SKIP() << "needs root and " << kSetpriv;
  auto leftShm = [](const Shared& s, uid_t owner) {
    FILE* f = fopen((s.db + "-shm").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(chown((s.db + "-shm").c_str(), owner, kGroup), 0);
    ASSERT_EQ(chmod((s.db + "-shm").c_str(), 0444), 0);
  };
  struct Case {
    const char* name;
    std::function<void(const Shared&)> spoil, mend;
    std::string want;  // after "quindrel: cannot run: ", with DB for the database file; "" runs at once
  };
  const std::vector<Case> cases = {
      {"a read-only database file", [](const Shared& s) { ASSERT_EQ(chmod(s.db.c_str(), 0444), 0); },
       [](const Shared& s) { ASSERT_EQ(chmod(s.db.c_str(), 0664), 0); },
       "the database file DB is read-only to user 64001 (mode 0444, owner 64001): make it writable"},
      {"a read-only -shm of its own", [&](const Shared& s) { leftShm(s, kOwner); }, nullptr, ""},
      {"a read-only -shm of root's", [&](const Shared& s) { leftShm(s, 0); },
       [](const Shared& s) { ASSERT_EQ(chown((s.db + "-shm").c_str(), kOwner, kGroup), 0); },
       "the file DB-shm beside the database is mode 0444, owner root, while the database file is mode 0664: "
       "give it the database file's mode (chmod 0664 DB-shm)"},
      {"a read-only folder", [](const Shared& s) { ASSERT_EQ(chown(s.folder.c_str(), 0, 0), 0); },
       [](const Shared& s) { ASSERT_EQ(chown(s.folder.c_str(), kOwner, kGroup), 0); },
       "the folder FOLDER of the database file is read-only to user 64001, and SQLite makes its -wal and -shm files "
       "there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shared s;
    ASSERT_TRUE(MakeShared(0664, &s));
    c.spoil(s);
    const bool shmBefore = Exists(s.db + "-shm");
    TestResult r = RunAs(kOwner, s.owner.workdir);
    if (!c.want.empty()) {
      std::string want = c.want;
      for (size_t at; (at = want.find("DB")) != std::string::npos;) want.replace(at, 2, s.db);
      for (size_t at; (at = want.find("FOLDER")) != std::string::npos;) want.replace(at, 6, s.folder);
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_EQ(r.err.find("quindrel: cannot run: " + want), 0u) << r.err;
      EXPECT_NE(r.err.find("(status -16000)\n"), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(Exists(s.db + "-wal"));
      EXPECT_EQ(Exists(s.db + "-shm"), shmBefore) << "the refused run made a -shm file";
      c.mend(s);
      r = RunAs(kOwner, s.owner.workdir);
    }
    EXPECT_EQ(r.exitCode, 0) << r.out;  // strict: 3 if a write had failed
    EXPECT_EQ(r.err, "");
    struct stat sb;
    if (stat((s.db + "-shm").c_str(), &sb) == 0) {
      EXPECT_NE(sb.st_mode & 0200, 0u);
    }
  }
}

// A PostgreSQL session that may not write: the database's sessions read-only by default, or a login with
// no rights but reading. The run is refused at connect with one line (it used to end with 0, every
// write failed); once the setting or the rights are mended, the next run works.
TEST(AccessTest, APostgresqlSessionThatMayNotWriteIsRefusedAndWorksOnceMended) {
  const std::string role = "quindrel_reader_" + std::to_string(getpid());
  struct Case {
    const char* name;
    bool ownLogin;  // the deployment logs in as the role
    std::string spoil, mend, want;
  };
  const Case cases[] = {
      {"read-only sessions", false, "ALTER DATABASE DBNAME SET default_transaction_read_only = on",
       "ALTER DATABASE DBNAME RESET default_transaction_read_only", "is read-only (default_transaction_read_only"},
      {"a login that may only read", true,
       "CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA public, kvsystem TO " + role +
           "; GRANT SELECT ON ALL TABLES IN SCHEMA public, kvsystem TO " + role,
       "GRANT INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role,
       "user \"" + role + "\" may not make the batch's writes, it lacks INSERT on Kvs590Nza, UPDATE on Kvs590Nza"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlant p;
    if (!TestPlant_Demo("postgresql", 3, 2, kFrom, 5, &p)) GTEST_SKIP() << "postgresql is not configured";
    const std::string dbname = p.service.substr(p.service.rfind('/') + 1);
    PGconn* admin = PQconnectdb((std::string(getenv("QUINDREL_TEST_PG")) + " dbname=" + dbname).c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    auto exec = [&](std::string sql) {
      for (size_t at; (at = sql.find("DBNAME")) != std::string::npos;) sql.replace(at, 6, dbname);
      PGresult* res = PQexec(admin, sql.c_str());
      EXPECT_EQ(PQresultStatus(res), PGRES_COMMAND_OK) << sql << ": " << PQresultErrorMessage(res);
      PQclear(res);
    };
    exec(c.spoil);
    const TestDeploy deploy = c.ownLogin ? TestRun_Deploy(role, "", p.service) : p.deploy;
    TestResult r = TestRun_Exec(Args(), deploy.workdir, {"QUINDREL_STRICT_EXIT=1"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.err.find("quindrel: cannot run: "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.want), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(status -16000)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    exec(c.mend);
    r = TestRun_Exec(Args(), deploy.workdir, {"QUINDREL_STRICT_EXIT=1"});
    EXPECT_EQ(r.exitCode, 0) << r.out;  // strict: 3 if a write had failed
    if (c.ownLogin) exec("DROP OWNED BY " + role + "; DROP ROLE " + role);
    PQfinish(admin);
  }
}

}  // namespace access_test
