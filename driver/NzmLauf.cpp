// The run modes and the person-day loop.
#include "driver/NzmLauf.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/DbBak.h"
#include "db/DbDb.h"
#include "db/DbErr.h"
#include "db/DbLock.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbProt.h"
#include "db/DbTag.h"
#include "db/Dbstd.h"
#include "driver/Neighbours.h"
#include "driver/Params.h"
#include "driver/Progress.h"
#include "driver/PzmKorr.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmEval.h"
#include "nzm/NzmSteps.h"
#include "nzm/NzmTag.h"
#include "nzm/StepOwner.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

// The person-days ("pnr|day") a marker run has computed, marked or as a neighbour, each with the step
// keys its step rows named before the run computed it first.
static std::map<std::string, std::set<std::string>> g_markerDays;

NzpRec Nzm_ParameterLesen() {
  NzpRec rec;
  memset(&rec, 0, sizeof rec);
  rec.NzpAkz = 1;
  DbStatus status = Nzp_PKeyReadk(&rec);
  if (status != kDbOk) {
    Msg_Fehler("Nzm_Parameter", "Nzp_PKeyReadk", status);
    rec.NzpAak = 2;
  }
  return rec;
}

void Nzm_ParameterSchreiben(NzpRec* rec) {
  // NzpAus holds 8 characters: a 9-character recorder text keeps its first 8, as in the protocol rows.
  Db_Copy(rec->NzpAus, ProtErf);
  DbStatus status = Nzp_PKeyUpd(rec);
  if (status != kDbOk) Msg_Fehler("Nzm_Parameter", "Nzp_PKeyUpd", status);
}

void Get_MerkLoeschen(MrkRec* rec) {
  DbStatus status = Mrk_PKeyDel(rec);
  if (status != kDbOk) Msg_Fehler("Get_MerkLoeschen", "Mrk_PKeyDel", status);
}

void Write_ProtokollPzm(const char* date, const char* pnr) {
  Prot_Zeile(7005, pnr, date);
}

static void PA_Prefetch(const char* stamp, const char* pnr, const char* day);

bool Nzm_PersonDay(const char* stamp, PersonDay* pd, const char* day, const char* p5, bool* computed) {
  // The day's old protocol rows go; a failure counts among the failed writes, as before.
  Db_Later([&] { return Err_NZMDel(pd->ZtgPnr, day); }, nullptr);
  PA_Prefetch(stamp, pd->ZtgPnr, day);
  Db_Copy(pd->ZtgVon, day);
  *computed = PA_TagPruefen(pd) != 0;
  bool emptied = true;
  if (*computed) {
    Mom_Refresh(pd);  // the day's moments, once, for the build and both passes
    Mlt_PA_Aufbau(stamp, pd, 1);
    if (g_nzmObserver && g_nzmObserver->Built) g_nzmObserver->Built(g_nzmObserver->ctx, stamp, *pd);
    // A computed person-day ends with exactly the rows a first computation writes: the rows of an
    // earlier run go also where no pass writes new ones (a step or the whole day deleted since).
    if (pd->ArbFlag != 0)
      Nzm_PA_Auswerten(stamp, pd, p5);
    else
      Nza_PA_Loeschen(pd);
    if (pd->BupFlag != 0 || pd->ArbFlag != 0 || pd->AzvSol > 0)
      Nzm_TAG_Auswerten(stamp, pd, p5);
    else
      Nza_TAG_Loeschen(pd);
    emptied = Mlt_PA_Loeschen(stamp);
  }
  Db_PrefetchForget();  // what was not taken may be stale for the next day
  return emptied;
}

// Work lists built and emptied since the last tidying of the table.
static long g_listsSinceTidy = 0;
const long kTidyEvery = 200;

// Moves a stamp yyyymmddHHMMSS one second on.
static void NextSecond(char* stamp) { Dat_SecToStamp(Dat_StampSec(stamp) + 1, stamp); }

// Claims refused because another pass holds them: a unique key turns the insert down (-1), which is
// how a claim learns it must wait or move on, not a failed write.
static long g_claimsHeld = 0;

long Nzm_ClaimsHeld() { return g_claimsHeld; }

