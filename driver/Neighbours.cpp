// The days a marker run computes beside a marked one: its neighbours that share a step with it.
#include "driver/Neighbours.h"

#include <cstdio>
#include <cstring>

#include "db/DbBak.h"
#include "db/DbConv.h"
#include "db/DbMel.h"
#include "nzm/StepOwner.h"
#include "runtime/Dat.h"

std::set<std::string> Nbr_StepRowKeys(const char* pnr, const char* day) {
  std::set<std::string> keys;
  NzaRec key;
  memset(&key, 0, sizeof key);
  key.NzaSa = 6;
  Db_Copy(key.NzaPnr, pnr);
  Db_Copy(key.NzaDtmDate, day);
  if (Nza_PnrTag_Open(&key) != kDbOk) return keys;
  NzaRec row;
  memset(&row, 0, sizeof row);
  while (Nza_PnrTag_Read(&row) == kDbOk) keys.insert(Own_Key(row.NzaApl, row.NzaApk, row.NzaApp, row.NzaPnr));
  Nza_PnrTag_Close();
  return keys;
}

// The recorded steps' keys that the selection window of a day takes.
static std::set<std::string> WindowKeys(const char* pnr, const OwnDay& d) {
  std::set<std::string> keys;
  char from[16], to[16], fromDate[9], toDate[9];
  Dat_SecToStamp(d.StepFrom, from);
  Dat_SecToStamp(d.StepTo, to);
  snprintf(fromDate, sizeof fromDate, "%.8s", from);
  snprintf(toDate, sizeof toDate, "%.8s", to);
  if (Nza_SA1_Pnr_Open(pnr, fromDate, from + 8, toDate, to + 8) != kDbOk) return keys;
  NzaRec w;
  memset(&w, 0, sizeof w);
  while (Nza_SA1_Pnr_Read(&w) == kDbOk) keys.insert(Own_Key(w.NzaApl, w.NzaApk, w.NzaApp, w.NzaPnr));
  Nza_SA1_Pnr_Close();
  return keys;
}

std::vector<std::string> Nbr_Neighbours(const PersonDay* pd, std::set<std::string> named) {
  const char* pnr = pd->ZtgPnr;
  const char* day = pd->ZtgVon;
  // The steps its list holds now, when the day was computed.
  if (Own_ResolvedFor(pd))
    for (const OwnStep& s : Own_Steps()) named.insert(Own_Key(s.Apl, s.Apk, s.App, s.Pnr));
  std::vector<std::string> out;
  if (named.empty()) return out;
  for (int n : {-1, 1}) {
    BakRec bak;
    memset(&bak, 0, sizeof bak);
    OwnDay reach;
    if (Bak_Offset_Read(day, n, &bak) != kDbOk || !Own_Day(pnr, bak.BakDtm, &reach)) continue;
    bool shares = false;
    for (const std::set<std::string>& keys : {Nbr_StepRowKeys(pnr, bak.BakDtm), WindowKeys(pnr, reach)})
      for (const std::string& k : keys) shares = shares || named.count(k) > 0;
    if (shares) out.push_back(bak.BakDtm);
  }
  return out;
}
