// The message log: one file that every batch of a working directory appends to.
//
// A writer holds the file alone from its open to its close: it takes an exclusive advisory lock (flock)
// on the open file, and a writer that finds the lock taken closes, sleeps 333 ms and opens again, so
// that records of two processes never interleave. Each record is flushed to disk (fdatasync) before the
// close: a record counts only once it is on disk.
//
// The wait is bounded (QUINDREL_MSG_WAIT_S, default 30 s): a batch's record holds the lock for
// milliseconds, so a longer hold is a writer stopped in the middle of a record, or another program.
// Then the record goes to standard error, in the log's own form, with a note saying why, and so does
// every later record while the lock stays taken (each tries it once, without waiting); the first record
// that finds it free goes to the file again.
#include "runtime/Msg.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int32_t kDefaultThreshold = 3000;
const size_t kMaxHead = 999;           // lines 1 to 7 of a record
const size_t kMaxFunktion = 128;       // see BuildHead
const int kRetryMs = 333;
const int kDefaultWaitS = 30;

// The bound of the wait for the lock, in milliseconds.
long LockWaitMs() {
  const char* env = getenv("QUINDREL_MSG_WAIT_S");
  if (!env || !*env) return kDefaultWaitS * 1000L;
  char* end = nullptr;
  long s = strtol(env, &end, 10);
  return *end || s < 1 || s > 86400 ? kDefaultWaitS * 1000L : s * 1000L;
}

const int kLockedTooLong = -2;  // OpenLocked: the lock stayed taken
bool g_logHeld = false;         // the last record found the lock taken too long: try once, do not wait

int32_t g_mask = 0;                    // nothing is written before Msg_Init
char g_file[PATH_MAX] = "msg.dat";
char g_backup[PATH_MAX + 8] = "msg.old";
int32_t g_threshold = kDefaultThreshold;
int32_t g_count = 0;                   // records of this process since start or the last rotation

void (*g_sleep)(int ms) = nullptr;  // a test's, in place of the sleep

