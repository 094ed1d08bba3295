// The run modes and the person-day loop.
#include "driver/NzmLauf.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/DbBak.h"
#include "db/DbDb.h"
#include "db/DbErr.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbTag.h"
#include "db/Dbstd.h"
#include "driver/Params.h"
#include "driver/Progress.h"
#include "driver/PzmKorr.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/NzmBeobachter.h"
#include "nzm/NzmEval.h"
#include "nzm/NzmSteps.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"
#include "runtime/Prot.h"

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

static void PA_Vorlesen(const char* stamp, const char* pnr, const char* day);

bool Nzm_PersonTag(const char* stamp, PersonDay* pd, const char* day, const char* p5, bool* computed) {
  // The day's old protocol rows go; a failure counts among the failed writes, as before.
  Db_Later([&] { return Err_NZMDel(pd->ZtgPnr, day); }, nullptr);
  PA_Vorlesen(stamp, pd->ZtgPnr, day);
  Db_Copy(pd->ZtgVon, day);
  *computed = PA_TagPruefen(pd) != 0;
  bool emptied = true;
  if (*computed) {
    Mom_Tag(pd);  // the day's moments, once, for the build and both passes
    Mlt_PA_Aufbau(stamp, pd, 1);
    if (g_nzmBeobachter && g_nzmBeobachter->Aufgebaut) g_nzmBeobachter->Aufgebaut(g_nzmBeobachter->ctx, stamp, *pd);
    if (pd->ArbFlag != 0) Nzm_PA_Auswerten(stamp, pd, p5);
    if (pd->BupFlag != 0 || pd->ArbFlag != 0 || pd->AzvSol > 0) Nzm_TAG_Auswerten(stamp, pd, p5);
    emptied = Mlt_PA_Loeschen(stamp);
  }
  Db_PrefetchForget();  // what was not taken may be stale for the next day
  return emptied;
}

// Work lists built and emptied since the last tidying of the table.
static long g_listen = 0;
const long kTidyEvery = 200;

// Moves a stamp yyyymmddHHMMSS one second on.
static void NaechsteSekunde(char* stamp) { Dat_SecToStamp(Dat_StampSec(stamp) + 1, stamp); }

// Claims refused because another pass holds them: a unique key turns the insert down (-1), which is
// how a claim learns it must wait or move on, not a failed write.
static long g_vergeben = 0;

long Nzm_ClaimsHeld() { return g_vergeben; }

// The run stamp is the key of the pass's work list. Two passes started in the same second, in one
// process or in two, would share it, and a killed pass leaves its entries under it; so the pass claims
// the stamp, and moves on by a second while another pass holds it or entries stand under it. Returns
// whether the claim is the pass's to give back.
static bool PA_Stempel(char* stamp) {
  Dat_RunStamp(stamp);
  for (int tries = 0; tries < 3600; tries++) {
    DbStatus st = Mlt_KeyClaim(stamp);
    if (st == kDbDuplicate) g_vergeben++;
    if (st == kDbOk && Mlt_Zaehler(stamp) == 0) return true;
    // A claimed key with entries under it is kept claimed, so that no later pass takes it either.
    if (st != kDbOk && st != kDbDuplicate) {
      Msg_Fehler("Nzm_PA_Lauf", "Mlt_KeyClaim", st);  // without a claim the pass goes on as before
      return false;
    }
    NaechsteSekunde(stamp);
  }
  return false;
}

bool Nzm_PA_Stempel(char* stamp) { return PA_Stempel(stamp); }

// ---------------------------------------------------------------------------------------------------
// Person claims. Two passes, of one process or of several, never compute the same person at the same
// time: a pass claims the person before its first day and gives it back after its last. A pass that
// finds the person claimed waits until the claim is given back, so that the later run's results are
// the ones that stay, computed from the data as it is when the earlier run is done with the person.
// A claim whose holder is gone is taken over: a process of this machine that no longer exists, or a
// claim not refreshed for QUINDREL_CLAIM_STALE_S seconds (a holder on another machine, killed there).

static char g_host[11];  // this machine, as claims name it
static char g_pid[11];   // this process

