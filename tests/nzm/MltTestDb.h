// Fixture rows for the work-list and run tests: small inserts into a fresh test database, and readers
// for what the computation leaves in the work list, the protocol table and the message log. Stamps
// are written as the program writes them, "yyyymmddHHMMSS" (or "yyyymmdd"); "" stands for NULL.
#ifndef QUINDREL_TESTS_NZM_MLTTESTDB_H
#define QUINDREL_TESTS_NZM_MLTTESTDB_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "db/DbProt.h"
#include "driver/Params.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestRun.h"

// An SQL literal of a stamp: 'YYYY-MM-DD HH:MM:SS', or NULL for "".
inline std::string Fx_Iso(const std::string& stamp) {
  if (stamp.empty()) return "NULL";
  std::string s = stamp + std::string(14 - (stamp.size() < 14 ? stamp.size() : 14), '0');
  return "'" + s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" +
         s.substr(10, 2) + ":" + s.substr(12, 2) + "'";
}

// An SQL text literal, or NULL for a null pointer.
inline std::string Fx_Text(const char* text) { return text ? "'" + std::string(text) + "'" : "NULL"; }

// Calendar rows for every day from..to (yyyymmdd) except the gaps. Week, weekday and day of the year
// are derived simply; the computation only carries them.
inline void Fx_Kalender(const std::string& from, const std::string& to, const std::vector<std::string>& gaps = {}) {
  int y = atoi(from.substr(0, 4).c_str()), m = atoi(from.substr(4, 2).c_str()), d = atoi(from.substr(6, 2).c_str());
  for (int guard = 0; guard < 4000; guard++) {
    char day[9];
    snprintf(day, sizeof day, "%04d%02d%02d", y, m, d);
    if (std::string(day) > to) break;
    bool gap = false;
    for (const std::string& g : gaps) gap = gap || g == day;
    if (!gap) {
      int jtg = Dat_DayOfYear(d, m, y);
      TestDb_Exec("insert into KvSystem.Kvs133Bak (BakDtm, BakJhr, BakMon, BakTag, BakWch, BakWtg, BakJtg) values (" +
                  Fx_Iso(day) + ", " + std::to_string(y) + ", " + std::to_string(m) + ", " + std::to_string(d) +
                  ", " + std::to_string((jtg - 1) / 7 + 1) + ", " + std::to_string((jtg - 1) % 7 + 1) + ", " +
                  std::to_string(jtg) + ")");
    }
    if (++d > Dat_MonthDays(m, y)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  }
}

inline void Fx_Person(const std::string& pnr, int pzm) {
  TestDb_Exec("insert into Kvs510Prv (PrvPnr, PrvGvo, PrvPzm, PrvNam) values ('" + pnr + "', NULL, " +
              std::to_string(pzm) + ", 'Test')");
}

// A version of a working-time rule, valid from gvo.
inline void Fx_Regel(const std::string& num, const std::string& gvo, const char* psm, int mav, int mab, int nov,
                     int nob, int sol = 0) {
  TestDb_Exec("insert into Kvs140Azv (AzvNum, AzvGvo, AzvPsm, AzvMav, AzvMab, AzvNov, AzvNob, AzvGlv, AzvGlb, "
              "AzvKev, AzvKeb, AzvSol) values ('" + num + "', " + Fx_Iso(gvo) + ", " + Fx_Text(psm) + ", " +
              std::to_string(mav) + ", " + std::to_string(mab) + ", " + std::to_string(nov) + ", " +
              std::to_string(nob) + ", 11, 12, 13, 14, " + std::to_string(sol) + ")");
}

// The rule assigned to a person on a day.
inline void Fx_Ztg(const std::string& pnr, const std::string& day, const std::string& azt,
                   const char* agr = "AGR1", const char* ttp = "AT") {
  TestDb_Exec("insert into Kvs329Ztg (ZtgPnr, ZtgVon, ZtgAzt, ZtgAgr, ZtgTtp) values ('" + pnr + "', " +
              Fx_Iso(day) + ", '" + azt + "', " + Fx_Text(agr) + ", " + Fx_Text(ttp) + ")");
}

inline void Fx_Gaz(const std::string& pnr, const std::string& day, int mav, int mab, int nov, int nob) {
  TestDb_Exec("insert into Kvs322Gaz (GazPnr, GazDtm, GazMav, GazMab, GazNov, GazNob, GazKev, GazGlv, GazGlb, "
              "GazKeb, GazSol) values ('" + pnr + "', " + Fx_Iso(day) + ", " + std::to_string(mav) + ", " +
              std::to_string(mab) + ", " + std::to_string(nov) + ", " + std::to_string(nob) + ", 1, 2, 3, 4, 5)");
}

// The attendance day row of a person and day, from von to bis (stamps).
inline void Fx_Tag(const std::string& pnr, const std::string& day, const std::string& von, const std::string& bis,
                   const char* tgb = nullptr) {
  TestDb_Exec("insert into Kvs327Tag (TagPnr, TagTag, TagVon, TagUhr, TagBis, TagEnd, TagTgb, TagOne) values ('" +
              pnr + "', " + Fx_Iso(day) + ", " + Fx_Iso(von) + ", " + Fx_Iso(von) + ", " + Fx_Iso(bis) + ", " +
              Fx_Iso(bis) + ", " + Fx_Text(tgb) + ", 0)");
}

// The minute value of a stamp's time of day.
inline int Fx_Minuten(const std::string& stamp) {
  return stamp.size() < 12 ? 0 : atoi(stamp.substr(8, 2).c_str()) * 60 + atoi(stamp.substr(10, 2).c_str());
}

// A booking pair from von to bis (stamps); its minute values from the stamps unless given.
inline void Fx_Bup(const std::string& pnr, const std::string& von, const std::string& bis, int tvo = -1,
                   int tbi = -1) {
  if (tvo < 0) tvo = Fx_Minuten(von);
  if (tbi < 0) tbi = Fx_Minuten(bis);
  TestDb_Exec("insert into Kvs328Bup (BupPnr, BupVon, BupUhr, BupFkt, BupBis, BupEnd, BupFfk, BupTvo, BupTbi, "
              "BupAvo, BupAbi, BupWzv, BupWzb) values ('" + pnr + "', " + Fx_Iso(von) + ", " + Fx_Iso(von) +
              ", 0, " + Fx_Iso(bis) + ", " + Fx_Iso(bis) + ", 0, " + std::to_string(tvo) + ", " +
              std::to_string(tbi) + ", 0, 0, 0, 0)");
}

inline void Fx_Pse(const std::string& num, int lfd, int von, int bis) {
  TestDb_Exec("insert into Kvs143Pse (PseNum, PseLfd, PseVon, PseBis, PseMin, PseMax, PseInt, PsePse) values ('" +
              num + "', " + std::to_string(lfd) + ", " + std::to_string(von) + ", " + std::to_string(bis) +
              ", 0, 0, 0, 0)");
}

inline void Fx_Gps(const std::string& pnr, const std::string& day, int lfd, int von, int bis) {
  TestDb_Exec("insert into Kvs323Gps (GpsPnr, GpsDtm, GpsLfd, GpsVon, GpsBis, GpsMin, GpsMax, GpsInt, GpsPse) "
              "values ('" + pnr + "', " + Fx_Iso(day) + ", " + std::to_string(lfd) + ", " + std::to_string(von) +
              ", " + std::to_string(bis) + ", 0, 0, 0, 0)");
}

// A message state row of object "MPA" recorded at mdt (date) and mzt (stamp whose time counts).
inline void Fx_Map(const std::string& pnr, const std::string& mdt, const std::string& mzt, const std::string& apl,
                   const std::string& apk, const std::string& app, const char* u, const char* e = "1",
                   const char* r = "0", const char* a = "0") {
  TestDb_Exec("insert into Kvs565Map (MapBnr, MapObj, MapPnr, MapApl, MapApk, MapApp, Map00E, Map00R, Map00A, "
              "Map00U, Map00S, MapMdt, MapMzt) values (1, 'MPA', '" + pnr + "', '" + apl + "', '" + apk + "', '" +
              app + "', " + Fx_Text(e) + ", " + Fx_Text(r) + ", " + Fx_Text(a) + ", " + Fx_Text(u) + ", '9', " +
              Fx_Iso(mdt) + ", " + Fx_Iso(mzt) + ")");
}

// A result row of kind sa (1 work step, 2 interruption step, 6 step row) from dtm to edt.
inline void Fx_Nza(int sa, const std::string& apl, const std::string& apk, const std::string& app,
                   const std::string& pnr, const std::string& dtm, const std::string& edt, const char* bmk,
                   const char* emk, int rau = 0) {
  TestDb_Exec("insert into Kvs590Nza (NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt, NzaBmk, NzaEmk, "
              "NzaRau, NzaJwo, NzaTtp, NzaWoc, NzaWtg, NzaJtg) values (" + std::to_string(sa) + ", '" + apl +
              "', '" + apk + "', '" + app + "', '" + pnr + "', " + Fx_Iso(dtm) + ", " + Fx_Iso(edt) + ", " +
              Fx_Text(bmk) + ", " + Fx_Text(emk) + ", " + std::to_string(rau) + ", '1999', 'UT', 51, 5, 360)");
}

// The run-control row of action code 1, valid from gvn to gbi (both exclusive).
inline void Fx_Nzp(int aak, const std::string& gvn = "20000101", const std::string& gbi = "20991231") {
  TestDb_Exec("insert into Kvs591Nzp (NzpAkz, NzpGvn, NzpGbi, NzpAak, NzpAwt, NzpKjh, NzpKmn, NzpKwo, NzpKtg, "
              "NzpAan, NzpVfh, NzpNfh, NzpAus, NzpMrk, NzpAdt) values (1, " + Fx_Iso(gvn) + ", " + Fx_Iso(gbi) +
              ", " + std::to_string(aak) + ", 0, 0, 0, 0, 0, 5, 6, 7, 'OLD', 0, NULL)");
}

inline void Fx_Mrk(const char* kng, const char* apl, const std::string& pnr, const char* esb,
                   const std::string& mdt = "20040301120000", const char* apk = "AUF1", const char* app = "10") {
  TestDb_Exec("insert into Kvs563Mrk (MrkKng, MrkApl, MrkApk, MrkApp, MrkPnr, MrkMdt, MrkDat, MrkObj, MrkBnr, "
              "MrkEsb) values (" + Fx_Text(kng) + ", " + Fx_Text(apl) + ", " + Fx_Text(apk) + ", " + Fx_Text(app) +
              ", '" + pnr + "', " + Fx_Iso(mdt) + ", NULL, 'M_A', 0, " + Fx_Text(esb) + ")");
}

// The stamp secs seconds after stamp (yyyymmddHHMMSS), for rows just inside or outside a bound.
inline std::string Fx_Plus(const std::string& stamp, long secs) {
  struct tm t = {};
  t.tm_year = atoi(stamp.substr(0, 4).c_str()) - 1900;
  t.tm_mon = atoi(stamp.substr(4, 2).c_str()) - 1;
  t.tm_mday = atoi(stamp.substr(6, 2).c_str());
  t.tm_hour = atoi(stamp.substr(8, 2).c_str());
  t.tm_min = atoi(stamp.substr(10, 2).c_str());
  t.tm_sec = atoi(stamp.substr(12, 2).c_str()) + static_cast<int>(secs);
  time_t at = timegm(&t);
  struct tm out;
  gmtime_r(&at, &out);
  char buf[15];
  strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &out);
  return buf;
}

