/*
 * Builds select texts from table descriptions, runs statements with text arguments and fetches
 * rows into records. It also converts between stamps, ISO texts, day numbers and moments for every
 * reader of read/.
 */
#include "read/ReadQuery.h"

#include "db/DbDb.h"

#include <cstdio>
#include <cstdlib>

#include "db/DbConv.h"
#include "nzm/MinSec.h"
#include "runtime/Dat.h"

std::string Read_SelectText(const DbCols& cols, const char* tail) {
  return "select " + Db_ColumnList(cols) + " from " + cols.t->name + tail;
}

int Read_Run(DbBackend* be, DbStmt& stmt, const std::vector<std::string>& values, std::unique_ptr<DbRows>* rows,
             std::string* error) {
  std::vector<DbArg> args;
  // The arguments point into the texts of values, which lives until Query has returned.
  for (const std::string& v : values) args.push_back(DbArgText(v.c_str()));
  // On the open session the writes still on their way come first, as for every read of the session:
  // explain reads back what its rolled-back computation wrote.
  if (be == Db_Session()) Db_Flush();
  DbStatus st = be->Query(stmt, args.data(), (int)args.size(), rows);
  if (st == kDbOk) return 0;
  *error = std::string(stmt.name) + ": " + be->LastError() + " (status " + std::to_string(st) + ")";
  rows->reset();
  return 1;
}

int Read_Fetch(const DbCols& cols, DbRows* rows, void* rec, const DbStmt& stmt, std::string* error) {
  DbStatus st = Db_FetchRow(cols, rows, rec, stmt.name);
  if (st == kDbOk) return 0;
  *error = std::string(stmt.name) + ": a number does not fit its field (status " + std::to_string(st) + ")";
  return 1;
}

std::string Read_Iso(int64_t moment) {
  char stamp[15], iso[20];
  Dat_SecToStamp(moment, stamp);
  // A stamp the conversion rejects gives an empty text.
  if (Db_StampToIso(stamp, iso) != kDbOk) return "";
  return iso;
}

int64_t Read_Moment(const char* date, const char* time) {
  if (!date[0]) return -1;
  char stamp[15];
  // Date and time are cut to 8 and 6 characters, so a full stamp passed as the date still yields
  // yyyymmdd. For example, "20261001" with "" gives 20261001000000.
  snprintf(stamp, sizeof stamp, "%.8s%.6s", date, time[0] ? time : "000000");
  return Dat_StampSec(stamp);
}

int32_t Read_DayNumber(const char* date) {
  char day[9];
  snprintf(day, sizeof day, "%.8s", date);  // a stamp's date part too
  return (int32_t)atoi(day);
}

int32_t Read_DayOf(int64_t moment) {
  char stamp[15];
  Dat_SecToStamp(moment, stamp);
  // Ending the stamp after yyyymmdd leaves only the day for atoi, so 20261001143000 becomes
  // 20261001.
  stamp[8] = '\0';
  return (int32_t)atoi(stamp);
}

int64_t Read_DayStart(int32_t day) {
  char date[16];
  // %08d pads the number to eight digits, giving the yyyymmdd text that Dat_DaySec reads.
  snprintf(date, sizeof date, "%08d", (int)day);
  return Dat_DaySec(date);
}

int64_t Read_Seconds(double minSec) { return MinSecToSec(minSec); }