// The run stamp is the key of the pass's work list. Two passes started in the same second, in one
// process or in two, would share it, and a killed pass leaves its entries under it; so the pass claims
// the stamp, and moves on by a second while another pass holds it or entries stand under it. Returns
// whether the claim is the pass's to give back.
// A claim that fails (a lock held past the wait) leaves the key's owner unknown: another pass of the same
// second may hold it, and sharing a work list mixes two persons' entries. So the pass moves on as for a
// key taken, and only after kClaimFailures such failures goes on without a claim, as before.
const int kClaimFailures = 10;

static bool PA_ClaimStamp(char* stamp) {
  Dat_RunStamp(stamp);
  int failures = 0;
  for (int tries = 0; tries < 3600; tries++) {
    DbStatus st = Mlt_KeyClaim(stamp);
    if (st == kDbDuplicate) g_claimsHeld++;
    if (st == kDbOk && Mlt_Zaehler(stamp) == 0) return true;
    // A claimed key with entries under it is kept claimed, so that no later pass takes it either.
    if (st != kDbOk && st != kDbDuplicate) {
      Msg_Fehler("Nzm_PA_Lauf", "Mlt_KeyClaim", st);
      if (++failures >= kClaimFailures) return false;
    }
    NextSecond(stamp);
  }
  return false;
}

bool Nzm_PA_ClaimStamp(char* stamp) { return PA_ClaimStamp(stamp); }

// ---------------------------------------------------------------------------------------------------
// Person locks. Two passes, of one process or of several, never compute the same person at the same
// time: a pass takes the person's lock (db/DbLock.h) before its first day and gives it back after its
// last. A pass that finds the person locked waits until it is given back, so that the later run's
// results are the ones that stay, computed from the data as it is when the earlier run is done with the
// person. The lock goes with its holder: a holder that is stopped keeps it, however long; one that ended
// keeps nothing. Beside the lock the pass writes a row naming itself (Mlt_PersonClaim), which tells who
// holds which person; the row decides nothing.

static char g_host[11];  // this machine, as the holder row names it
static char g_pid[11];   // this process

static void PA_WhoWeAre() {
  if (*g_pid) return;
  char name[256] = "";
  if (gethostname(name, sizeof name) != 0) name[0] = '\0';
  name[sizeof name - 1] = '\0';
  snprintf(g_host, sizeof g_host, "%s", name);
  snprintf(g_pid, sizeof g_pid, "%ld", static_cast<long>(getpid()));
}

// Seconds a pass waits for a person before it says so: QUINDREL_LOCK_WAIT_S, default 60 (a person's days
// take a pass well under a second each, so a minute means a holder that is stopped or very slow). It says
// so again whenever the wait has doubled.
static long PA_WaitSeconds() {
  const char* env = getenv("QUINDREL_LOCK_WAIT_S");
  if (!env || !*env) return 60;
  char* end = nullptr;
  long s = strtol(env, &end, 10);
  return *end || s < 1 || s > 86400 ? 60 : s;
}

// Seconds a pass waits for a person at most: QUINDREL_LOCK_WAIT_MAX_S, default 900. A person's days take
// a pass well under a second each, and a holder computes one person at a time, so even a year of one
// person is done within minutes on a busy server; a quarter of an hour means a holder that is stopped (a
// manual run left in a terminal) or another program on the same lock, and a nightly run must not stand
// behind it all night. The person is left to the holder and the run says so. 0 waits without end.
static long PA_WaitMaxSeconds() {
  const char* env = getenv("QUINDREL_LOCK_WAIT_MAX_S");
  if (!env || !*env) return 900;
  char* end = nullptr;
  long s = strtol(env, &end, 10);
  return *end || s < 0 || s > 7 * 86400 ? 900 : s;
}

// The persons this process left because another run held them past the bound, in the order left.
static std::vector<std::string> g_left;

const std::vector<std::string>& Nzm_PersonsLeft() { return g_left; }

using PA_Clock = std::chrono::steady_clock;

// The lock wait's clock and pause between two tries: the steady clock and 50 ms of sleep, or a test's.
static PA_Clock::time_point (*g_lockNow)() = PA_Clock::now;
static void PA_Pause() { usleep(50 * 1000); }
static void (*g_lockPause)() = PA_Pause;

void Nzm_SetLockWaitClock(std::chrono::steady_clock::time_point (*now)(), void (*pause)()) {
  g_lockNow = now ? now : PA_Clock::now;
  g_lockPause = pause ? pause : PA_Pause;
}