// The local date and time of t as "yyyymmddHHMMSS".
inline std::string Fx_Stamp(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  char buf[15];
  strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &lt);
  return buf;
}

// Rows of a query with the columns named in stampCols turned into "yyyymmddHHMMSS".
inline std::vector<std::string> Fx_Rows(const std::string& sql, std::vector<int> stampCols) {
  std::vector<std::string> out;
  for (const std::string& row : TestDb_Rows(sql)) {
    std::vector<std::string> cols;
    size_t at = 0, bar;
    while ((bar = row.find('|', at)) != std::string::npos) {
      cols.push_back(row.substr(at, bar - at));
      at = bar + 1;
    }
    cols.push_back(row.substr(at));
    std::string line;
    for (size_t c = 0; c < cols.size(); c++) {
      std::string v = cols[c];
      for (int s : stampCols)
        if (static_cast<size_t>(s) == c && v != "<NULL>") {
          char stamp[15];
          Db_IsoToStamp(v.c_str(), stamp);
          v = stamp;
        }
      line += (c ? "|" : "") + v;
    }
    out.push_back(line);
  }
  return out;
}

// The work list of a run stamp in reading order: "MltLfn|MltObj|MltMdt".
inline std::vector<std::string> Fx_Liste(const std::string& stamp) {
  return Fx_Rows("select MltLfn, MltObj, MltMdt from Kvs561Mlt where MltErf='Nza_MPA' and MltDat='" + stamp +
                     "' order by MltMdt, MltLfn",
                 {2});
}

