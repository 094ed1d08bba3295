// Work-state entries of the work list: the person's recorded shop-floor state carried to the frame
// start of the day.
#include <cstring>

#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"

void Mlt_PA_MapStatus(const char* stamp, const PersonDay* pd, int32_t* counter) {
  if (Map_ObjPnr_Open(pd->ZtgPnr) != kDbOk) return;
  char start[15];  // the frame start of the day, where every carried state is placed
  Dat_SecToStamp(Mom_Of(pd).FrameBegin, start);
  const char* f = start + 8;

  MapRec map;
  memset(&map, 0, sizeof map);
  while (Map_ObjPnr_Read(&map) == kDbOk) {
    int day = strcmp(map.MapMdt, pd->ZtgVon);
    if (!(day < 0 || (day == 0 && strcmp(map.MapMzt, f) < 0))) continue;
    MltRec rec;
    Mlt_Beginn(&rec, stamp, pd);
    Db_Copy(rec.MltPnr, map.MapPnr);
    Db_Copy(rec.MltApl, map.MapApl);
    Db_Copy(rec.MltApk, map.MapApk);
    Db_Copy(rec.MltApp, map.MapApp);
    Db_Copy(rec.Mlt00E, map.Map00E);
    Db_Copy(rec.Mlt00R, map.Map00R);
    Db_Copy(rec.Mlt00A, map.Map00A);
    Db_Copy(rec.Mlt00S, map.Map00U);
    // Only an interrupted state means something to the evaluation; the others are carried uncoded.
    if (strcmp(map.Map00U, "1") == 0) Db_Copy(rec.MltObj, "PU");
    Mlt_Eintragen(&rec, counter, start, "Mlt_PA_Datem_PZM", "Mlt_PKeyIns");
  }
  Map_ObjPnr_Close();
}