// Tells the message log and standard error that the pass has waited `waited` seconds for the person.
// Who holds the person, as its holder row names it: "process 4711 on plant-a since ...", or "another
// run" where no row names one (another program on the same lock).
static std::string PA_Holder(const char* pnr) {
  MltHolder h;
  memset(&h, 0, sizeof h);
  char holder[96] = "another run";
  if (Mlt_PersonHolder(pnr, &h) == kDbOk) {
    char since[20];
    snprintf(since, sizeof since, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", h.since, h.since + 4, h.since + 6, h.since + 8,
             h.since + 10, h.since + 12);
    snprintf(holder, sizeof holder, "process %s on %s since %s", h.pid, *h.host ? h.host : "?", since);
  }
  return holder;
}

static void PA_WaitMessage(const char* pnr, long waited) {
  std::string holder = PA_Holder(pnr);
  char text[200];
  snprintf(text, sizeof text, "Mlt_PersonLock: person %s held by %s, waited %ld s", pnr, holder.c_str(), waited);
  Msg_Fehler("Nzm_PA_Lauf", text, kDbDuplicate);
  fprintf(stderr, "quindrel: waiting for person %s, held by %s: %ld s so far\n", pnr, holder.c_str(), waited);
}

// Leaves the person to the run that holds it: the message log and standard error say so, with the
// holder, and the person is counted among those left.
static void PA_LeavePerson(const char* pnr, long waited) {
  std::string holder = PA_Holder(pnr);
  char text[200];
  snprintf(text, sizeof text, "Mlt_PersonLock: person %s held by %s, left after %ld s", pnr, holder.c_str(), waited);
  Msg_Fehler("Nzm_PA_Lauf", text, kDbDuplicate);
  fprintf(stderr, "quindrel: person %s left: held by %s for %ld s (QUINDREL_LOCK_WAIT_MAX_S); run it again "
          "once that run has ended\n", pnr, holder.c_str(), waited);
  g_left.push_back(pnr);
}

// Writes the row naming this pass as the person's holder. A row left by a holder that was killed stands
// in the way where the old unique person index still exists: it goes, and the row is written again.
static void PA_HolderRow(const char* pnr, const char* stamp) {
  DbStatus st = Mlt_PersonClaim(pnr, stamp, g_host, g_pid);
  if (st == kDbDuplicate) {
    g_claimsHeld++;  // the session counted a failed write; it is none
    Mlt_PersonFree(pnr);
    st = Mlt_PersonClaim(pnr, stamp, g_host, g_pid);
  }
  if (st != kDbOk) Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonClaim", st);
}

// Takes the person's lock for the pass, waiting while another pass holds it. kPersonHeld when the pass
// holds it; kPersonUnlocked when it could not be asked for at all (logged), and the person is computed as
// before there were locks: skipping it would leave its results stale without a failed write to show for
// it, while a database that cannot answer a lock fails the person's writes as well; kPersonLeft when
// another run held it past the bound (logged, said on standard error, and counted for the exit code).
enum PersonLock { kPersonHeld, kPersonUnlocked, kPersonLeft };
static PersonLock PA_PersonLock(const char* pnr, const char* stamp) {
  PA_WhoWeAre();
  const auto start = g_lockNow();
  long next = PA_WaitSeconds();
  const long max = PA_WaitMaxSeconds();
  for (;;) {
    std::string error;
    DbStatus st = Db_PersonLock(pnr, &error);
    if (st == kDbNotConnected) st = Db_PersonLock(pnr, &error);  // the next statement connects again
    if (st == kDbOk) {
      PA_HolderRow(pnr, stamp);
      return kPersonHeld;
    }
    if (st != kDbDuplicate) {
      Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonLock", st);
      if (!error.empty()) fprintf(stderr, "quindrel: person %s not locked: %s\n", pnr, error.c_str());
      return kPersonUnlocked;
    }
    long waited = std::chrono::duration_cast<std::chrono::seconds>(g_lockNow() - start).count();
    if (max > 0 && waited >= max) {
      PA_LeavePerson(pnr, waited);
      return kPersonLeft;
    }
    if (waited >= next) {
      PA_WaitMessage(pnr, waited);
      next *= 2;
    }
    g_lockPause();
  }
}

