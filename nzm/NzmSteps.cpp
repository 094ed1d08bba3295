#include "nzm/NzmSteps.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/DbDb.h"
#include "db/DbErr.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbProt.h"
#include "db/Dbstd.h"
#include "nzm/MinSec.h"
#include "nzm/NzmObserver.h"
#include "runtime/Msg.h"

static Slot g_slots[kArbSlots];

// The steps counted as open without a slot (more than kArbSlots open): they receive no share, but they
// count, and a step another day owns must leave the counts while it is not this day's. Explain names
// them as the steps whose shares reach no row.
static std::vector<Slot> g_unslotted;

// The step rows of the person-day as the database holds them, by step key (Arb_KeepRows), and the
// writes of each key sent whose answers have not come yet.
static bool g_keepRows = false;
static std::unordered_map<std::string, NzaRec> g_keptRows;
static std::unordered_map<std::string, int> g_writesInFlight;

// Kept rows whose changes are not written yet, in the order of their first change, each with the
// function whose change it took last: a step row is written when its step ends and at the end of the
// pass, not at every distribution. Only the batch defers (an observer is shown every write).
struct DeferredRow {
  std::string key;
  const char* funktion;  // nullptr once written
};
static std::vector<DeferredRow> g_deferred;
static bool Deferring() { return g_keepRows && !g_nzmObserver; }

static std::string RowKey(const NzaRec& key) {
  return std::string(key.NzaApl) + '\t' + key.NzaApk + '\t' + key.NzaApp + '\t' + key.NzaPnr + '\t' +
         key.NzaDtmDate + '\t' + key.NzaDtmTime;
}

// Nza_PKeyReadk of a step row, from the kept rows where they hold it. A row with writes on their way is
// taken only once their answers have come: a write that failed leaves the row as it was, which is then
// read again.
static DbStatus ReadRow(NzaRec* row) {
  std::string key = RowKey(*row);
  if (g_keepRows) {
    auto w = g_writesInFlight.find(key);
    if (w != g_writesInFlight.end() && w->second > 0) Db_Flush();
    auto it = g_keptRows.find(key);
    if (it != g_keptRows.end()) {
      Nza_Kept(it->second, row);
      return kDbOk;
    }
  }
  DbStatus status = Nza_PKeyReadk(row);
  if (g_keepRows && status == kDbOk) g_keptRows[key] = *row;
  return status;
}

// Nza_PKeyIns or Nza_PKeyUpd of a step row, sent without waiting (Db_Later); the row as stored is kept,
// and forgotten when its answer says the write failed. done receives the status.
static void WriteRow(NzaRec* row, bool insert, std::function<void(DbStatus)> done) {
  std::string key = RowKey(*row);
  NzaRec stored;
  bool known = g_keepRows && Nza_Stored(row, &stored);
  if (g_keepRows) {
    if (known) g_keptRows[key] = stored;
    else g_keptRows.erase(key);
    g_writesInFlight[key]++;
  }
  Db_Later([row, insert] { return insert ? Nza_PKeyIns(row) : Nza_PKeyUpd(row); },
           [key, done](DbStatus status) {
             if (g_keepRows) {
               auto w = g_writesInFlight.find(key);
               if (w != g_writesInFlight.end() && --w->second <= 0) g_writesInFlight.erase(w);
               if (status != kDbOk) g_keptRows.erase(key);
             }
             done(status);
           });
}

// The same, waiting for the status.
static DbStatus WriteRowNow(NzaRec* row) {
  std::string key = RowKey(*row);
  DbStatus status = Db_WriteNow([row] { return Nza_PKeyUpd(row); });
  if (!g_keepRows) return status;
  NzaRec stored;
  if (status == kDbOk && Nza_Stored(row, &stored)) g_keptRows[key] = stored;
  else g_keptRows.erase(key);
  return status;
}

// Keeps row as the pass holds it, to be written later; funktion names the change in a failed write's
// report.
static void DeferRow(const NzaRec& row, const char* funktion) {
  std::string key = RowKey(row);
  g_keptRows[key] = row;
  for (DeferredRow& a : g_deferred) {
    if (a.key != key) continue;
    a.funktion = funktion;
    return;
  }
  g_deferred.push_back({key, funktion});
}

