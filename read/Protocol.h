// The rows the computation leaves besides its results, as the tools read them: its protocol rows
// (Kvs554Err, area "BDE", function "NZM") and the markers (Kvs563Mrk), with the counts the summary
// shows.
#ifndef QUINDREL_READ_PROTOCOL_H
#define QUINDREL_READ_PROTOCOL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "read/ResultRows.h"

struct ProtocolRow {
  int number = 0;               // ErrFnr: 5005, 7003, 7004 or 7005
  std::string pnr, apl, apk, app;
  int64_t at = -1;              // ErrEdt, the person-day's moment the row names
  int32_t day = 0;              // its day yyyymmdd: the person-day
};

struct MarkerRow {
  std::string kind, apl, apk, app, pnr;  // MrkKng ..; a recalculation request ("NZM") holds its day in MrkApl
  int64_t marked = -1;                   // MrkMdt
};

// The computation's protocol rows of the person-day situations (5005, 7003, 7004, 7005) whose ErrEdt
// lies in the period, into *out (added). Returns 0, or 1 with *error.
int Read_Protocol(DbBackend* be, const ReadPeriod& period, std::vector<ProtocolRow>* out, std::string* error);

// The markers of the kind (MrkKng) into *out (added). Returns 0, or 1 with *error.
int Read_Markers(DbBackend* be, const char* kind, std::vector<MarkerRow>* out, std::string* error);

// The protocol rows of every number (*numbers: ErrFnr -> rows) and the markers of every kind (*kinds:
// MrkKng -> rows), the whole tables. Returns 0, or 1 with *error.
int Read_ProtocolCounts(DbBackend* be, std::map<long, int64_t>* numbers, std::string* error);
int Read_MarkerCounts(DbBackend* be, std::map<std::string, int64_t>* kinds, std::string* error);

#endif  // QUINDREL_READ_PROTOCOL_H
