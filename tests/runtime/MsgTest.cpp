// Message log: record format, mask, backup names, rotation, the lock between processes.
#include "runtime/Msg.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestDb.h"

namespace msg_test {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Lines 1 to 3 of a record written at time t.
std::string Stamp(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  char buf[80];
  strftime(buf, sizeof buf, "\xFE\r\nSystem-Date: %d.%m.%y\r\nSystem-Time: %H:%M:%S\r\n", &lt);
  return buf;
}

// The record expected after lines 1 to 3.
std::string Body(const std::string& words, const std::string& message, const std::string& funktion,
                 int code) {
  return "MsgArt_____: " + words + "\r\nMessage____: " + message + "\r\nFunktion___: " + funktion +
         "\r\nErrorCode__: " + std::to_string(code) + "\r\n";
}

MsgRec Rec(int32_t art, const char* message, const char* funktion, int32_t code) {
  MsgRec m = {};
  m.MsgArt = art;
  m.Message = message;
  m.Funktion = funktion;
  m.ErrorCode = code;
  return m;
}

// Every test logs into a folder of its own, so tests may run in parallel in any number of processes.
class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestDb_TempDir();
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ + "/Msg/Quindrel.Txt";
    backup_ = dir_ + "/Msg/Quindrel.old";
    ASSERT_EQ(mkdir((dir_ + "/Msg").c_str(), 0777), 0);
    Msg_Init(7, file_.c_str());
    Msg_ResetCount();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Writes the record and checks that the file grew by exactly the expected bytes.
  void WriteAndExpect(const MsgRec& m, const std::string& body) {
    std::string before = ReadFile(file_);
    time_t t0 = time(nullptr);
    Msg_Write(&m);
    time_t t1 = time(nullptr);
    std::string after = ReadFile(file_);
    ASSERT_GE(after.size(), before.size());
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    std::string added = after.substr(before.size());
    bool match = false;
    for (time_t t = t0; t <= t1 && !match; ++t) match = added == Stamp(t) + body;
    EXPECT_TRUE(match) << "written: [" << added << "]\nexpected: [" << Stamp(t0) + body << "]";
  }

  std::string dir_, file_, backup_;
};

MsgRec WithData(MsgRec m, const void* data, int32_t len) {
  m.Daten = data;
  m.DatenLen = len;
  return m;
}

MsgRec WithZusatz(MsgRec m, const char* zusatz) {
  m.Zusatz = zusatz;
  return m;
}

// Records one after another into one file, each under its mask: each adds exactly its own bytes, with
// no blank line before the next, and counts once.
TEST_F(MsgTest, RecordsByteExact) {
  const char data[] = {'a', '\0', '\xFE', '\r', '\n', 'z'};
  const std::string block(data, sizeof data);
  struct Case {
    const char* what;
    int32_t mask;
    MsgRec rec;
    std::string body;
  };
  const Case cases[] = {
      {"type 4", 7, Rec(4, "Err_PKeyIns", "Write_Protokoll", -942),
       Body("FMSG ", "Err_PKeyIns", "Write_Protokoll", -942)},
      {"the next record at once", 7, Rec(4, "Anzahl Parameter <> 6", "NZM_Ermitteln", 3),
       Body("FMSG ", "Anzahl Parameter <> 6", "NZM_Ermitteln", 3)},
      {"type 5 appends the data block; Zusatz is not written without bit 2", 7,
       WithZusatz(WithData(Rec(5, "Nza_PKeyIns", "Arb_Eintragen", 1403), data, sizeof data),
                  "not written: type bit 2 is not set"),
       Body("DMSG FMSG ", "Nza_PKeyIns", "Arb_Eintragen", 1403) + block + "\r\n"},
      // Line 4 shows the record's own bits; the block is left out because the mask drops bit 1.
      {"the data block follows the masked type", 4, WithData(Rec(5, "M", "F", 0), "ignored", 7),
       Body("DMSG FMSG ", "M", "F", 0)},
      {"type 2 appends Zusatz", 7, WithZusatz(Rec(6, "M", "F", 7), "extra text"),
       Body("SMSG FMSG ", "M", "F", 7) + "extra text\r\n"},
      {"an unset Zusatz is an empty block", 7, Rec(2, "M", "F", 8), Body("SMSG ", "M", "F", 8) + "\r\n"},
      {"type 12 shows both words", 7, Rec(12, "M", "F", 1), Body("FMSG WMSG ", "M", "F", 1)},
      {"all words in table order", 31, Rec(31, "M", "F", 0),
       Body("DMSG SMSG FMSG WMSG CMSG ", "M", "F", 0) + "\r\n" + "\r\n"},
      {"a negative code", 7, Rec(4, "P1:20040301 P2:20040302 P3:1 P4:9 P5x", "main", -999),
       Body("FMSG ", "P1:20040301 P2:20040302 P3:1 P4:9 P5x", "main", -999)},
      {"the smallest code", 7, Rec(4, "M", "F", INT32_MIN), Body("FMSG ", "M", "F", INT32_MIN)},
      {"null texts are empty", 7, Rec(4, nullptr, nullptr, 0), Body("FMSG ", "", "", 0)},
  };
  int32_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Msg_Init(c.mask, file_.c_str());
    WriteAndExpect(c.rec, c.body);
    EXPECT_EQ(Msg_WriteCount(), ++written);
  }
}