// The row has been written (or its write failed, after which the database's row is read again).
static void RowWritten(const std::string& key) {
  for (DeferredRow& a : g_deferred)
    if (a.key == key) a.funktion = nullptr;
}

void Arb_WriteKeptRows() {
  for (DeferredRow& a : g_deferred) {
    if (!a.funktion) continue;
    auto it = g_keptRows.find(a.key);
    const char* funktion = a.funktion;
    a.funktion = nullptr;
    if (it == g_keptRows.end()) continue;
    NzaRec row = it->second;
    WriteRow(&row, false, [funktion](DbStatus s) {
      if (s != kDbOk) Msg_Fehler(funktion, "Nza_PKeyUpd", s);
    });
  }
  g_deferred.clear();
}

void Arb_KeepRows(bool on) {
  Arb_WriteKeptRows();
  Db_Flush();
  g_keepRows = on;
  g_keptRows.clear();
  g_writesInFlight.clear();
}

static bool SameKey(const Slot& s, const MltRec& e) {
  return strcmp(s.StepApl, e.MltApl) == 0 && strcmp(s.StepApk, e.MltApk) == 0 &&
         strcmp(s.StepApp, e.MltApp) == 0 && strcmp(s.StepPnr, e.MltPnr) == 0;
}

// The first slot of that kind holding the entry's step key, or nullptr.
static Slot* FindSlot(const char* kind, const MltRec& e) {
  for (Slot& s : g_slots)
    if (strcmp(s.Kind, kind) == 0 && SameKey(s, e)) return &s;
  return nullptr;
}

// The key of a step row: kind 6, the step key and the begin of the day frame; everything else zero.
static void StepKey(NzaRec* row, const EvalState& st, const char* apl, const char* apk, const char* app,
                    const char* pnr) {
  memset(row, 0, sizeof *row);
  row->NzaSa = 6;
  Db_Copy(row->NzaApl, apl);
  Db_Copy(row->NzaApk, apk);
  Db_Copy(row->NzaApp, app);
  Db_Copy(row->NzaPnr, pnr);
  Nzm_StampColumns(st.FrameBegin, row->NzaDtmDate, row->NzaDtmTime);
}

// 0 selects the family NzaNzr/NzaBzr/NzaUzr/NzaPzr, 1 the family NzaNza/NzaBzA/NzaUza/NzaPza.
static int32_t RauOf(const MltRec& e) { return strcmp(e.Mlt00A, "0") == 0 ? 0 : 1; }

const Slot* Arb_Slots() { return g_slots; }

// Answers still on their way for rows of the day before find nothing to count or forget here.
void Arb_Leeren() {
  memset(g_slots, 0, sizeof g_slots);
  g_unslotted.clear();
  g_keptRows.clear();
  g_writesInFlight.clear();
  g_deferred.clear();
}

// A running step begun by entry e at moment `at`: counted once as running, owned as its recorded step
// says.
static void StepBegun(Slot& s, const MltRec& e, int64_t at) {
  Db_Copy(s.Kind, "ARB");
  Db_Copy(s.StepApl, e.MltApl);
  Db_Copy(s.StepApk, e.MltApk);
  Db_Copy(s.StepApp, e.MltApp);
  Db_Copy(s.StepPnr, e.MltPnr);
  s.Begin = at;
  s.CountA = 1;
  s.CountU = 0;
  s.Owned = true;
  s.OwnedUntil = INT64_MAX;
  s.Step = Own_Find(e.MltApl, e.MltApk, e.MltApp, e.MltPnr, at);
  if (s.Step && s.Step->Days.size() > 1) {
    s.Owned = Own_Owns(*s.Step, at);
    s.OwnedUntil = Own_NextChange(*s.Step, at);
  } else {
    s.Step = nullptr;
  }
}

void Arb_Eintragen(const MltRec& e, int64_t at) {
  for (Slot& s : g_slots) {
    if (s.Kind[0] != '\0') continue;
    StepBegun(s, e, at);
    return;
  }
  Slot s;
  memset(&s, 0, sizeof s);
  StepBegun(s, e, at);
  g_unslotted.push_back(s);
}

