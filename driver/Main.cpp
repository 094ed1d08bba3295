#include "driver/Main.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/DbDb.h"
#include "driver/NzmLauf.h"
#include "driver/Params.h"
#include "driver/Progress.h"
#include "runtime/Msg.h"

namespace {

// Copies an argument into a run parameter of n characters, cutting a longer one.
void TakeArg(char* dst, const char* arg, size_t n) {
  strncpy(dst, arg, n);
  dst[n] = '\0';
}

// An environment variable that is set to anything but "" or "0".
bool EnvOn(const char* name) {
  const char* v = getenv(name);
  return v && *v && strcmp(v, "0") != 0;
}

// The last record of every run that connected: a scheduler reads the failed writes from it, and from
// the exit code when it asked for a strict one. The count stays in ErrorCode's 32 bits.
void LaufEnde(long personDays, long writesFailed) {
  char text[96];
  snprintf(text, sizeof text, "Ende Personentage:%ld Schreibfehler:%ld", personDays, writesFailed);
  Msg_Fehler("main", text, writesFailed > INT_MAX ? INT_MAX : (int32_t)writesFailed);
  if (isatty(2) || EnvOn("QUINDREL_SUMMARY"))
    fprintf(stderr, "quindrel: %ld person-days computed, %ld writes failed\n", personDays, writesFailed);
}

}  // namespace

int Main_Run(int argc, char** argv) {
  Params_Clear();
  Msg_Init(kMsgData | kMsgText | kMsgFehler, "Msg/Quindrel.Txt");
  const long daysBefore = Progress_PersonDays();
  const long failedBefore = Db_GetCounts().writesFailed - Nzm_ClaimsHeld();

  DbStatus st = dbConnect();
  if (st != kDbOk) {
    Msg_Fehler("dbConnect", "Fehlethafte Connect mit der DB ", st);
    // A database without an index that running safely rests on is refused; the operator learns which.
    if (strstr(Db_LastOpenError(), "the index ")) Msg_Fehler("dbConnect", Db_LastOpenError(), st);
    return 1;  // a run that never reached the database is a failure for whoever started it
  }

  // Slots not passed show as empty texts; the buffer bounds the text whatever the arguments' lengths.
  const char* a[5];
  for (int i = 0; i < 5; i++) a[i] = i + 1 < argc ? argv[i + 1] : "";
  char start[250];
  snprintf(start, sizeof start, "P1:%s P2:%s P3:%s P4:%s P5%s", a[0], a[1], a[2], a[3], a[4]);
  Msg_Fehler("main", start, -999);

  if (argc != 6) {
    Msg_Fehler("NZM_Ermitteln", "Anzahl Parameter <> 6", argc);
    dbCommit();
    LaufEnde(0, 0);
    return 0;
  }

  TakeArg(P1, argv[1], 8);
  TakeArg(P2, argv[2], 8);
  TakeArg(P3, argv[3], 8);
  TakeArg(P4, argv[4], 8);
  TakeArg(P5, argv[5], 9);

  if (strcmp(P3, "00000000") == 0 && strcmp(P4, "00000000") == 0)
    Nzm_MerkerLauf();
  else
    Nzm_ParameterLauf();

  dbCommit();
  const DbCounts c = Db_GetCounts();
  const long writesFailed = c.writesFailed - Nzm_ClaimsHeld() - failedBefore;
  LaufEnde(Progress_PersonDays() - daysBefore, writesFailed);
  if (getenv("QUINDREL_STATS")) {
    // For the benchmark: what the run asked of the database.
    fprintf(stderr, "quindrel: person-days %ld, writes %ld, single-row reads %ld, cursors %ld\n",
            Progress_PersonDays(), c.writes, c.reads, c.cursors);
  }
  // Exit code 0 stays the default: callers rely on it. A scheduler that wants to act on failed writes
  // asks for a code of their own.
  if (writesFailed > 0 && EnvOn("QUINDREL_STRICT_EXIT")) return kMainWritesFailed;
  return 0;
}