// A record whose type the mask drops, or any record before Msg_Init, leaves no file and no count.
TEST_F(MsgTest, MaskedRecordsLeaveNoFile) {
  const struct {
    int32_t mask, art;
  } cases[] = {{7, 8}, {7, 16}, {7, 24}, {7, 0}, {0, 4}};
  for (const auto& c : cases) {
    Msg_Init(c.mask, file_.c_str());
    MsgRec m = Rec(c.art, "M", "F", 1);
    Msg_Write(&m);
    EXPECT_FALSE(Exists(file_)) << "mask " << c.mask << ", type " << c.art;
  }
  EXPECT_EQ(Msg_WriteCount(), 0);
}

TEST_F(MsgTest, LineEndsAndRecordMarksInTextsBecomeBlanks) {
  MsgRec m = Rec(4, "P1:a\r\n\xFE" "b\nc\rd", "x\xFEy", 1);
  WriteAndExpect(m, Body("FMSG ", "P1:a   b c d", "x y", 1));
}

TEST_F(MsgTest, LongTextsAreCutToTheBound) {
  std::string message(2000, 'm');
  std::string funktion(500, 'f');
  // Funktion keeps 128 characters, Message the rest of the 999 that lines 1 to 7 may have.
  const size_t frame = Stamp(time(nullptr)).size() + Body("FMSG ", "", std::string(128, 'f'), -1).size();
  WriteAndExpect(Rec(4, message.c_str(), funktion.c_str(), -1),
                 Body("FMSG ", std::string(999 - frame, 'm'), std::string(128, 'f'), -1));
  EXPECT_EQ(ReadFile(file_).size(), 999u);
}

TEST(MsgBackupName, Table) {
  struct Case {
    const char* name;
    const char* backup;
  } cases[] = {
      {"msg.dat", "msg.old"},
      {"Msg/Quindrel.Txt", "Msg/Quindrel.old"},
      {"./Msg/Quindrel.Txt", "./Msg/Quindrel.old"},
      {"Msg/Quindrel", "Msg/Quindrel.old"},
      {"Quindrel", "Quindrel.old"},
      {"a.b/c", "a.b/c.old"},
      {"x.tar.gz", "x.tar.old"},
      {"/tmp/log.", "/tmp/log.old"},
  };
  for (const Case& c : cases) {
    char out[64];
    Msg_MakeBackupName(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.backup) << c.name;
  }
}

TEST(MsgInit, NamesAndDefaults) {
  Msg_Init(7, nullptr);
  EXPECT_STREQ(Msg_FileName(), "msg.dat");
  EXPECT_STREQ(Msg_BackupName(), "msg.old");
  Msg_Init(7, "");
  EXPECT_STREQ(Msg_FileName(), "msg.dat");
  // The Windows program's name with its separators.
  Msg_Init(7, ".\\Msg\\Quindrel.Txt");
  EXPECT_STREQ(Msg_FileName(), "./Msg/Quindrel.Txt");
  EXPECT_STREQ(Msg_BackupName(), "./Msg/Quindrel.old");
  Msg_Init(0, nullptr);
}

TEST_F(MsgTest, MissingFolderIsCreated) {
  std::string deep = dir_ + "/a/b/Msg/Quindrel.Txt";
  Msg_Init(7, deep.c_str());
  MsgRec m = Rec(4, "M", "F", 1);
  Msg_Write(&m);
  EXPECT_NE(ReadFile(deep).find("Message____: M\r\n"), std::string::npos);
  EXPECT_EQ(Msg_WriteCount(), 1);
}