// Whether the pass still holds the person's lock. A PostgreSQL session that connected again has lost its
// locks with the old connection (and writes nothing meanwhile, see Db_PersonLockLost): the pass takes the
// lock again, and leaves the person alone when another pass took it meanwhile.
static bool PA_PersonStillLocked(const char* pnr) {
  if (!Db_PersonLockLost()) return true;
  DbStatus st = Db_PersonLock(pnr, nullptr);
  if (st == kDbOk) return true;
  Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonLock: lock lost with the connection", st);
  Db_PersonUnlock(pnr);  // the session holds nothing now; its writes may go on for the next person
  return false;
}

// The reads of a person-day whose values are known before it is computed travel together (PostgreSQL's
// pipeline): its time model and attendance row, the length of the work list, the message state, and the
// old step and day rows its passes delete. None of their tables is written before they are taken: the
// build writes only the work list, which is empty until then, and the step pass only step rows.
static void PA_Prefetch(const char* stamp, const char* pnr, const char* day) {
  Tag_Vorlesen(pnr, day);
  Mlt_MaxLfn_Vorlesen(stamp, MLT_OWNER);
  Map_ObjPnr_Vorlesen(pnr);
  Nza_PnrTag_Vorlesen(6, pnr, day);
  Nza_PnrTag_Vorlesen(7, pnr, day);
  char next[9];
  Dat_SecToDate(Dat_DaysLater(Dat_DaySec(day), 1), next);  // the day pass looks at the day after too
  Nza_PnrTag_Vorlesen(7, pnr, next);
}

// One person-day of the pass with its bookkeeping: computed, counted, the work-list key taken anew when
// its list could not be deleted, and the correction pass when the marker asks for it. Returns false when
// the person's lock was lost with a connection and another run holds the person now.
static bool PA_Day(char* stamp, bool* claimed, PersonDay* pd, const char* day, bool person, const char* pnr) {
  bool computed = false;
  bool emptied = Nzm_PersonDay(stamp, pd, day, P5, &computed);
  // A connection made again during the day lost the person's lock, and every write waits for it:
  // the lock is taken again (or the person left to the run that took it) before the pass claims a
  // new key below, so that the claim is not refused and the pass never goes on without one.
  const bool mine = !person || PA_PersonStillLocked(pnr);
  // A day during which the session gave up its lost connection is not done, whatever it computed.
  if (computed && !Db_ConnectionGivenUp()) {
    Progress_PersonDay();
    // Entries that could not be deleted would become part of the next person-day's list: the pass
    // leaves that key claimed and takes a new one.
    if (!emptied) *claimed = PA_ClaimStamp(stamp);
    if (++g_listsSinceTidy % kTidyEvery == 0) Mlt_Tidy();
  }
  if (!mine) return false;
  if (strncmp(MrkEsbText, "PZMKOR", 6) == 0) Mrk_NzaPzmKorr(day, pnr);
  return true;
}

static long g_parameterPasses = 0;    // parameter passes
static long g_parameterPersons = 0;  // persons they read

long Nzm_ParameterPasses() { return g_parameterPasses; }
long Nzm_ParameterPersons() { return g_parameterPersons; }