// Every work-list entry, whatever its key.
inline std::vector<std::string> Fx_AlleEintraege() {
  return TestDb_Rows("select MltErf, MltDat, MltLfn from Kvs561Mlt order by MltDat, MltLfn");
}

// The protocol rows: "ErrPnr|ErrFnr|ErrEdt|ErrErf|ErrBer|ErrFun|ErrPgm|ErrApl|ErrBnr".
inline std::vector<std::string> Fx_Protokoll() {
  return Fx_Rows("select ErrPnr, ErrFnr, ErrEdt, coalesce(ErrErf,''), ErrBer, ErrFun, ErrPgm, coalesce(ErrApl,''), "
                 "ErrBnr from Kvs554Err order by ErrPnr, ErrEdt, ErrFnr",
                 {2});
}

// Each test logs into a file of its own; Fx_Meldungen gives its records as "Funktion|Message|ErrorCode".
inline std::string Fx_LogStarten() {
  std::string path = TestDb_TempDir() + "/Msg/Quindrel.Txt";
  Msg_Init(kMsgData | kMsgText | kMsgFehler, path.c_str());
  return path;
}

inline std::vector<std::string> Fx_Meldungen(const std::string& path) {
  std::vector<std::string> out;
  for (const std::vector<std::string>& rec : TestRun_LogRecords(path)) {
    std::string funktion, message, code;
    for (const std::string& line : rec) {
      if (line.compare(0, 13, "Funktion___: ") == 0) funktion = line.substr(13);
      if (line.compare(0, 13, "Message____: ") == 0) message = line.substr(13);
      if (line.compare(0, 13, "ErrorCode__: ") == 0) code = line.substr(13);
    }
    out.push_back(funktion + "|" + message + "|" + code);
  }
  return out;
}

// The base of the database suites: a fresh database of the parameter's kind, a log of its own, and the
// process-wide run parameters and recorder text cleared.
class MltDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    TESTDB_OPEN_OR_SKIP(GetParam());
    log_ = Fx_LogStarten();
    Params_Clear();
    Prot_SetErf("");
  }
  void TearDown() override { Db_Close(); }
  std::vector<std::string> Meldungen() const { return Fx_Meldungen(log_); }
  std::string log_;
};

#endif  // QUINDREL_TESTS_NZM_MLTTESTDB_H
