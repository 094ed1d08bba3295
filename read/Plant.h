// What the tools read of the plant around the results: the persons, the time models and rules that give
// a day its target time, the shop-floor states a person's day starts with, and the work list.
#ifndef QUINDREL_READ_PLANT_H
#define QUINDREL_READ_PLANT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "read/ResultRows.h"

struct PersonRow {
  std::string pnr;
  std::string name;        // PrvNam
  std::string costCentre;  // PrvKst
  bool takesPart = false;  // PrvPzm is 1: the person takes part in the computation
};

// Every person of the personnel table into *out (added), in the order the database returns them.
// Returns 0, or 1 with *error.
int Read_Persons(DbBackend* be, std::vector<PersonRow>* out, std::string* error);

// The plant's name as its database gives it into *name: an SQLite file's name without its folder and
// extension ("plant" of /opt/quindrel/plant.db), a PostgreSQL database's name. Returns 0, or 1 with
// *error.
int Read_PlantName(DbBackend* be, std::string* name, std::string* error);

// The target times of days: the day's time model (Kvs329Ztg) names a rule (Kvs140Azv), whose newest
// version valid by the day holds the target, as the day check takes it.
struct ReadTargets {
  std::map<std::string, std::string> models;  // person|yyyymmdd -> rule number (ZtgAzt)
  // rule -> its versions: first day yyyymmdd -> target minutes (AzvSol), -1 when NULL
  std::map<std::string, std::map<std::string, int64_t>> rules;
};

// Reads the time models of the days in the period (whole: every one) and every rule version into
// *targets. Returns 0, or 1 with *error.
int Read_Targets(DbBackend* be, const ReadPeriod& period, ReadTargets* targets, std::string* error);

// The target minutes of the person's day (yyyymmdd); -1 when the day has no time model or its rule no
// version valid by then (the time model was removed since), -2 when the version's target is NULL.
int64_t Read_TargetMinutes(const ReadTargets& targets, const std::string& pnr, const std::string& day);

// The shop-floor states ("MPA", Kvs565Map) per person: steps open when a person's day starts. Returns 0,
// or 1 with *error.
int Read_OpenStates(DbBackend* be, std::map<std::string, long>* out, std::string* error);

// The entries of the batch's work list left (Kvs561Mlt, MltErf "Nza_MPA"). Returns 0, or 1 with *error.
int Read_WorkListLeft(DbBackend* be, int64_t* left, std::string* error);

#endif  // QUINDREL_READ_PLANT_H