// Every open step: the slots in use, then those without a slot.
template <typename F>
static void EachOpen(F f) {
  for (Slot& s : g_slots)
    if (s.Kind[0] != '\0') f(s);
  for (Slot& s : g_unslotted) f(s);
}

bool Arb_OwnedCounts(const EvalState& st, int32_t* active, int32_t* interrupted) {
  int64_t a = st.ActiveSteps, u = st.InterruptedSteps;
  bool some = false;
  EachOpen([&](const Slot& s) {
    if (s.Owned) return;
    some = true;
    a -= s.CountA;
    u -= s.CountU;
  });
  *active = static_cast<int32_t>(a);
  *interrupted = static_cast<int32_t>(u);
  return some;
}

int64_t Arb_NextOwnerChange() {
  int64_t next = INT64_MAX;
  EachOpen([&](const Slot& s) {
    if (s.Step && s.OwnedUntil < next) next = s.OwnedUntil;
  });
  return next;
}

void Arb_OwnerAdvance(int64_t at) {
  EachOpen([&](Slot& s) {
    if (!s.Step || s.OwnedUntil != at) return;
    s.Owned = Own_Owns(*s.Step, at);
    s.OwnedUntil = Own_NextChange(*s.Step, at);
  });
}

// The first step without a slot of that kind holding the entry's step key, or nullptr.
static Slot* FindUnslotted(const char* kind, const MltRec& e) {
  for (Slot& s : g_unslotted)
    if (strcmp(s.Kind, kind) == 0 && SameKey(s, e)) return &s;
  return nullptr;
}

// The steps without a slot follow the same moves as the slotted ones, where no slot of the key matched.
void Arb_Austragen(const MltRec& e) {
  Slot* s = FindSlot("ARB", e);
  if (s) {
    memset(s, 0, sizeof *s);
  } else if ((s = FindUnslotted("ARB", e)) != nullptr) {
    g_unslotted.erase(g_unslotted.begin() + (s - g_unslotted.data()));
  }
}

// The handler moves one step between the counts: the step of the slot that moves.
void Arb_Unterbrechen(const MltRec& e) {
  Slot* s = FindSlot("ARB", e);
  if (!s) s = FindUnslotted("ARB", e);
  if (!s) return;
  Db_Copy(s->Kind, "UNT");
  s->CountA--;
  s->CountU++;
}

void Arb_Fortsetzen(const MltRec& e) {
  Slot* s = FindSlot("UNT", e);
  if (!s) s = FindUnslotted("UNT", e);
  if (!s) return;
  Db_Copy(s->Kind, "ARB");
  s->CountA++;
  s->CountU--;
}

void Nzm_TagesWertePA(EvalState& st, const MltRec& e, int64_t at) {
  NzaRec row;
  StepKey(&row, st, e.MltApl, e.MltApk, e.MltApp, e.MltPnr);
  DbStatus status = ReadRow(&row);
  if (status != kDbOk) {
    // No row yet (or none readable): the step row as created.
    StepKey(&row, st, e.MltApl, e.MltApk, e.MltApp, e.MltPnr);
    Nzm_StampColumns(st.FrameEnd, row.NzaEdtDate, row.NzaEdtTime);
    Db_Copy(row.NzaBmk, "BG");
    Db_Copy(row.NzaEmk, "EG");
    Db_Copy(row.NzaUbg, "0000");
    row.NzaRau = RauOf(e);
    Db_Copy(row.NzaEmo, e.MltEmo);
    Db_Copy(row.NzaTtp, e.MltTtp);
    Db_Copy(row.NzaJwo, e.MltJwo);
    row.NzaWoc = e.MltWoc;
    row.NzaWtg = e.MltWtg;
    row.NzaJtg = e.MltJtg;
    ApkRec apk;
    memset(&apk, 0, sizeof apk);
    Db_Copy(apk.ApkApk, e.MltApk);
    if (Apk_PKeyReadk(&apk) == kDbOk) Db_Copy(row.NzaTnr, apk.ApkTnr);
    Db_Copy(row.NzaErf, "Nza_MPA");
    WriteRow(&row, true, [](DbStatus s) {
      if (s != kDbOk) Msg_Fehler("Nzm_TagesWertePA", "Nza_PKeyIns", s);
    });
  } else {
    row.NzaRau = RauOf(e);
    if (Deferring()) {
      DeferRow(row, "Nzm_TagesWertePA");
    } else {
      WriteRow(&row, false, [](DbStatus s) {
        if (s != kDbOk) Msg_Fehler("Nzm_TagesWertePA", "Nza_PKeyUpd", s);
      });
    }
  }
  Arb_Eintragen(e, at);
}

