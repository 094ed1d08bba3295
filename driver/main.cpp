// Entry point of the batch: five positional arguments (first day, last day, first person, last person,
// recorder text), credentials from the configuration file, exit code 0 once connected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "db/DbDb.h"
#include "driver/NzmLauf.h"
#include "driver/Params.h"
#include "driver/Progress.h"
#include "runtime/Msg.h"

// Copies an argument into a run parameter of n characters, cutting a longer one.
static void TakeArg(char* dst, const char* arg, size_t n) {
  strncpy(dst, arg, n);
  dst[n] = '\0';
}

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // SQLite frees a savepoint's journal at every commit; with glibc's default threshold that free shrinks
  // the heap and the next write grows it again, two system calls per row. Keep up to 4 MiB at the top.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
  Params_Clear();
  Msg_Init(kMsgData | kMsgText | kMsgFehler, "Msg/Quindrel.Txt");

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
  if (getenv("QUINDREL_STATS")) {
    // For the benchmark: what the run asked of the database.
    DbCounts c = Db_GetCounts();
    fprintf(stderr, "quindrel: person-days %ld, writes %ld, single-row reads %ld, cursors %ld\n",
            Progress_PersonDays(), c.writes, c.reads, c.cursors);
  }
  return 0;
}