void SleepMs(int ms) {
  if (g_sleep) {
    g_sleep(ms);
    return;
  }
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The errors of the rotation's delete and rename that another process's hold on a file can cause, and
// that pass once it lets go.
bool IsRetried(int e) { return e == EBUSY || e == EACCES || e == ETXTBSY; }

// EACCES may pass, but it usually means a folder that stays unwritable: retried without limit it would
// hang the run (and every other writer) for good.
const int kAccessRetries = 30;  // about ten seconds

// True when errno e is to be retried after *tries earlier retries (counted here).
bool RetryAgain(int e, int* tries) {
  if (!IsRetried(e)) return false;
  if (e == EACCES && ++*tries > kAccessRetries) return false;
  return true;
}

// Appends at most n bytes of src to the text at *pos in buf (size bytes), keeping the NUL.
void Append(char* buf, size_t size, size_t* pos, const char* src, size_t n) {
  if (*pos >= size) return;
  size_t room = size - 1 - *pos;
  if (n > room) n = room;
  memcpy(buf + *pos, src, n);
  *pos += n;
  buf[*pos] = '\0';
}

void AppendText(char* buf, size_t size, size_t* pos, const char* src) {
  Append(buf, size, pos, src, strlen(src));
}

// Appends a free text as the value of a line: a CR or LF inside it would end the line early, and a byte
// 0xFE would start a record of its own for every reader, so each becomes a blank. The program's own
// texts hold none of them; the start record's arguments may.
void AppendValue(char* buf, size_t size, size_t* pos, const char* src, size_t n) {
  const size_t from = *pos;
  Append(buf, size, pos, src, n);
  for (size_t i = from; i < *pos; i++) {
    if (buf[i] == '\r' || buf[i] == '\n' || buf[i] == '\xFE') buf[i] = ' ';
  }
}

// Builds lines 1 to 7 into head (kMaxHead + 1 bytes) and returns their length. The words of line 4 come
// from the record's own MsgArt, not from the masked type.
//
// Lines 1 to 7 have a buffer of 999 characters, and nothing bounded the texts put into it. Here the two
// free texts are cut so that the lines stay within 999 characters: Funktion keeps at most 128 characters
// (operation names are short), Message keeps what room is left. The line structure always stays whole.
size_t BuildHead(const MsgRec* rec, char* head) {
  const size_t size = kMaxHead + 1;
  time_t now = time(nullptr);
  struct tm lt;
  memset(&lt, 0, sizeof lt);
  localtime_r(&now, &lt);

  char line[64];
  size_t pos = 0;
  head[0] = '\0';
  AppendText(head, size, &pos, "\xFE\r\n");
  strftime(line, sizeof line, "System-Date: %d.%m.%y\r\n", &lt);
  AppendText(head, size, &pos, line);
  strftime(line, sizeof line, "System-Time: %H:%M:%S\r\n", &lt);
  AppendText(head, size, &pos, line);

  AppendText(head, size, &pos, "MsgArt_____: ");
  static const struct { int32_t bit; const char* word; } kWords[] = {
      {kMsgData, "DMSG "}, {kMsgText, "SMSG "}, {kMsgFehler, "FMSG "}, {kMsgWarnung, "WMSG "},
      {kMsgCheck, "CMSG "}};
  for (const auto& w : kWords) {
    if (rec->MsgArt & w.bit) AppendText(head, size, &pos, w.word);
  }
  AppendText(head, size, &pos, "\r\n");

  char code[48];
  snprintf(code, sizeof code, "ErrorCode__: %d\r\n", static_cast<int>(rec->ErrorCode));

  const char* message = rec->Message ? rec->Message : "";
  const char* funktion = rec->Funktion ? rec->Funktion : "";
  const size_t frame = 2 * (13 + 2);  // "Message____: " / "Funktion___: " and their CR LF
  size_t room = kMaxHead - pos - strlen(code) - frame;
  size_t nf = strlen(funktion);
  if (nf > kMaxFunktion) nf = kMaxFunktion;
  size_t nm = strlen(message);
  if (nm > room - nf) nm = room - nf;

  AppendText(head, size, &pos, "Message____: ");
  AppendValue(head, size, &pos, message, nm);
  AppendText(head, size, &pos, "\r\n");
  AppendText(head, size, &pos, "Funktion___: ");
  AppendValue(head, size, &pos, funktion, nf);
  AppendText(head, size, &pos, "\r\n");
  AppendText(head, size, &pos, code);
  return pos;
}

// Writes all n bytes; false on any failing write.
bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Creates every missing folder on the way to the file (mkdir -p of its directory). Failures are left
// to the open that follows.
void MakeParentDirs(const char* file) {
  char dir[PATH_MAX];
  snprintf(dir, sizeof dir, "%s", file);
  char* slash = strrchr(dir, '/');
  if (slash == nullptr || slash == dir) return;
  *slash = '\0';
  for (char* p = dir + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    mkdir(dir, 0777);
    *p = '/';
  }
  mkdir(dir, 0777);
}

// Opens the log file for appending (created when missing) and takes its lock, waiting in 333 ms steps
// while another process holds it. The lock is good only while the path still names the locked file:
// another writer may have renamed it to the backup while we waited, and then the path is opened anew.
// A missing folder is created once. Returns the descriptor, -1 (the record is dropped), or
// kLockedTooLong when the lock stayed taken past the bound (at once while g_logHeld).
int OpenLocked() {
  bool madeDirs = false;
  long waited = 0;
  const long bound = g_logHeld ? 0 : LockWaitMs();
  for (;;) {
    int fd = open(g_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EINTR) continue;
      // A missing folder would lose every record: create it and try once more.
      if (errno == ENOENT && !madeDirs) {
        madeDirs = true;
        MakeParentDirs(g_file);
        continue;
      }
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      close(fd);
      if (e == EWOULDBLOCK) {
        if (waited >= bound) return kLockedTooLong;
        SleepMs(kRetryMs);
        waited += kRetryMs;
        continue;
      }
      if (e == EINTR) continue;
      return -1;
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0) {
      close(fd);
      return -1;
    }
    if (stat(g_file, &named) != 0) {
      int e = errno;
      close(fd);
      if (e == ENOENT) continue;  // renamed away, not yet started anew
      return -1;
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    return fd;
  }
}

// Rotation step 1: delete the backup, retrying the errors above; anything else ends the step (a
// missing backup is normal).
void DeleteBackup() {
  int tries = 0;
  while (unlink(g_backup) != 0) {
    if (errno == EINTR) continue;
    if (!RetryAgain(errno, &tries)) return;
    SleepMs(kRetryMs);
  }
}

// Rotation step 2: rename the log file to the backup name, retrying the errors above. Returns 0 or the
// errno of the last attempt.
int RenameToBackup() {
  int tries = 0;
  while (rename(g_file, g_backup) != 0) {
    int e = errno;
    if (e == EINTR) continue;
    if (!RetryAgain(e, &tries)) return e;
    SleepMs(kRetryMs);
  }
  return 0;
}

}  // namespace

