// Attendance entries of the work list: arrival "KM", departure "GH", and the breaks between booking
// pairs "BP"/"EP", all moved into the day's target window.
#include <cstdio>
#include <cstring>

#include "db/DbMlt.h"
#include "db/DbTag.h"
#include "nzm/DayMoments.h"
#include "nzm/Mlt.h"
#include "nzm/MltAufbau.h"
#include "nzm/PersonDay.h"
#include "runtime/Dat.h"
#include "runtime/Msg.h"

static const char kFunktion[] = "Mlt_PA_Datem_PZM";

// Copies text into a fixed field of n characters, filling a short (or NULL-read) text up with "0" as
// the date helpers read short stamps, so that fixed character positions stay inside the field.
static void Fest(const char* text, size_t n, char* out) {
  size_t len = strnlen(text, n);
  memcpy(out, text, len);
  memset(out + len, '0', n - len);
  out[n] = '\0';
}

// ddmmyyHHMM of a date yyyymmdd and a time HHMMSS.
static void TagTextTeil(const char* date, const char* time, char* out) {
  char d[9];
  char t[7];
  Fest(date, 8, d);
  Fest(time, 6, t);
  snprintf(out, 11, "%.2s%.2s%.2s%.4s", d + 6, d + 4, d + 2, t);
}

// The entry of a booking pair's begin b: the arrival "KM" (outside the target window at its nearer edge,
// and only while no attendance has begun), or inside the window a break's end "EP" once it has.
static void WritePairBegin(MltRec* rec, int32_t* counter, const char* b, const char* sollBeg, const char* sollEnd,
                           bool* begun) {
  const char* at = nullptr;
  if (strcmp(b, sollBeg) < 0) {
    if (!*begun) at = sollBeg;
    Db_Copy(rec->MltObj, "KM");
  } else if (strcmp(b, sollEnd) > 0) {
    if (!*begun) at = sollEnd;
    Db_Copy(rec->MltObj, "KM");
  } else {
    at = b;
    Db_Copy(rec->MltObj, *begun ? "EP" : "KM");
  }
  if (at) {
    *begun = true;
    Mlt_Eintragen(rec, counter, at, kFunktion, "Mlt_PKeyIns(1)");
  }
}

// The entry of a booking pair's end e: the departure "GH" (outside the target window at its nearer edge
// while none was written, inside it for the pair that ends the attendance day), else a break's begin "BP".
static void WritePairEnd(MltRec* rec, int32_t* counter, const char* e, const BupRec& bup, const TagRec& tag,
                         const char* sollBeg, const char* sollEnd, bool* ended) {
  const char* at = nullptr;
  bool gehen = true;
  if (strcmp(e, sollBeg) < 0) {
    if (!*ended) at = sollBeg;
  } else if (strcmp(e, sollEnd) > 0) {
    if (!*ended) at = sollEnd;
  } else {
    at = e;
    // The pair that ends the attendance day is the departure, by its raw end booking.
    gehen = strcmp(bup.BupBis, tag.TagBis) == 0 && strcmp(bup.BupEnd, tag.TagEnd) == 0;
  }
  if (at && gehen) {
    *ended = true;
    Db_Copy(rec->MltObj, "GH");
    Mlt_Schreiben(rec, kMltLfnGehen, at, kFunktion, "Mlt_PKeyIns(1)");
  } else if (at) {
    Db_Copy(rec->MltObj, "BP");
    Mlt_Eintragen(rec, counter, at, kFunktion, "Mlt_PKeyIns(1)");
  }
}

void Mlt_PA_Daten_PZM(const char* stamp, PersonDay* pd, int32_t* counter) {
  TagRec tag;
  memset(&tag, 0, sizeof tag);
  Db_Copy(tag.TagPnr, pd->ZtgPnr);
  Db_Copy(tag.TagTag, pd->ZtgVon);
  DbStatus status = Tag_PKeyReadk(&tag);
  if (status != kDbOk) {
    Msg_Fehler("Tag_PKeyReadk", "Mlt_PA_Daten_PZM", status);
    return;
  }
  if (tag.TagTgb[0] != '\0') pd->TgbFlag = 1;

  // The target window, as text: the booking pairs it is compared with are texts of the table.
  const DayMoments& m = Mom_Of(pd);
  char sollBeg[15];
  char sollEnd[15];
  Dat_SecToStamp(m.TargetBegin, sollBeg);
  Dat_SecToStamp(m.TargetEnd, sollEnd);

  MltRec rec;
  Mlt_Beginn(&rec, stamp, pd);

  BupRec bup;
  memset(&bup, 0, sizeof bup);
  Bup_AbrTag_Open(&tag);  // a failed open shows as a failed first fetch
  status = Bup_AbrTag_Read(&bup);
  if (status != kDbOk) {
    Db_Copy(rec.MltObj, "KM");
    Mlt_Eintragen(&rec, counter, sollBeg, kFunktion, "Mlt_PKeyIns(AzvSolBeg)");
    Db_Copy(rec.MltObj, "GH");
    Mlt_Eintragen(&rec, counter, sollEnd, kFunktion, "Mlt_PKeyIns(AzvSolEnd)");
  } else {
    pd->BupFlag = 1;
    char text[21];
    TagTextTeil(tag.TagVon, tag.TagUhr, text);
    TagTextTeil(tag.TagBis, tag.TagEnd, text + 10);
    Db_Copy(pd->TagText, text);
  }

  bool begun = false;  // an attendance begin has been written
  bool ended = false;  // an attendance end has been written
  while (status == kDbOk) {
    char b[15];
    char e[15];
    Mlt_Stempel(bup.BupVon, bup.BupTvo, b);
    Mlt_Stempel(bup.BupBis, bup.BupTbi, e);

    WritePairBegin(&rec, counter, b, sollBeg, sollEnd, &begun);
    WritePairEnd(&rec, counter, e, bup, tag, sollBeg, sollEnd, &ended);
    status = Bup_AbrTag_Read(&bup);
  }
  Bup_AbrTag_Close();
  if (status != kDbOk && status != kDbNoData) Msg_Fehler(kFunktion, "Bup_AbrTag_Read()", status);
}
