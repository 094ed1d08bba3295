// quindrel-admin demo: fills an empty database with a plausible plant, deterministically from a seed.
#include "tools/demo/AdminDemo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbSchema.h"
#include "runtime/Civil.h"

namespace {

// splitmix64: small, fast, and the same sequence on every platform.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Range(int lo, int hi) { return lo + (int)(Next() % (uint64_t)(hi - lo + 1)); }
  bool Chance(double p) { return (double)(Next() >> 11) / 9007199254740992.0 < p; }
};

int64_t DaysFromCivil(int y, int m, int d) { return Civil_DaysFromDate(y, m, d); }

struct Civil { int y, m, d; };

Civil CivilFromDays(int64_t z) {
  int64_t y, m, d;
  Civil_DateFromDays(z, &y, &m, &d);
  return {(int)y, (int)m, (int)d};
}

// "YYYY-MM-DD HH:MM:00" of a day and a minute offset from its midnight (may pass into the next day).
std::string Iso(int64_t day, int minutes) {
  int64_t d = day + (minutes >= 0 ? minutes / 1440 : -((1439 - minutes) / 1440));
  int m = (int)(minutes - (d - day) * 1440);
  Civil c = CivilFromDays(d);
  char buf[24];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", c.y, c.m, c.d, m / 60, m % 60);
  return buf;
}

std::string Ymd(int64_t day) {
  Civil c = CivilFromDays(day);
  char buf[12];
  snprintf(buf, sizeof buf, "%04d%02d%02d", c.y, c.m, c.d);
  return buf;
}