TEST_F(MsgTest, UnusableFolderDropsTheRecord) {
  std::string blocker = dir_ + "/plain";
  { std::ofstream(blocker) << "a file, not a folder"; }
  Msg_Init(7, (blocker + "/Msg/Quindrel.Txt").c_str());
  MsgRec m = Rec(4, "M", "F", 1);
  Msg_Write(&m);  // nothing thrown, nothing returned, nothing counted
  EXPECT_EQ(Msg_WriteCount(), 0);
  EXPECT_EQ(ReadFile(blocker), "a file, not a folder");
}

// A disk that fills while a record is written, as a file size limit makes it (the limit falls inside a
// record whatever its size): the file keeps whole records only, and the record that did not fit is
// dropped and not counted. The records after it are dropped alike.
TEST_F(MsgTest, ARecordThatDoesNotFitIsNotWrittenAtAll) {
  const std::string data(150, 'd');
  MsgRec m = Rec(kMsgData | kMsgFehler, "Nza_PKeyIns", "Nzm_Schreiben", -1);
  m.Daten = data.data();
  m.DatenLen = (int32_t)data.size();
  const std::string tail = Body("DMSG FMSG ", "Nza_PKeyIns", "Nzm_Schreiben", -1) + data + "\r\n";
  const size_t size = Stamp(time(nullptr)).size() + tail.size();
  for (rlim_t limit : {(rlim_t)1000, (rlim_t)(3 * size), (rlim_t)(3 * size + 1), (rlim_t)(2 * size + 40)}) {
    remove(file_.c_str());
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
      struct rlimit rl = {limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(99);
      Msg_ResetCount();
      for (int i = 0; i < 8; i++) Msg_Write(&m);
      _exit(Msg_WriteCount());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const size_t whole = limit / size;
    EXPECT_EQ((size_t)WEXITSTATUS(status), whole) << "records counted, limit " << limit;
    std::string all = ReadFile(file_);
    ASSERT_EQ(all.size(), whole * size) << "limit " << limit;
    for (size_t at = 0; at < all.size(); at += size) {
      EXPECT_EQ(all[at], '\xFE');
      EXPECT_EQ(all.compare(at + size - tail.size(), tail.size(), tail), 0) << "record at " << at;
    }
  }
}

TEST_F(MsgTest, RotationAfterMoreThanThreshold) {
  Msg_SetThreshold(3);
  { std::ofstream(backup_) << "older backup"; }
  MsgRec m = Rec(4, "M", "F", 0);
  for (int i = 1; i <= 4; ++i) {  // the 4th (threshold + 1) still goes into the current file
    m.ErrorCode = i;
    Msg_Write(&m);
  }
  EXPECT_EQ(Msg_WriteCount(), 4);
  EXPECT_EQ(ReadFile(backup_), "older backup");
  std::string first = ReadFile(file_);
  m.ErrorCode = 5;
  Msg_Write(&m);  // the 5th renames first (replacing the older backup) and starts a new file
  EXPECT_EQ(Msg_WriteCount(), 1);
  EXPECT_EQ(ReadFile(backup_), first);
  std::string second = ReadFile(file_);
  EXPECT_NE(second.find("ErrorCode__: 5\r\n"), std::string::npos);
  EXPECT_EQ(second.find("ErrorCode__: 4\r\n"), std::string::npos);
  EXPECT_EQ(second.find('\xFE'), 0u);
  EXPECT_EQ(second.find('\xFE', 1), std::string::npos);
}

TEST_F(MsgTest, RotationAtTheProgramThreshold) {
  Msg_SetThreshold(5);
  Msg_Init(7, file_.c_str());  // back to the program's 3000
  MsgRec m = Rec(4, "M", "F", 0);
  for (int i = 1; i <= 3001; ++i) {
    m.ErrorCode = i;
    Msg_Write(&m);
  }
  EXPECT_FALSE(Exists(backup_));
  m.ErrorCode = 3002;
  Msg_Write(&m);
  std::string backup = ReadFile(backup_);
  EXPECT_NE(backup.find("ErrorCode__: 3001\r\n"), std::string::npos);
  EXPECT_EQ(backup.find("ErrorCode__: 3002\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(file_).find("ErrorCode__: 3002\r\n"), std::string::npos);
}

TEST_F(MsgTest, RotationOfARemovedLogKeepsTheBackup) {
  Msg_SetThreshold(1);
  MsgRec m = Rec(4, "M", "F", 0);
  Msg_Write(&m);
  Msg_Write(&m);
  ASSERT_EQ(unlink(file_.c_str()), 0);  // someone removed the log
  { std::ofstream(backup_) << "backup"; }
  m.ErrorCode = 3;
  Msg_Write(&m);  // due to rotate, but the file just begun holds nothing worth a backup
  EXPECT_EQ(ReadFile(backup_), "backup");
  EXPECT_NE(ReadFile(file_).find("ErrorCode__: 3\r\n"), std::string::npos);
  EXPECT_EQ(Msg_WriteCount(), 1);
}

TEST_F(MsgTest, FailedRenameDropsTheRecordAndKeepsTheCount) {
  Msg_SetThreshold(1);
  MsgRec m = Rec(4, "M", "F", 0);
  Msg_Write(&m);
  Msg_Write(&m);
  ASSERT_EQ(Msg_WriteCount(), 2);
  // A folder of the backup's name that holds a file: the delete and the rename fail for good.
  ASSERT_EQ(mkdir(backup_.c_str(), 0777), 0);
  { std::ofstream(backup_ + "/keep") << "x"; }
  std::string before = ReadFile(file_);
  m.ErrorCode = 3;
  Msg_Write(&m);
  EXPECT_EQ(ReadFile(file_), before);
  EXPECT_EQ(Msg_WriteCount(), 2);
  // Once the obstacle is gone the next record rotates.
  std::filesystem::remove_all(backup_);
  m.ErrorCode = 4;
  Msg_Write(&m);
  EXPECT_EQ(ReadFile(backup_), before);
  EXPECT_NE(ReadFile(file_).find("ErrorCode__: 4\r\n"), std::string::npos);
  EXPECT_EQ(Msg_WriteCount(), 1);
}

// A child process that runs f and ends without running the parent's test machinery.
template <typename F>
pid_t Spawn(F f) {
  pid_t pid = fork();
  if (pid == 0) {
    f();
    _exit(0);
  }
  return pid;
}

bool ChildEndedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A writer in a child process whose waits the test sees and paces: at each wait for the lock it
// reports the milliseconds it was to sleep, and it tries again only when the test says so. It ends
// (code 4) when the test is gone, so that a failed test leaves no writer behind.
struct Paced {
  pid_t pid = -1;
  int waits = -1;  // read end: one int per wait
  int go = -1;     // write end: one byte lets it try again
};

int g_waits = -1, g_go = -1;  // the child's ends

void PacedSleep(int ms) {
  if (write(g_waits, &ms, sizeof ms) != sizeof ms) _exit(4);
  char c;
  ssize_t n;
  while ((n = read(g_go, &c, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) _exit(4);
}

// Starts the child, which lets go of held (a descriptor that holds the file's lock) and writes one
// record "child" under the pacing.
Paced StartPaced(int held) {
  int waits[2], go[2];
  Paced p;
  if (pipe(waits) != 0 || pipe(go) != 0) return p;
  p.pid = Spawn([&] {
    close(held);  // the inherited descriptor shares the parent's lock
    close(waits[0]);
    close(go[1]);
    g_waits = waits[1];
    g_go = go[0];
    Msg_SetSleep(PacedSleep);
    MsgRec m = Rec(4, "child", "F", 1);
    Msg_Write(&m);
  });
  close(waits[1]);
  close(go[0]);
  p.waits = waits[0];
  p.go = go[1];
  return p;
}

// The milliseconds of the child's next wait, or -1 when it ended without waiting again. Blocks until
// one or the other, however slow the machine.
int NextWait(const Paced& p) {
  int ms = 0;
  ssize_t n;
  while ((n = read(p.waits, &ms, sizeof ms)) < 0 && errno == EINTR) {
  }
  return n == sizeof ms ? ms : -1;
}

void Go(const Paced& p) { ASSERT_EQ(write(p.go, "g", 1), 1); }

void Finish(const Paced& p) {
  close(p.waits);
  close(p.go);
}

TEST_F(MsgTest, WaitsWhileAnotherProcessHoldsTheFile) {
  int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Paced child = StartPaced(fd);
  ASSERT_GT(child.pid, 0);
  // Each wait is an attempt that found the file held; the child waits in 333 ms steps however often it
  // tries, and writes nothing meanwhile.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_EQ(NextWait(child), 333) << "attempt " << attempt << ": the child must wait for the lock";
    EXPECT_EQ(ReadFile(file_), "") << "attempt " << attempt;
    if (attempt < 3) Go(child);
  }
  ASSERT_EQ(write(fd, "HOLDER\r\n", 8), 8);
  close(fd);
  Go(child);
  EXPECT_EQ(NextWait(child), -1) << "the lock was free at the next attempt";
  EXPECT_TRUE(ChildEndedWell(child.pid));
  Finish(child);
  std::string text = ReadFile(file_);
  EXPECT_EQ(text.compare(0, 9, "HOLDER\r\n\xFE"), 0) << text;
  EXPECT_NE(text.find("Message____: child\r\n"), std::string::npos);
}

int g_slept = 0;
void CountedSleep(int ms) { g_slept += ms; }

// A lock held past the bound (a writer stopped inside a record, another program): the record goes to
// standard error whole, after a note; while the lock stays taken later records go there at once; the
// first record that finds it free goes to the file again.
TEST_F(MsgTest, ALockHeldPastTheBoundSendsTheRecordsToStandardError) {
  setenv("QUINDREL_MSG_WAIT_S", "2", 1);
  Msg_SetSleep(CountedSleep);
  int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  struct Step {
    const char* message;
    int slept;          // ms the writer waited for the lock
    bool note;          // the note that the log is locked
    bool inFile;        // the record went to the file
  };
  const Step steps[] = {{"first", 2331, true, false}, {"second", 0, false, false}, {"third", 0, false, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    if (s.inFile) close(fd);  // the holder lets go
    g_slept = 0;
    MsgRec m = Rec(4, s.message, "F", 7);
    ::testing::internal::CaptureStderr();
    Msg_Write(&m);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_slept, s.slept);
    EXPECT_EQ(err.find("has stayed locked by another process for 2 s") != std::string::npos, s.note) << err;
    const std::string body = Body("FMSG ", s.message, "F", 7);
    EXPECT_EQ(err.find(body) != std::string::npos, !s.inFile) << err;
    EXPECT_EQ(ReadFile(file_).find(body) != std::string::npos, s.inFile);
    if (s.inFile) EXPECT_NE(err.find("is free again"), std::string::npos) << err;
    else EXPECT_NE(err.find("\xFE\r\nSystem-Date: "), std::string::npos) << "the record stands whole: " << err;
  }
  unsetenv("QUINDREL_MSG_WAIT_S");
  Msg_SetSleep(nullptr);
}

TEST_F(MsgTest, WriterWaitingOnARenamedFileOpensTheNewOne) {
  // Another writer holds the file and rotates it while we wait: our record must go into the new file
  // at the path, not into the backup whose lock we were waiting for.
  int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(write(fd, "OLD\r\n", 5), 5);
  Paced child = StartPaced(fd);
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(NextWait(child), 333) << "the child must wait for the lock";
  ASSERT_EQ(rename(file_.c_str(), backup_.c_str()), 0);
  close(fd);
  Go(child);
  EXPECT_EQ(NextWait(child), -1);
  EXPECT_TRUE(ChildEndedWell(child.pid));
  Finish(child);
  EXPECT_EQ(ReadFile(backup_), "OLD\r\n");
  std::string text = ReadFile(file_);
  EXPECT_EQ(text.find('\xFE'), 0u);
  EXPECT_NE(text.find("Message____: child\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------
// Two processes at once into one file.

const int kDataLen = 40;

std::string DataBlock(int who, int seq) {
  std::string d(kDataLen, '\0');
  for (int i = 0; i < kDataLen; ++i) d[i] = static_cast<char>((who * 31 + seq * 7 + i) & 0xFF);
  return d;
}

// Writes n records "P<who> <seq>"; every 7th is of type 5 with a data block.
void WriteSeries(int who, int n) {
  char message[32];
  for (int seq = 1; seq <= n; ++seq) {
    snprintf(message, sizeof message, "P%d %d", who, seq);
    std::string data = DataBlock(who, seq);
    MsgRec m = Rec(seq % 7 == 0 ? 5 : 4, message, "TwoWriters", seq);
    m.Daten = data.data();
    m.DatenLen = kDataLen;
    Msg_Write(&m);
    usleep(300);  // leave the file free now and then, so that the writers take turns
  }
}

struct Parsed {
  int who;
  int seq;
};

// Parses a log strictly record by record; fails the test on any byte out of place.
std::vector<Parsed> ParseLog(const std::string& text) {
  std::vector<Parsed> out;
  size_t pos = 0;
  auto line = [&](std::string* l) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return false;
    *l = text.substr(pos, end - pos);
    pos = end + 2;
    return true;
  };
  while (pos < text.size()) {
    std::string l1, date, tim, art, msg, fun, code;
    if (!line(&l1) || !line(&date) || !line(&tim) || !line(&art) || !line(&msg) || !line(&fun) ||
        !line(&code)) {
      ADD_FAILURE() << "cut record at " << pos;
      break;
    }
    EXPECT_EQ(l1, "\xFE");
    EXPECT_EQ(date.size(), 21u);
    EXPECT_EQ(date.compare(0, 13, "System-Date: "), 0);
    EXPECT_EQ(tim.size(), 21u);
    EXPECT_EQ(tim.compare(0, 13, "System-Time: "), 0);
    EXPECT_EQ(fun, "Funktion___: TwoWriters");
    Parsed p = {0, 0};
    if (sscanf(msg.c_str(), "Message____: P%d %d", &p.who, &p.seq) != 2) {
      ADD_FAILURE() << "bad message line [" << msg << "]";
      break;
    }
    EXPECT_EQ(code, "ErrorCode__: " + std::to_string(p.seq));
    if (p.seq % 7 == 0) {
      EXPECT_EQ(art, "MsgArt_____: DMSG FMSG ");
      EXPECT_EQ(text.substr(pos, kDataLen + 2), DataBlock(p.who, p.seq) + "\r\n");
      pos += kDataLen + 2;
    } else {
      EXPECT_EQ(art, "MsgArt_____: FMSG ");
    }
    out.push_back(p);
  }
  return out;
}

TEST_F(MsgTest, TwoProcessesWriteAtOnce) {
  // Threshold 1500 for both: process 1 writes 2500 records and rotates once, before its 1502nd;
  // process 2 writes 1500 and never rotates (its count reaches 1500, not more). With one rotation the
  // backup and the file together hold every record, and where process 1's series breaks shows that
  // each process counts only its own records.
  const int kThreshold = 1500;
  const int kCount[3] = {0, 2500, 1500};
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int who = 1; who <= 2; ++who) {
    children.push_back(Spawn([&, who] {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      Msg_ResetCount();
      Msg_SetThreshold(kThreshold);
      WriteSeries(who, kCount[who]);
      if (Msg_WriteCount() != (who == 1 ? kCount[1] - kThreshold - 1 : kCount[2])) _exit(3);
    }));
    ASSERT_GT(children.back(), 0);
  }
  close(gate[0]);
  close(gate[1]);  // both start now
  for (pid_t c : children) EXPECT_TRUE(ChildEndedWell(c));

  std::vector<Parsed> backup = ParseLog(ReadFile(backup_));
  std::vector<Parsed> current = ParseLog(ReadFile(file_));
  int next[3] = {0, 1, 1};
  int inBackup[3] = {0, 0, 0};
  for (const Parsed& p : backup) {
    ASSERT_TRUE(p.who == 1 || p.who == 2);
    EXPECT_EQ(p.seq, next[p.who]++) << "process " << p.who;
    ++inBackup[p.who];
  }
  for (const Parsed& p : current) {
    ASSERT_TRUE(p.who == 1 || p.who == 2);
    EXPECT_EQ(p.seq, next[p.who]++) << "process " << p.who;
  }
  EXPECT_EQ(next[1] - 1, kCount[1]);
  EXPECT_EQ(next[2] - 1, kCount[2]);
  EXPECT_EQ(inBackup[1], kThreshold + 1);
  EXPECT_EQ(backup.size() + current.size(), static_cast<size_t>(kCount[1] + kCount[2]));
  int switches = 0;
  std::vector<Parsed> all = backup;
  all.insert(all.end(), current.begin(), current.end());
  for (size_t i = 1; i < all.size(); ++i) switches += all[i].who != all[i - 1].who;
  RecordProperty("switches", switches);  // how often the writers took turns
}

}  // namespace msg_test