// marker: the pass works off one marker (progress counts markers, not persons).
static void PA_Run(bool marker) {
  char stamp[15];
  bool claimed = PA_ClaimStamp(stamp);
  Own_Forget();  // the neighbouring days' time models as they are now
  // One context per pass, reused for every person and day; it starts cleared so that nothing of
  // another pass can show before the first time model is read.
  PersonDay pd;
  memset(&pd, 0, sizeof pd);

  PrvRec prv;
  memset(&prv, 0, sizeof prv);
  Prv_Pnr_Open(P3, P4);  // a failed open shows as a failed first read
  if (!marker) {
    Progress_Total(Prv_Pnr_Count());
    g_parameterPasses++;
  }
  // Once the session has given up its lost connection (a failover that outlasted the wait), the run
  // stops: its remaining days would fail every statement and look computed.
  while (!Db_ConnectionGivenUp() && Prv_Pnr_Read(&prv) == kDbOk) {
    if (!marker) g_parameterPersons++;
    if (prv.PrvPzm != 1) {
      Write_ProtokollPzm(P1, prv.PrvPnr);
      if (!marker) Progress_Unit();
      continue;
    }
    Db_Copy(pd.ZtgPnr, prv.PrvPnr);
    const PersonLock lock = PA_PersonLock(prv.PrvPnr, stamp);
    if (lock == kPersonLeft) {
      if (!marker) Progress_Unit();
      continue;
    }
    bool person = lock == kPersonHeld;
    // The person's step rows are the pass's own while it holds the claim: the step pass keeps them.
    Arb_KeepRows(person);
    BakRec bak;
    memset(&bak, 0, sizeof bak);
    Bak_Range_Open(P1, P2);
    // Every person's range has the same days: the first one read tells the person-days of the run.
    if (!marker) Progress_UnitDays(Bak_Range_Count());
    while (!Db_ConnectionGivenUp() && Bak_Range_Read(&bak) == kDbOk) {
      Progress_Day();
      const std::string day = std::string(prv.PrvPnr) + "|" + bak.BakDtm;
      // A marked day's steps as its rows named them before this run first computed it.
      if (marker && !g_markerDays.count(day)) g_markerDays[day] = Nbr_StepRowKeys(prv.PrvPnr, bak.BakDtm);
      bool mine = PA_Day(stamp, &claimed, &pd, bak.BakDtm, person, prv.PrvPnr);
      if (mine && marker) {
        // A step of the marked day that a neighbouring day takes as well was shared with it: that day's
        // part changes with the marked day's steps, so it is computed again (once per run).
        for (const std::string& n : Nbr_Neighbours(&pd, g_markerDays[day])) {
          if (!mine) break;
          const std::string other = std::string(prv.PrvPnr) + "|" + n;
          if (g_markerDays.count(other)) continue;
          g_markerDays[other] = Nbr_StepRowKeys(prv.PrvPnr, n.c_str());
          mine = PA_Day(stamp, &claimed, &pd, n.c_str(), person, prv.PrvPnr);
        }
      }
      if (!mine) {
        person = false;
        break;
      }
    }
    Bak_Range_Close();
    Arb_KeepRows(false);
    if (person) {
      DbStatus st = Mlt_PersonFree(prv.PrvPnr);
      if (st != kDbOk) Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonFree", st);
      st = Db_PersonUnlock(prv.PrvPnr);
      if (st != kDbOk) Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonUnlock", st);
    }
    if (!marker) Progress_Unit();
  }
  Prv_Pnr_Close();
  if (claimed) Mlt_KeyFree(stamp);
}

void Nzm_PA_Lauf() { PA_Run(false); }

void Nzm_ParameterLauf() {
  NzpRec nzp = Nzm_ParameterLesen();
  if (nzp.NzpAak == 1) {
    Progress_Start("persons", 0);
    Nzm_PA_Lauf();
    Progress_End();
  }
  nzp.NzpAan = 0;
  nzp.NzpVfh = 0;
  nzp.NzpNfh = 0;
  Nzm_ParameterSchreiben(&nzp);
}

void Nzm_MerkerLauf() {
  g_markerDays.clear();
  NzpRec nzp = Nzm_ParameterLesen();
  if (nzp.NzpAak == 1) {
    MrkRec mrk;
    memset(&mrk, 0, sizeof mrk);
    Db_Copy(mrk.MrkKng, "NZM");
    if (Mrk_Kng_Open(mrk.MrkKng) == kDbOk) {
      Progress_Start("markers", Mrk_Kng_Count());
      Progress_UnitDays(1);  // a marker names one person-day
      while (!Db_ConnectionGivenUp() && Mrk_Kng_Read(&mrk) == kDbOk) {
        Db_Copy(P3, mrk.MrkPnr);
        Db_Copy(P4, mrk.MrkPnr);
        Db_Copy(MrkEsbText, mrk.MrkEsb);
        Db_Copy(P1, mrk.MrkApl);  // the first eight characters: the day
        Db_Copy(P2, mrk.MrkApl);
        const size_t left = g_left.size();
        PA_Run(true);
        // A person left to another run was not computed: its request stays for the next marker run.
        if (g_left.size() == left) Get_MerkLoeschen(&mrk);
        Progress_Unit();
      }
      Progress_End();
      Mrk_Kng_Close();
    }
  }
  nzp.NzpAan = 0;
  nzp.NzpVfh = 0;
  nzp.NzpNfh = 0;
  Nzm_ParameterSchreiben(&nzp);
}