void Msg_MakeBackupName(const char* name, char* out, size_t size) {
  if (size == 0) return;
  size_t n = strlen(name);
  const char* base = strrchr(name, '/');
  base = base ? base + 1 : name;
  const char* dot = strrchr(base, '.');
  size_t keep = dot ? static_cast<size_t>(dot - name) : n;
  snprintf(out, size, "%.*s.old", static_cast<int>(keep), name);
}

void Msg_Init(int32_t mask, const char* name) {
  g_mask = mask;
  g_logHeld = false;
  if (name == nullptr || name[0] == '\0') name = "msg.dat";
  // Longer than 64 characters is allowed: Linux paths (a temporary folder) often are.
  snprintf(g_file, sizeof g_file, "%s", name);
  for (char* p = g_file; *p; ++p) {
    if (*p == '\\') *p = '/';  // a name written with backslashes (".\Msg\Quindrel.Txt") means ./Msg/Quindrel.Txt
  }
  g_threshold = kDefaultThreshold;
  Msg_MakeBackupName(g_file, g_backup, sizeof g_backup);
}

void Msg_SetThreshold(int32_t threshold) { g_threshold = threshold; }
int32_t Msg_WriteCount() { return g_count; }
void Msg_ResetCount() { g_count = 0; }
const char* Msg_FileName() { return g_file; }
const char* Msg_BackupName() { return g_backup; }

static void (*g_listen)(void*, const MsgRec*);
static void* g_listenCtx;

void Msg_SetListener(void (*listen)(void* ctx, const MsgRec* rec), void* ctx) {
  g_listen = listen;
  g_listenCtx = ctx;
}

static void (*g_before)();

void Msg_SetBeforeWrite(void (*before)()) { g_before = before; }

void Msg_SetSleep(void (*sleep)(int ms)) { g_sleep = sleep; }

// The record as it would stand in the file, on standard error, after a note the first time: another
// process holds the log's lock past the bound, and the record must not be lost nor the run stop.
static void ToStandardError(const MsgRec* rec, int32_t type, const char* head, size_t headLen) {
  if (!g_logHeld) {
    g_logHeld = true;
    fprintf(stderr,
            "quindrel: the message log %s has stayed locked by another process for %ld s: its records go to "
            "standard error until the lock is free\n",
            g_file, LockWaitMs() / 1000);
  }
  fflush(stderr);
  bool ok = WriteAll(2, head, headLen);
  if (ok && (type & kMsgData)) {
    if (rec->Daten != nullptr && rec->DatenLen > 0) ok = WriteAll(2, rec->Daten, static_cast<size_t>(rec->DatenLen));
    ok = ok && WriteAll(2, "\r\n", 2);
  }
  if (ok && (type & kMsgText)) {
    const char* text = rec->Zusatz ? rec->Zusatz : "";
    ok = WriteAll(2, text, strlen(text)) && WriteAll(2, "\r\n", 2);
  }
}

