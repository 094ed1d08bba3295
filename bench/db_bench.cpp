// Micro-benchmarks of the hot table operations with 10,000 and with 1,000,000 rows in Kvs590Nza, on
// SQLite and, when QUINDREL_TEST_PG names a server, on PostgreSQL (in databases of their own). The cost of
// one operation should not grow by more than half between the two sizes: every selection must reach its
// rows through an index.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUINDREL_BENCH=ON -DQUINDREL_TESTS=OFF
//   cmake --build build-bench --target db_bench && build-bench/db_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbSchema.h"
#include "tests/support/PgScratch.h"

namespace {

// The fixture: persons with 20 days of 5 step rows each, so that a person-day holds the same rows at
// every size and only the table grows.
const int kDays = 20;
const int kSteps = 5;
const int kRowsPerPerson = kDays * kSteps;

const char* kColumns =
    "NzaSa,NzaApl,NzaApk,NzaApp,NzaPnr,NzaDtm,NzaEdt,NzaBmk,NzaEmk,NzaUbg,NzaRau,NzaEmo,NzaTtp,NzaJwo,NzaWoc,"
    "NzaWtg,NzaJtg,NzaNzr,NzaBzr,NzaUzr,NzaPzr,NzaNza,NzaBzA,NzaUza,NzaPza,NzaAbz,NzaIst,NzaPau,NzaErf,NzaTnr";

std::string FillSql(bool pg, long rows) {
  std::string n = std::to_string(rows - 1);
  if (pg)
    return std::string("INSERT INTO Kvs590Nza (") + kColumns +
           ") SELECT 6, 'APL' || (i % 5), 'APK000000001', '00010', to_char(i / 100, 'FM00000000'), "
           "timestamp '2004-03-01 07:00:00' + ((i / 5) % 20) * interval '1 day', "
           "timestamp '2004-03-01 16:00:00' + ((i / 5) % 20) * interval '1 day', 'BG', 'EG', '0000', 0, 'EMO', "
           "'AT', '2004', 10, 1, 61, 1.5, 2.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Nza_MPA', 'TNR' "
           "FROM generate_series(0, " + n + ") AS i;";
  return std::string("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ") + n +
         ") INSERT INTO Kvs590Nza (" + kColumns +
         ") SELECT 6, 'APL' || (i % 5), 'APK000000001', '00010', printf('%08d', i / 100), "
         "datetime('2004-03-01 07:00:00', '+' || ((i / 5) % 20) || ' days'), "
         "datetime('2004-03-01 16:00:00', '+' || ((i / 5) % 20) || ' days'), 'BG', 'EG', '0000', 0, 'EMO', "
         "'AT', '2004', 10, 1, 61, 1.5, 2.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Nza_MPA', 'TNR' FROM c;";
}

// PostgreSQL: a scratch database of the benchmark's own per size, dropped at exit.
std::vector<std::string> g_pgDatabases;

void DropPgDatabases() {
  Db_Close();
  std::string error;
  PGconn* c = PgScratch_Connect(getenv("QUINDREL_TEST_PG"), &error);
  if (!c) return;
  for (const std::string& name : g_pgDatabases)
    if (!PgScratch_Drop(c, name, &error)) fprintf(stderr, "%s", error.c_str());
  PQfinish(c);
}

std::string PgService(long rows) {
  const char* base = getenv("QUINDREL_TEST_PG");
  std::string error;
  PGconn* c = PgScratch_Connect(base, &error);
  if (!c) {
    fprintf(stderr, "cannot reach PostgreSQL: %s", error.c_str());
    return "";
  }
  std::string name = "quindrel_bench_" + std::to_string(rows) + "_" + std::to_string(getpid());
  bool ok = PgScratch_Create(c, name, "template0", &error);
  if (!ok) fprintf(stderr, "CREATE DATABASE: %s", error.c_str());
  PQfinish(c);
  if (!ok) return "";
  if (g_pgDatabases.empty()) atexit(DropPgDatabases);
  g_pgDatabases.push_back(name);
  return PgScratch_Conninfo(base, name);
}

std::string g_dir;

// Creates and fills the database of a kind and size; returns its net service name ("" on failure).
std::string Create(const std::string& kind, long rows) {
  bool pg = kind == "postgresql";
  std::string service;
  if (pg) {
    service = PgService(rows);
  } else {
    if (g_dir.empty()) {
      char templ[] = "/tmp/quindrel-bench-XXXXXX";
      if (mkdtemp(templ)) g_dir = templ;
    }
    service = g_dir + "/nza" + std::to_string(rows) + ".db";
    unlink(service.c_str());
  }
  if (service.empty()) return "";
  DbStatus st;
  std::string error;
  std::unique_ptr<DbBackend> be =
      pg ? Db_OpenPg(service.c_str(), "", "", &st, &error) : Db_OpenSqlite(service.c_str(), true, &st, &error);
  // Settled statistics and no autovacuum running into the measurements.
  if (!be || Db_CreateSchema(be.get()) || be->Exec(FillSql(pg, rows).c_str()) ||
      be->Exec(pg ? "VACUUM ANALYZE Kvs590Nza" : "ANALYZE")) {
    fprintf(stderr, "cannot fill %s: %s %s\n", service.c_str(), error.c_str(), be ? be->LastError().c_str() : "");
    return "";
  }
  return service;
}

// The databases, made on first use: net service name and the numbers of the entries that the insert and
// delete benchmarks have written and removed there.
struct Database {
  std::string service;
  int32_t inserted = 0;
  int32_t deleted = 0;
};
std::map<std::string, Database> g_databases;
Database* g_db = nullptr;

// Opens the session on the database of that kind and size.
bool Use(const std::string& kind, long rows) {
  std::string key = kind + std::to_string(rows);
  Database* db = &g_databases[key];
  if (g_db == db && Db_Session()) return true;
  Db_Close();
  g_db = nullptr;
  if (db->service.empty()) db->service = Create(kind, rows);
  if (db->service.empty() || Db_Open(("/@" + db->service).c_str())) return false;
  g_db = db;
  return true;
}

// A person-day of the fixture, drawn from a fixed sequence so that both sizes see the same pattern.
struct Draw {
  uint64_t s = 88172645463325252ull;
  long Next(long n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (long)(s % (uint64_t)n);
  }
};

NzaRec StepKey(long person, int day, int step) {
  NzaRec r;
  memset(&r, 0, sizeof r);
  r.NzaSa = 6;
  snprintf(r.NzaApl, sizeof r.NzaApl, "APL%d", step);
  Db_Copy(r.NzaApk, "APK000000001");
  Db_Copy(r.NzaApp, "00010");
  snprintf(r.NzaPnr, sizeof r.NzaPnr, "%08ld", person);
  snprintf(r.NzaDtmDate, sizeof r.NzaDtmDate, "200403%02d", 1 + day);
  Db_Copy(r.NzaDtmTime, "070000");
  return r;
}

MltRec Entry(const char* stamp, int32_t lfn) {
  MltRec m;
  memset(&m, 0, sizeof m);
  Db_Copy(m.MltErf, "Nza_MPA");
  Db_Copy(m.MltDat, stamp);
  m.MltLfn = lfn;
  Db_Copy(m.MltObj, "BG");
  Db_Copy(m.MltPnr, "00000001");
  Db_Copy(m.MltApl, "APL1");
  Db_Copy(m.MltMdtDate, "20040301");
  snprintf(m.MltMdtTime, sizeof m.MltMdtTime, "%02d%02d00", 6 + lfn % 12, lfn % 60);
  return m;
}

#define USE_OR_SKIP(state, kind, rows)                           \
  if (!Use(kind, rows)) {                                        \
    state.SkipWithError("database not available");               \
    return;                                                      \
  }

void NzaReadk(benchmark::State& state, std::string kind, long rows) {
  USE_OR_SKIP(state, kind, rows);
  Draw draw;
  long persons = rows / kRowsPerPerson;
  for (auto _ : state) {
    NzaRec r = StepKey(draw.Next(persons), (int)draw.Next(kDays), (int)draw.Next(kSteps));
    if (Nza_PKeyReadk(&r) != kDbOk) state.SkipWithError("Nza_PKeyReadk failed");
  }
}

void NzaUpd(benchmark::State& state, std::string kind, long rows) {
  USE_OR_SKIP(state, kind, rows);
  Draw draw;
  long persons = rows / kRowsPerPerson;
  std::vector<NzaRec> recs;
  for (int i = 0; i < 64; i++) {
    NzaRec r = StepKey(draw.Next(persons), (int)draw.Next(kDays), (int)draw.Next(kSteps));
    if (Nza_PKeyReadk(&r) != kDbOk) {
      state.SkipWithError("Nza_PKeyReadk failed");
      return;
    }
    recs.push_back(r);
  }
  size_t i = 0;
  for (auto _ : state) {
    NzaRec& r = recs[i++ % recs.size()];
    r.NzaNzr += 0.01;
    if (Nza_PKeyUpd(&r) != kDbOk) state.SkipWithError("Nza_PKeyUpd failed");
  }
}

void NzaPnrTag(benchmark::State& state, std::string kind, long rows) {
  USE_OR_SKIP(state, kind, rows);
  Draw draw;
  long persons = rows / kRowsPerPerson;
  for (auto _ : state) {
    NzaRec sel = StepKey(draw.Next(persons), (int)draw.Next(kDays), 0);
    NzaRec r;
    int n = 0;
    if (Nza_PnrTag_Open(&sel) != kDbOk) state.SkipWithError("Nza_PnrTag_Open failed");
    while (Nza_PnrTag_Read(&r) == kDbOk) n++;
    Nza_PnrTag_Close();
    if (n != kSteps) state.SkipWithError("wrong row count");
  }
}

void MltIns(benchmark::State& state, std::string kind, long rows) {
  USE_OR_SKIP(state, kind, rows);
  for (auto _ : state) {
    MltRec m = Entry("20990101000000", ++g_db->inserted);
    if (Mlt_PKeyIns(&m) != kDbOk) state.SkipWithError("Mlt_PKeyIns failed");
  }
}

void MltDel(benchmark::State& state, std::string kind, long rows) {
  USE_OR_SKIP(state, kind, rows);
  for (auto _ : state) {
    if (g_db->deleted == g_db->inserted) {
      state.PauseTiming();
      for (int i = 0; i < 1000; i++) {
        MltRec m = Entry("20990101000000", ++g_db->inserted);
        Mlt_PKeyIns(&m);
      }
      state.ResumeTiming();
    }
    MltRec m = Entry("20990101000000", ++g_db->deleted);
    if (Mlt_PKeyDel(&m) != kDbOk) state.SkipWithError("Mlt_PKeyDel failed");
  }
}

// One pass of the evaluation over a work list of 20 entries.
void MltCursor(benchmark::State& state, std::string kind, long rows) {
  USE_OR_SKIP(state, kind, rows);
  MltRec key = Entry("20990102000000", 0);
  MltRec probe;
  if (Mlt_ErfDat_Open(&key, key.MltDat) == kDbOk && Mlt_ErfDat_Read(&probe) != kDbOk)
    for (int32_t lfn = 1; lfn <= 20; lfn++) {
      MltRec m = Entry("20990102000000", lfn);
      Mlt_PKeyIns(&m);
    }
  Mlt_ErfDat_Close();
  for (auto _ : state) {
    MltRec r;
    int n = 0;
    if (Mlt_ErfDat_Open(&key, key.MltDat) != kDbOk) state.SkipWithError("Mlt_ErfDat_Open failed");
    while (Mlt_ErfDat_Read(&r) == kDbOk) n++;
    Mlt_ErfDat_Close();
    if (n != 20) state.SkipWithError("wrong entry count");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> kinds = {"sqlite"};
  const char* pg = getenv("QUINDREL_TEST_PG");
  if (pg && *pg) kinds.push_back("postgresql");
  struct Op {
    const char* name;
    void (*fn)(benchmark::State&, std::string, long);
  };
  const Op ops[] = {{"Nza_PKeyReadk", NzaReadk}, {"Nza_PKeyUpd", NzaUpd},   {"Nza_PnrTag", NzaPnrTag},
                    {"Mlt_PKeyIns", MltIns},     {"Mlt_PKeyDel", MltDel},   {"Mlt_ErfDat", MltCursor}};
  // The two sizes of an operation run back to back, so that they meet the same load of the machine.
  for (const std::string& kind : kinds)
    for (const Op& op : ops)
      for (long rows : {10000L, 1000000L}) {
        std::string name = std::string(op.name) + "/" + kind + "/" + std::to_string(rows);
        // The machine is shared: the fastest of the repetitions is the figure least disturbed by others.
        benchmark::RegisterBenchmark(name.c_str(), op.fn, kind, rows)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
      }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Db_Close();
  if (!g_dir.empty()) {
    for (long rows : {10000L, 1000000L})
      for (const char* ext : {"", "-wal", "-shm"})
        unlink((g_dir + "/nza" + std::to_string(rows) + ".db" + ext).c_str());
    rmdir(g_dir.c_str());
  }
  return 0;
}