static void PA_Wer() {
  if (*g_host) return;
  snprintf(g_host, sizeof g_host, "%08lx", static_cast<unsigned long>(gethostid()) & 0xffffffffUL);
  snprintf(g_pid, sizeof g_pid, "%ld", static_cast<long>(getpid()));
}

// Seconds after which a claim that was not refreshed counts as left behind (default 10 minutes).
static long PA_StaleSeconds() {
  const char* env = getenv("QUINDREL_CLAIM_STALE_S");
  if (!env || !*env) return 600;
  char* end = nullptr;
  long s = strtol(env, &end, 10);
  return *end || s < 1 || s > 86400 ? 600 : s;
}

// Is the process of this machine gone: no longer there, or ended and not yet reaped by its parent?
static bool PA_Beendet(long pid) {
  if (pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  char path[64], stat[512];
  snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return false;
  size_t n = fread(stat, 1, sizeof stat - 1, f);
  fclose(f);
  stat[n] = '\0';
  // "pid (name) S ...": the state follows the name's closing parenthesis.
  const char* close = strrchr(stat, ')');
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

static bool PA_Verwaist(const MltHolder& h) {
  if (strcmp(h.host, g_host) == 0 && PA_Beendet(atol(h.pid))) return true;
  return *h.since && *h.now && Dat_SecondsBetween(h.now, h.since) > PA_StaleSeconds();
}

using PA_Clock = std::chrono::steady_clock;
static PA_Clock::time_point g_refreshed;  // when this pass last claimed or refreshed its person

// Claims the person for the pass, waiting while a live pass holds it. True when the pass holds the
// claim; false when the claim could not be written at all (logged), and the person is computed as
// before there were claims.
static bool PA_PersonBelegen(const char* pnr, const char* stamp) {
  PA_Wer();
  for (;;) {
    DbStatus st = Mlt_PersonClaim(pnr, stamp, g_host, g_pid);
    if (st == kDbOk) {
      g_refreshed = PA_Clock::now();
      return true;
    }
    if (st != kDbDuplicate) {
      Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonClaim", st);
      return false;
    }
    g_vergeben++;
    MltHolder h;
    memset(&h, 0, sizeof h);
    st = Mlt_PersonHolder(pnr, &h);
    if (st == kDbNoData) continue;  // given back meanwhile
    if (st != kDbOk) {
      Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonHolder", st);
      return false;
    }
    if (strcmp(h.host, g_host) == 0 && strcmp(h.pid, g_pid) == 0) {
      // This process's own claim, left by a pass whose give-back failed.
      g_refreshed = PA_Clock::now();
      return Mlt_PersonRefresh(pnr, g_host, g_pid) == kDbOk;
    }
    if (PA_Verwaist(h)) {
      // Only the claim as it was read goes, so that of two passes taking it over one wins.
      if (Mlt_PersonFree(pnr, h.host, h.pid, h.since) == kDbOk)
        Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonClaim: claim left behind taken over", kDbDuplicate);
      continue;
    }
    usleep(50 * 1000);
  }
}

// Keeps the pass's claim fresh while it computes the person's days. False when the claim was taken over
// meanwhile (the pass stood still longer than the stale time): the pass then leaves the person alone.
static bool PA_PersonFrisch(const char* pnr) {
  auto now = PA_Clock::now();
  if (now - g_refreshed < std::chrono::seconds(PA_StaleSeconds()) / 4) return true;
  g_refreshed = now;
  DbStatus st = Mlt_PersonRefresh(pnr, g_host, g_pid);
  if (st == kDbNoData) {
    Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonRefresh: claim taken over", st);
    return false;
  }
  return true;  // a refresh that failed otherwise keeps the claim as it was
}

// The reads of a person-day whose values are known before it is computed travel together (PostgreSQL's
// pipeline): its time model and attendance row, the length of the work list, the message state, and the
// old step and day rows its passes delete. None of their tables is written before they are taken: the
// build writes only the work list, which is empty until then, and the step pass only step rows.
static void PA_Vorlesen(const char* stamp, const char* pnr, const char* day) {
  Tag_Vorlesen(pnr, day);
  Mlt_MaxLfn_Vorlesen(stamp, MLT_OWNER);
  Map_ObjPnr_Vorlesen(pnr);
  Nza_PnrTag_Vorlesen(6, pnr, day);
  Nza_PnrTag_Vorlesen(7, pnr, day);
  char next[15];
  Dat_SecToStamp(Dat_DaySec(day) + 86400, next);  // the day pass looks at the day after too
  next[8] = '\0';
  Nza_PnrTag_Vorlesen(7, pnr, next);
}

static long g_paesse = 0;    // parameter passes
static long g_personen = 0;  // persons they read

long Nzm_ParameterPaesse() { return g_paesse; }
long Nzm_ParameterPersonen() { return g_personen; }

// marker: the pass works off one marker (progress counts markers, not persons).
static void PA_Lauf(bool marker) {
  char stamp[15];
  bool claimed = PA_Stempel(stamp);
  // One context per pass, reused for every person and day; it starts cleared so that nothing of
  // another pass can show before the first time model is read.
  PersonDay pd;
  memset(&pd, 0, sizeof pd);

  PrvRec prv;
  memset(&prv, 0, sizeof prv);
  Prv_Pnr_Open(P3, P4);  // a failed open shows as a failed first read
  if (!marker) {
    Progress_Total(Prv_Pnr_Count());
    g_paesse++;
  }
  while (Prv_Pnr_Read(&prv) == kDbOk) {
    if (!marker) g_personen++;
    if (prv.PrvPzm != 1) {
      Write_ProtokollPzm(P1, prv.PrvPnr);
      if (!marker) Progress_Unit();
      continue;
    }
    Db_Copy(pd.ZtgPnr, prv.PrvPnr);
    bool person = PA_PersonBelegen(prv.PrvPnr, stamp);
    // The person's step rows are the pass's own while it holds the claim: the step pass keeps them.
    Arb_ZeilenBehalten(person);
    BakRec bak;
    memset(&bak, 0, sizeof bak);
    Bak_Range_Open(P1, P2);
    // Every person's range has the same days: the first one read tells the person-days of the run.
    if (!marker) Progress_UnitDays(Bak_Range_Count());
    while (Bak_Range_Read(&bak) == kDbOk) {
      Progress_Day();
      bool computed = false;
      bool emptied = Nzm_PersonTag(stamp, &pd, bak.BakDtm, P5, &computed);
      if (computed) {
        Progress_PersonDay();
        // Entries that could not be deleted would become part of the next person-day's list: the pass
        // leaves that key claimed and takes a new one.
        if (!emptied) claimed = PA_Stempel(stamp);
        if (++g_listen % kTidyEvery == 0) Mlt_Tidy();
      }
      if (strncmp(MrkEsbText, "PZMKOR", 6) == 0) Mrk_NzaPzmKorr(bak.BakDtm, prv.PrvPnr);
      if (person && !PA_PersonFrisch(prv.PrvPnr)) {
        person = false;
        break;
      }
    }
    Bak_Range_Close();
    Arb_ZeilenBehalten(false);
    if (person) {
      DbStatus st = Mlt_PersonFree(prv.PrvPnr, g_host, g_pid, nullptr);
      if (st != kDbOk) Msg_Fehler("Nzm_PA_Lauf", "Mlt_PersonFree", st);
    }
    if (!marker) Progress_Unit();
  }
  Prv_Pnr_Close();
  if (claimed) Mlt_KeyFree(stamp);
}

void Nzm_PA_Lauf() { PA_Lauf(false); }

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
  NzpRec nzp = Nzm_ParameterLesen();
  if (nzp.NzpAak == 1) {
    MrkRec mrk;
    memset(&mrk, 0, sizeof mrk);
    Db_Copy(mrk.MrkKng, "NZM");
    if (Mrk_Kng_Open(mrk.MrkKng) == kDbOk) {
      Progress_Start("markers", Mrk_Kng_Count());
      Progress_UnitDays(1);  // a marker names one person-day
      while (Mrk_Kng_Read(&mrk) == kDbOk) {
        Db_Copy(P3, mrk.MrkPnr);
        Db_Copy(P4, mrk.MrkPnr);
        Db_Copy(MrkEsbText, mrk.MrkEsb);
        Db_Copy(P1, mrk.MrkApl);  // the first eight characters: the day
        Db_Copy(P2, mrk.MrkApl);
        PA_Lauf(true);
        Get_MerkLoeschen(&mrk);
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