void Nzm_LstWertePA(EvalState& st) {
  const NzmObserver* b = g_nzmObserver;
  if (b && b->Sharing) b->Sharing(b->ctx, st, g_unslotted.data(), static_cast<int>(g_unslotted.size()));
  // Steps this day does not own now are left out, as if they were not open: the shares go to the
  // steps it owns, divided by their numbers alone.
  EvalState owned = st;
  Arb_OwnedCounts(st, &owned.ActiveSteps, &owned.InterruptedSteps);
  for (const Slot& slot : g_slots) {
    if (slot.Kind[0] == '\0' || !slot.Owned) continue;
    NzaRec row;
    StepKey(&row, st, slot.StepApl, slot.StepApk, slot.StepApp, slot.StepPnr);
    DbStatus status = ReadRow(&row);
    if (status != kDbOk) {
      Msg_Fehler("Nzm_LstWertePA", "Nza_PKeyReadk", status);
      continue;
    }
    NzaRec before;
    if (b && b->Share) before = row;
    Nzm_AnteilBuchen(owned, &row, slot);
    if (b && b->Share) {
      // The observer is shown the write's status: taken at once, not when a later answer brings it.
      DbStatus status = kDbOk;
      WriteRow(&row, false, [&status](DbStatus s) {
        status = s;
        if (s != kDbOk) Msg_Fehler("Nzm_LstWertePA", "Nza_PKeyUpd", s);
      });
      Db_Flush();
      b->Share(b->ctx, owned, slot, before, row, status);
    } else if (Deferring()) {
      DeferRow(row, "Nzm_LstWertePA");
    } else {
      WriteRow(&row, false, [](DbStatus s) {
        if (s != kDbOk) Msg_Fehler("Nzm_LstWertePA", "Nza_PKeyUpd", s);
      });
    }
  }
  for (const Nzm_Spalte& c : kNzmSpalten) st.*c.sec = 0;
}

void Nzm_AnteilBuchen(const EvalState& st, NzaRec* row, const Slot& slot) {
  char kind;
  int32_t n;
  if (strcmp(slot.Kind, "ARB") == 0 && st.ActiveSteps > 0) {
    kind = 'A';
    n = st.ActiveSteps;
  } else if (strcmp(slot.Kind, "UNT") == 0 && st.InterruptedSteps > 0) {
    kind = 'U';
    n = st.InterruptedSteps;
  } else {
    return;
  }
  for (const Nzm_Spalte& c : kNzmSpalten) {
    if (c.kind != kind) continue;
    double NzaRec::*col = row->NzaRau == 0 ? c.rau0 : c.rauSet;
    row->*col = MinSecAdd(row->*col, st.*c.sec / n);
  }
}

void Nzm_Tageswerte(EvalState& st, const MltRec& e) {
  NzaRec row;
  StepKey(&row, st, e.MltApl, e.MltApk, e.MltApp, e.MltPnr);
  DbStatus status = ReadRow(&row);
  if (status != kDbOk) {
    Prot_Zeile(5005, e.MltPnr, e.MltMdtDate, e.MltApl, e.MltApk, e.MltApp);
    return;
  }
  // Nothing to add: the interval up to the end was distributed just before; the write stamps NzaDat.
  status = WriteRowNow(&row);
  if (Deferring()) RowWritten(RowKey(row));
  if (status != kDbOk) {
    Msg_Fehler("Nzm_Tageswerte", "Nza_PKeyUpd", status);
    return;
  }
  if (st.ActiveSteps > 0) {
    st.ActiveSteps--;
    // A step that ends while interrupted keeps its slot, which now carries the step's count out.
    if (!FindSlot("ARB", e) && !FindUnslotted("ARB", e)) {
      Slot* kept = FindSlot("UNT", e);
      if (!kept) kept = FindUnslotted("UNT", e);
      if (kept) kept->CountA--;
    }
  }
  Arb_Austragen(e);
}