std::string Num(const char* fmt, int v) {
  char buf[32];
  snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

struct Rule {
  const char* num;
  const char* psm;
  int mav, mab, nov, nob, sol;
};

// Working-time rules. Each has two versions: the second, valid from the middle of the demo's days,
// starts the shift a quarter of an hour earlier.
const Rule kRules[] = {
    {"FRUEH", "P1", 300, 930, 360, 870, 480},   // early shift 06:00-14:30
    {"SPAET", "P2", 780, 1410, 840, 1350, 480},  // late shift 14:00-22:30
    {"NACHT", "P3", 1260, 420, 1320, 360, 450},  // night shift 22:00-06:00, ends after midnight
    {"TAG", "P4", 420, 1020, 450, 990, 480},     // day work 07:30-16:30
    {"FREI", "", 0, 0, 0, 0, 0},                 // day off
};

struct Break { const char* model; int lfd, von, bis; };
const Break kBreaks[] = {
    {"P1", 1, 540, 570},                                            // one break
    {"P2", 1, 1080, 1110}, {"P2", 2, 1260, 1275},                   // two
    {"P3", 1, 120, 150},                                            // after midnight: the next day
    {"P4", 1, 540, 555},   {"P4", 2, 720, 765}, {"P4", 3, 900, 910},  // three
};

// Inserts rows until the first failure; every loop of Generate stops as soon as ok() is false, so a
// disk that fills ends the demo at once instead of walking the rest of the plant for nothing. The
// statements come from the tables' descriptions (Db_InsertValues): a column the demo leaves out is
// NULL, and a clock column gets the database's clock.
struct Loader {
  DbBackend* be;
  DbStatus st = kDbOk;
  long rows = 0;
  bool ok() const { return st == kDbOk; }
  void Insert(const char* table, const std::vector<DbColumnValue>& values) {
    if (st) return;
    st = Db_InsertValues(be, table, values);
    if (st == kDbOk) rows++;
  }
};

DbArg T(const std::string& s) { return DbArgText(s.c_str()); }

DbStmt kCount = DB_STMT("Demo_Count", "select count(*) from Kvs510Prv");

// The calendar reaches this many days past the last day of work (shifts and windows look ahead).
const int kCalendarAfter = 40;

const int kOrders = 30, kPlaces = 14;

struct Plant {
  int persons = 50;
  int days = 20;
  int64_t from = 0;
  uint64_t seed = 1;
};

struct StepRow {
  int sa;
  std::string apl, apk, app;
  int begin, end;  // minutes from the day's midnight
  const char* bmk;
  const char* emk;
  int rau;
};

// The factory calendar, well around the days, for the offsets of shifts and windows.
void Calendar(const Plant& plant, Loader& L) {
  for (int64_t d = plant.from - 40; d < plant.from + plant.days + kCalendarAfter && L.ok(); d++) {
    Civil c = CivilFromDays(d);
    L.Insert("KvSystem.Kvs133Bak", {{"BakDtm", T(Iso(d, 0))}, {"BakJhr", DbArgInt(c.y)}, {"BakMon", DbArgInt(c.m)},
                                    {"BakTag", DbArgInt(c.d)}, {"BakWch", DbArgInt(Civil_IsoWeek(d))},
                                    {"BakWtg", DbArgInt(Civil_Weekday(d))}, {"BakJtg", DbArgInt(Civil_DayOfYear(d))}});
  }
}

// The working-time rules in their two versions, the break models, and the run parameters.
void Rules(const Plant& plant, Loader& L) {
  for (const Rule& r : kRules) {
    int shift = r.sol ? -15 : 0;
    for (int late = 0; late < 2; late++)
      L.Insert("Kvs140Azv", {{"AzvNum", DbArgText(r.num)},
                             {"AzvGvo", T(Iso(late ? plant.from + plant.days / 2 : plant.from - 400, 0))},
                             {"AzvPsm", DbArgText(r.psm)},
                             {"AzvMav", DbArgInt((r.mav + late * shift + 1440) % 1440)},
                             {"AzvMab", DbArgInt(r.mab)},
                             {"AzvNov", DbArgInt((r.nov + late * shift + 1440) % 1440)},
                             {"AzvNob", DbArgInt(r.nob)},
                             {"AzvGlv", DbArgInt(0)},
                             {"AzvGlb", DbArgInt(0)},
                             {"AzvKev", DbArgInt(0)},
                             {"AzvKeb", DbArgInt(0)},
                             {"AzvSol", DbArgInt(r.sol)}});
  }
  for (const Break& b : kBreaks)
    L.Insert("Kvs143Pse", {{"PseNum", DbArgText(b.model)}, {"PseLfd", DbArgInt(b.lfd)}, {"PseVon", DbArgInt(b.von)},
                           {"PseBis", DbArgInt(b.bis)}, {"PseMin", DbArgInt(0)}, {"PseMax", DbArgInt(0)},
                           {"PseInt", DbArgInt(0)}, {"PsePse", DbArgInt(0)}});
  // Valid today whenever the demo is run.
  L.Insert("Kvs591Nzp", {{"NzpAkz", DbArgInt(1)}, {"NzpGvn", T("2000-01-01 00:00:00")},
                         {"NzpGbi", T("2099-12-31 00:00:00")}, {"NzpAak", DbArgInt(1)}, {"NzpAwt", DbArgInt(0)},
                         {"NzpKjh", DbArgInt(0)}, {"NzpKmn", DbArgInt(0)}, {"NzpKwo", DbArgInt(0)},
                         {"NzpKtg", DbArgInt(0)}, {"NzpAan", DbArgInt(0)}, {"NzpVfh", DbArgInt(0)},
                         {"NzpNfh", DbArgInt(0)}, {"NzpAus", DbArgText("")}, {"NzpMrk", DbArgInt(0)}});
}

// The orders the steps are booked on.
void Orders(const Plant& plant, Loader& L, Rng& rng) {
  for (int o = 1; o <= kOrders && L.ok(); o++)
    L.Insert("Kvs501Apk", {{"ApkApk", T(Num("A%07d", o))}, {"ApkBz1", T(Num("Demo order %d", o))},
                           {"ApkTnr", T(Num("T-%06d", 1000 + o * 7))}, {"ApkKun", T(Num("K%04d", o % 9))},
                           {"ApkSme", DbArgDbl(rng.Range(10, 500))}, {"ApkIme", DbArgInt(0)},
                           {"ApkBgs", T(Iso(plant.from - 30, 0))}, {"ApkEns", T(Iso(plant.from + plant.days + 30, 0))},
                           {"ApkSts", DbArgInt(1)}});
}

// The attendance day row and its booking pairs of a person-day, from arrive to leave (minutes from the
// day's midnight).
void Clockings(Loader& L, Rng& rng, const std::string& pnr, int64_t day, int arrive, int leave) {
  // The time columns hold the whole moment, as a terminal writes them.
  L.Insert("Kvs327Tag", {{"TagPnr", T(pnr)}, {"TagTag", T(Iso(day, 0))}, {"TagVon", T(Iso(day, arrive))},
                         {"TagUhr", T(Iso(day, arrive))}, {"TagBis", T(Iso(day, leave))},
                         {"TagEnd", T(Iso(day, leave))}, {"TagTgb", DbArgText(rng.Chance(0.03) ? "K" : "")},
                         {"TagOne", DbArgInt(0)}});
  auto pair = [&](int b, int e) {
    int eMin = e % 1440 == 0 && e > b ? 1440 : e % 1440;
    L.Insert("Kvs328Bup", {{"BupPnr", T(pnr)}, {"BupVon", T(Iso(day, b))}, {"BupUhr", T(Iso(day, b))},
                           {"BupFkt", DbArgInt(1)}, {"BupBis", T(Iso(day, e))}, {"BupEnd", T(Iso(day, e))},
                           {"BupFfk", DbArgInt(2)}, {"BupTvo", DbArgInt(b % 1440)}, {"BupTbi", DbArgInt(eMin)},
                           {"BupAvo", DbArgInt(0)}, {"BupAbi", DbArgInt(0)}, {"BupWzv", DbArgInt(0)},
                           {"BupWzb", DbArgInt(0)}});
  };
  if (!rng.Chance(0.1)) {  // some days have no booking pair
    if (rng.Chance(0.25)) {
      int brk = arrive + (leave - arrive) / 2 + rng.Range(-30, 30);
      pair(arrive, brk);
      pair(brk + rng.Range(15, 40), leave);
    } else {
      pair(arrive, leave);
    }
  }
}

// The work steps of a day's attendance from arrive to leave, in the order of the generator's draws.
std::vector<StepRow> Steps(Rng& rng, int arrive, int leave) {
  // Work steps in a row through the attendance, now and then two at once, rarely a dozen.
  std::vector<StepRow> steps;
  int n = rng.Range(1, 4), t = arrive + rng.Range(0, 15);
  for (int k = 0; k < n; k++) {
    int len = (leave - t) / (n - k) - rng.Range(0, 20);
    if (len < 10) break;
    bool pa = rng.Chance(0.5);
    std::string apl = Num("APL%02d", rng.Range(1, kPlaces));
    std::string apk = Num("A%07d", rng.Range(1, kOrders)), app = Num("%04d", 10 * rng.Range(1, 4));
    StepRow s{1, apl, apk, app, t, t + len, pa ? "PA" : "BG", pa ? "PE" : "EG", rng.Chance(0.6) ? 1 : 3};
    steps.push_back(s);
    if (rng.Chance(0.2) && len > 60) {
      int ib = t + rng.Range(10, len / 2), ie = ib + rng.Range(5, 30);
      bool pu = rng.Chance(0.5);
      steps.push_back({2, apl, apk, app, ib, ie, pu ? "PU" : "UG", pu ? "PW" : "WG", s.rau});
    }
    if (rng.Chance(0.12) && len > 40) {
      int pb = t + rng.Range(5, len / 2);
      steps.push_back({1, Num("APL%02d", kPlaces + 1), Num("A%07d", rng.Range(1, kOrders)), "0010", pb,
                       pb + rng.Range(10, len / 2), "PA", "PE", 1});
    }
    t += len + rng.Range(0, 10);
  }
  if (rng.Chance(0.01)) {
    for (int k = 0; k < 12; k++)
      steps.push_back({1, Num("MAS%02d", k + 1), Num("A%07d", 1 + k % kOrders), "0010", arrive + 60 + k,
                       arrive + 150 + k * 3, "BG", "EG", 3});
  }
  return steps;
}

// Person p's time model of day i of the plant, its clockings and its step rows; nothing more where the
// day has no time model, is a day off, or the person is absent.
void Day(const Plant& plant, Loader& L, Rng& rng, const std::string& pnr, int p, int i) {
  bool dayWorker = p % 4 == 0;
  int64_t day = plant.from + i;
  int wd = Civil_Weekday(day);
  const Rule* rule = &kRules[4];
  if (wd <= 5) rule = dayWorker ? &kRules[3] : &kRules[((day + 3) / 7 + p) % 3];  // shifts rotate weekly
  if (wd <= 5 && rng.Chance(0.03)) return;  // no time model: the day is not computed
  bool late = i >= plant.days / 2;            // the second rule version is in force
  int nov = rule->nov - (late && rule->sol ? 15 : 0), nob = rule->nob;
  int mav = rule->mav - (late && rule->sol ? 15 : 0), mab = rule->mab;
  L.Insert("Kvs329Ztg", {{"ZtgPnr", T(pnr)}, {"ZtgVon", T(Iso(day, 0))}, {"ZtgAzt", DbArgText(rule->num)},
                         {"ZtgAgr", DbArgText("G1")}, {"ZtgTtp", DbArgText(rule->sol ? "AT" : "WE")}});
  if (rule->sol && rng.Chance(0.04)) {  // a personal frame for the day
    nov += 30; nob += 30; mav += 30; mab += 30;
    L.Insert("Kvs322Gaz", {{"GazPnr", T(pnr)}, {"GazDtm", T(Iso(day, 0))}, {"GazMav", DbArgInt(mav % 1440)},
                           {"GazMab", DbArgInt(mab % 1440)}, {"GazNov", DbArgInt(nov % 1440)},
                           {"GazNob", DbArgInt(nob % 1440)}, {"GazKev", DbArgInt(0)}, {"GazGlv", DbArgInt(0)},
                           {"GazGlb", DbArgInt(0)}, {"GazKeb", DbArgInt(0)}, {"GazSol", DbArgInt(0)}});
  }
  if (!rule->sol) return;
  if (rng.Chance(0.05)) {  // a personal window for the first break of the model
    for (const Break& b : kBreaks)
      if (strcmp(b.model, rule->psm) == 0 && b.lfd == 1)
        L.Insert("Kvs323Gps", {{"GpsPnr", T(pnr)}, {"GpsDtm", T(Iso(day, 0))}, {"GpsLfd", DbArgInt(1)},
                               {"GpsVon", DbArgInt(b.von + 30)}, {"GpsBis", DbArgInt(b.bis + 30)},
                               {"GpsMin", DbArgInt(0)}, {"GpsMax", DbArgInt(0)}, {"GpsInt", DbArgInt(0)},
                               {"GpsPse", DbArgInt(0)}});
  }
  if (rng.Chance(0.04)) return;  // absent
  int end = nob < nov ? nob + 1440 : nob;
  int arrive = nov + rng.Range(-25, 8), leave = end + rng.Range(-10, 35);
  if (arrive < 0) arrive = 0;
  Clockings(L, rng, pnr, day, arrive, leave);
  std::vector<StepRow> steps = Steps(rng, arrive, leave);
  Civil c = CivilFromDays(day);
  for (const StepRow& s : steps)
    L.Insert("Kvs590Nza", {{"NzaSa", DbArgInt(s.sa)}, {"NzaApl", T(s.apl)}, {"NzaApk", T(s.apk)},
                           {"NzaApp", T(s.app)}, {"NzaPnr", T(pnr)}, {"NzaDtm", T(Iso(day, s.begin))},
                           {"NzaEdt", T(Iso(day, s.end))}, {"NzaBmk", DbArgText(s.bmk)},
                           {"NzaEmk", DbArgText(s.emk)}, {"NzaRau", DbArgInt(s.rau)},
                           {"NzaJwo", T(Num("%04d", c.y))}, {"NzaTtp", DbArgText("AT")},
                           {"NzaWoc", DbArgInt(Civil_IsoWeek(day))}, {"NzaWtg", DbArgInt(wd)},
                           {"NzaJtg", DbArgInt(Civil_DayOfYear(day))}, {"NzaErf", DbArgText("DEMO")}});
}

// Person p with the shop-floor state left from before the first day, and its days.
void Person(const Plant& plant, Loader& L, Rng& rng, int p, std::vector<int>* takingPart) {
  std::string pnr = Num("%08d", p);
  bool takesPart = p % 23 != 5;  // a few persons do not take part in the computation
  if (takesPart) takingPart->push_back(p);
  L.Insert("Kvs510Prv", {{"PrvPnr", T(pnr)}, {"PrvGvo", T(Iso(plant.from - 400, 0))},
                         {"PrvKst", T(Num("KST%03d", p % 7))}, {"PrvPzm", DbArgInt(takesPart ? 1 : 0)},
                         {"PrvSta", DbArgInt(1)}, {"PrvNam", T(Num("Person %d", p))}, {"PrvOrt", DbArgText("Demo")}});
  // The shop-floor state left from before the first day; some of it interrupted.
  if (rng.Chance(0.5)) {
    int o = rng.Range(1, kOrders);
    bool interrupted = rng.Chance(0.3);
    // The values in the order of the generator's draws.
    L.Insert("Kvs565Map", {{"MapBnr", DbArgInt(p)}, {"MapObj", DbArgText("MPA")}, {"MapPnr", T(pnr)},
                           {"MapApl", T(Num("APL%02d", rng.Range(1, kPlaces)))}, {"MapApk", T(Num("A%07d", o))},
                           {"MapApp", T(Num("%04d", 10 * rng.Range(1, 4)))}, {"Map00E", DbArgText("0")},
                           {"Map00R", DbArgText(rng.Chance(0.5) ? "1" : "0")},
                           {"Map00A", DbArgText(rng.Chance(0.3) ? "1" : "0")},
                           {"Map00U", DbArgText(interrupted ? "1" : "0")}, {"Map00S", DbArgText("0")},
                           {"MapMdt", T(Iso(plant.from - 1, 0))},
                           {"MapMzt", T(Iso(plant.from - 1, 20 * 60 + rng.Range(0, 59)))},
                           {"MapErf", DbArgText("DEMO")}});
  }
  for (int i = 0; i < plant.days && L.ok(); i++) Day(plant, L, rng, pnr, p, i);
}

// Recalculation requests for a few person-days; one also asks for the correction markers.
void Markers(const Plant& plant, Loader& L, Rng& rng, const std::vector<int>& takingPart) {
  for (int k = 1; k <= 3 && !takingPart.empty() && L.ok(); k++) {
    int p = takingPart[rng.Range(0, (int)takingPart.size() - 1)];
    int64_t day = plant.from + rng.Range(0, plant.days - 1);
    for (int tries = 0; tries < 7 && Civil_Weekday(day) > 5; tries++) day = plant.from + rng.Range(0, plant.days - 1);
    L.Insert("Kvs563Mrk", {{"MrkKng", DbArgText("NZM")}, {"MrkApl", T(Ymd(day))}, {"MrkApk", DbArgText("")},
                           {"MrkApp", DbArgText("")}, {"MrkPnr", T(Num("%08d", p))},
                           {"MrkMdt", T(Iso(plant.from + plant.days - 1, 23 * 60 + k))}, {"MrkObj", DbArgText("PNR")},
                           {"MrkBnr", DbArgInt(k)}, {"MrkEsb", DbArgText(k == 2 ? "PZMKOR" : "")}});
  }
}

void Generate(const Plant& plant, Loader& L) {
  Rng rng{plant.seed};
  Calendar(plant, L);
  Rules(plant, L);
  Orders(plant, L, rng);
  std::vector<int> takingPart;
  for (int p = 1; p <= plant.persons && L.ok(); p++) Person(plant, L, rng, p, &takingPart);
  Markers(plant, L, rng, takingPart);
}

bool ParseInt(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (!*s || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

const char* Admin_DemoHelp() {
  return "Creates the schema when needed and fills an empty database with a demo plant: a factory calendar,\n"
         "early, late, night and day shifts with two rule versions, break models with one to three breaks,\n"
         "personal frames and break windows on some days, attendance rows and booking pairs, orders, work\n"
         "steps (some parallel, now and then a dozen at once) with interruptions, shop-floor states, a few\n"
         "persons not taking part, a run-control row valid today, and three recalculation markers, one of\n"
         "them carrying PZMKOR. Persons are numbered 00000001 upwards.\n"
         "  --persons N   persons (default 50)\n"
         "  --days D      calendar days of work (default 20)\n"
         "  --from DAY    first day, yyyymmdd (default: D days before today)\n"
         "  --seed S      the same seed and --from give the same database (default 1)";
}

int Admin_Demo(int argc, char** argv) {
  if (argc < 1) {
    fprintf(stderr, "quindrel-admin demo: expected DATABASE\n");
    return 2;
  }
  const char* db = argv[0];
  Plant plant;
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  int64_t today = DaysFromCivil(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  bool fromGiven = false;
  for (int i = 1; i < argc; i += 2) {
    const char* opt = argv[i];
    const char* val = i + 1 < argc ? argv[i + 1] : nullptr;
    long v = 0;
    bool ok = val != nullptr;
    if (ok && strcmp(opt, "--persons") == 0) {
      ok = ParseInt(val, 1, 99999999, &v);
      plant.persons = (int)v;
    } else if (ok && strcmp(opt, "--days") == 0) {
      ok = ParseInt(val, 1, 3660, &v);
      plant.days = (int)v;
    } else if (ok && strcmp(opt, "--seed") == 0) {
      ok = ParseInt(val, 0, 2147483647, &v);
      plant.seed = (uint64_t)v;
    } else if (ok && strcmp(opt, "--from") == 0) {
      ok = strlen(val) == 8 && ParseInt(val, 10000101, 99991231, &v);
      int y = (int)(v / 10000), m = (int)(v / 100 % 100), d = (int)(v % 100);
      ok = ok && m >= 1 && m <= 12 && d >= 1 && CivilFromDays(DaysFromCivil(y, m, d)).d == d;
      plant.from = DaysFromCivil(y, m, d);
      fromGiven = true;
    } else {
      ok = false;
    }
    if (!ok) {
      fprintf(stderr, "quindrel-admin demo: bad option '%s%s%s'\n", opt, val ? " " : "", val ? val : "");
      return 2;
    }
  }
  if (!fromGiven) plant.from = today - plant.days;
  // The batch reads four-digit years only; the calendar runs kCalendarAfter days past the last day.
  const int64_t lastDay = DaysFromCivil(9999, 12, 31);
  if (plant.from + plant.days - 1 + kCalendarAfter > lastDay) {
    fprintf(stderr,
            "quindrel-admin demo: %d days from %s reach beyond 31.12.9999 (the calendar runs %d days past "
            "the last day); the latest first day for %d days is %s\n",
            plant.days, Ymd(plant.from).c_str(), kCalendarAfter, plant.days,
            Ymd(lastDay - kCalendarAfter - plant.days + 1).c_str());
    return 2;
  }

  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> be = Db_OpenService(db, "", "", true, &st, &error);
  if (!be) {
    fprintf(stderr, "quindrel-admin demo: %s (status %d)\n", error.c_str(), st);
    return 1;
  }
  std::unique_ptr<DbRows> rows;
  if (be->Query(kCount, nullptr, 0, &rows) == kDbOk && rows->Next() && rows->Int(0) > 0) {
    fprintf(stderr, "quindrel-admin demo: %s already holds persons; the demo fills only an empty database\n",
            Db_ServiceShown(db).c_str());
    return 1;
  }
  Loader L{be.get()};
  if ((L.st = be->Exec("BEGIN")) == kDbOk) Generate(plant, L);
  if (L.st == kDbOk) L.st = be->Exec("COMMIT");
  if (L.st == kDbOk) L.st = Db_AnalyzeSchema(be.get());  // the planner's statistics for the new rows
  if (L.st) {
    fprintf(stderr, "quindrel-admin demo: %s (status %d)\n", be->LastError().c_str(), L.st);
    be->Exec("ROLLBACK");
    return 1;
  }
  printf("Demo plant in %s (%s): %d persons, %d days from %s, seed %llu, %ld rows.\n", Db_ServiceShown(db).c_str(),
         be->Kind(), plant.persons, plant.days, Ymd(plant.from).c_str(), (unsigned long long)plant.seed, L.rows);
  return 0;
}