// Rotation runs under the lock, so no other writer is inside a record of the file being renamed;
// whoever waits on it finds the path renamed when it gets the lock, and opens the new file. Returns the
// descriptor the record goes to, or a negative value: the record is dropped (fd closed), or went to
// standard error.
static int RotateWhenFull(int fd, const MsgRec* rec, int32_t type, const char* head, size_t headLen) {
  if (g_count <= g_threshold) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  if (st.st_size == 0) {
    // The open has just started this file (someone removed the log): nothing to keep, and renaming
    // it would replace a backup full of records with an empty one, and a failing rename here would
    // drop every later record; this file simply is the new one.
    g_count = 0;
    return fd;
  }
  DeleteBackup();
  if (RenameToBackup() != 0) {
    close(fd);
    return -1;  // dropped; the count stays and the next record tries again
  }
  g_count = 0;
  close(fd);  // the descriptor now holds the backup; the record goes into a new file
  fd = OpenLocked();
  if (fd == kLockedTooLong) ToStandardError(rec, type, head, headLen);
  return fd;
}

// A record is written whole or not at all: a disk that fills in the middle of it would leave half a
// record, which every reader after it would take for the start of the next. Under the lock nobody
// else appends, so cutting the file back to where the record began removes exactly what was written.
// Closes fd.
static void WriteWhole(int fd, const MsgRec* rec, int32_t type, const char* head, size_t headLen) {
  struct stat before;
  if (fstat(fd, &before) != 0) {
    close(fd);
    return;
  }
  static const char kCrLf[] = "\r\n";
  bool ok = WriteAll(fd, head, headLen);
  if (ok && (type & kMsgData)) {
    if (rec->Daten != nullptr && rec->DatenLen > 0) {
      ok = WriteAll(fd, rec->Daten, static_cast<size_t>(rec->DatenLen));
    }
    ok = ok && WriteAll(fd, kCrLf, 2);
  }
  if (ok && (type & kMsgText)) {
    // The text block of type 2 is the caller's Zusatz as it stands.
    const char* text = rec->Zusatz ? rec->Zusatz : "";
    ok = WriteAll(fd, text, strlen(text)) && WriteAll(fd, kCrLf, 2);
  }
  ok = ok && fdatasync(fd) == 0;
  if (!ok) {
    // Whatever came of the cut, the record is dropped; a cut that failed too is the best there was.
    if (ftruncate(fd, before.st_size) == 0) fdatasync(fd);
    close(fd);
    return;
  }
  if (close(fd) == 0) ++g_count;
}

void Msg_Write(const MsgRec* rec) {
  if (rec == nullptr) return;
  if (g_before) g_before();
  const int32_t type = rec->MsgArt & g_mask;
  if (type <= 0) return;
  if (g_listen) {
    g_listen(g_listenCtx, rec);
    return;
  }

  char head[kMaxHead + 1];
  const size_t headLen = BuildHead(rec, head);

  int fd = OpenLocked();
  if (fd == kLockedTooLong) {
    ToStandardError(rec, type, head, headLen);
    return;
  }
  if (fd < 0) return;
  if (g_logHeld) {
    g_logHeld = false;
    fprintf(stderr, "quindrel: the message log %s is free again: the records go to it\n", g_file);
  }
  fd = RotateWhenFull(fd, rec, type, head, headLen);
  if (fd < 0) return;
  WriteWhole(fd, rec, type, head, headLen);
}

void Msg_Fehler(const char* funktion, const char* message, int32_t code) {
  MsgRec m = {};
  m.Funktion = funktion;
  m.Message = message;
  m.MsgArt = kMsgFehler;
  m.ErrorCode = code;
  Msg_Write(&m);
}
