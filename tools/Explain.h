// quindrel-admin explain: one person-day computed as the batch computes it, on a private copy of the rows
// it reads and inside a transaction that is rolled back, with everything the computation saw and did, for
// reading (text) and looking at (SVG, HTML).
#ifndef QUINDREL_TOOLS_EXPLAIN_H
#define QUINDREL_TOOLS_EXPLAIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbErr.h"
#include "db/DbMel.h"
#include "db/DbMlt.h"
#include "db/DbTag.h"
#include "nzm/DayMoments.h"
#include "nzm/PersonDay.h"
#include "nzm/StepOwner.h"

// One interval the state machine accounted.
struct ExplainInterval {
  char pass;            // 'S' step pass, 'T' day pass
  std::string from, to; // yyyymmddHHMMSS
  int32_t seconds;
  int work, present, interrupted, brk;  // the flags it was accounted under
  std::string booked;   // the accumulators it went to, e.g. "Nz Bz Abz"
  int share = -1;       // the sharing (index into ExplainDay::shares) that distributed it; -1: none
};

// One step's part of a sharing: the step key, how it took part ("running"/"interrupted") and among how
// many, and the seconds each column of its row received.
struct ExplainPart {
  std::string apl, apk, app;
  std::string how;      // "running", "interrupted", or "" when the step received nothing
  int32_t among;
  std::vector<std::pair<std::string, int32_t>> added;  // column name ("NzaNzr"), seconds
  DbStatus write;
};

// One sharing of the accounted seconds among the open steps (at every change of the open steps).
struct ExplainShare {
  std::string at;       // the stamp of the entry that caused it
  int32_t running = 0, interrupted = 0;  // the counts it divided by (ActiveSteps, InterruptedSteps)
  std::vector<std::pair<std::string, int32_t>> accounted;  // accumulator ("Nz"), seconds; those not 0
  std::vector<ExplainPart> parts;     // the steps holding a place, each with what it received
  std::vector<ExplainPart> unplaced;  // the steps counted as open without a place: they receive nothing
};

// A failure the computation reported, or a protocol row it wrote, in words, with where it occurred.
struct ExplainNote {
  std::string phase;    // "model", "list", "steps", "day"
  std::string text;
};

// A stretch of a step's time that another of the days taking it owns (StepOwner.h): that day accounts
// its seconds, and the explained day leaves the step out there.
struct ExplainOwned {
  std::string day;        // the owner, yyyymmdd
  int64_t from, to;       // seconds since 1970; to excluded
  OwnRule rule;           // why that day owns them
};

struct ExplainDay {
  std::string pnr, day;
  // The time model as the day check reads it, and what explains it.
  bool hasModel = false;
  DbStatus modelRead = 0;         // the status of the time model's read, when it failed
  ZtgRec model;
  std::string version;  // first day of the rule version, yyyymmdd
  bool hasGaz = false;
  GazRec gaz;
  std::vector<PseRec> pse;
  std::vector<GpsRec> gps;        // personal windows, one per model entry that has one
  // The raw clockings: the attendance day row and its booking pairs, as the attendance builder reads them.
  bool hasTag = false;
  TagRec tag;
  std::vector<BupRec> pairs;
  PersonDay pd;                   // after the day check and the build
  DayMoments moments;             // pd's frame, target window and neighbouring days
  bool computed = false;          // the day check let the day be computed
  bool stepPass = false, dayPass = false;
  std::vector<MltRec> list;       // the work list, in the order the passes walk it
  std::vector<OwnStep> ownSteps;  // the recorded steps the list took, each with the days that take it
  std::vector<ExplainInterval> intervals;
  std::vector<ExplainShare> shares;
  std::vector<NzaRec> steps, storedSteps;  // step rows written, and stored before
  std::vector<NzaRec> days, storedDays;    // the day row written, and stored before
  std::vector<ErrRec> protocol;
  std::vector<ExplainNote> notes;
};

// Computes the person-day pnr/day on the session in the rollback-only mode and fills *out. The
// failures it reports come through the message log's listener, so the log's mask must let them
// through (Msg_Init); nothing is written to the log file meanwhile. Returns 0;
// 1 with *error saying why when the person or day does not exist, the day is not in the calendar or
// the person does not take part; the database is left as it was in every case.
int Explain_Compute(const char* pnr, const char* day, ExplainDay* out, std::string* error);

// The same computation apart from the plant's database: the rows it reads are copied from source (opened
// for reading only: Db_OpenServiceReadOnly) into a private in-memory database that is the session while
// the computation runs, and dropped with every cache after it (DbScratch.h). The source is only read, so
// a standby or a read-only file serves, and no batch waits for it. No session may be open. Returns 0; 1
// with *error saying why as Explain_Compute, or when the rows could not be read.
int Explain_ComputeApart(DbBackend* source, const char* pnr, const char* day, ExplainDay* out, std::string* error);

// The text of the explanation: time model, work list, intervals, rows with their sums and the stored
// rows beside them.
std::string Explain_Text(const ExplainDay& x);

// The day as an SVG picture, and one self-contained HTML page with the picture and the text.
std::string Explain_Svg(const ExplainDay& x);
std::string Explain_Html(const ExplainDay& x);

// A duration in whole seconds as h:mm, with ":ss" where there are seconds, "-" in front when negative
// ("8:30", "0:41:30"). Cannot fail.
std::string Explain_Hms(int64_t seconds);

// The seconds of usage (NzaNzr/NzaNza and NzaNzu) and of occupation (NzaBzr/NzaBzA and NzaBzu) that the
// steps counted as open without a place would have received over the day's sharings: the shares lost to
// the ten-step limit. The remainders of the whole-second division are no part of them. The one figure
// explain, the report and the web pages give.
void Explain_LostShares(const ExplainDay& x, int64_t* usage, int64_t* occupation);
// A text for a page declared UTF-8: valid UTF-8 as it is, each invalid sequence (a stray byte, a sequence
// cut short, an overlong form, a surrogate, above U+10FFFF) and U+FFFE, U+FFFF as U+FFFD. Cannot fail.
std::string Explain_Utf8(const std::string& s);
// A text for SVG or HTML: Explain_Utf8, then markup characters escaped and control bytes as spaces.
std::string Explain_Xml(const std::string& text);

// The stretches of s's time that another of the days taking it owns, in time order; none for a step
// its day takes alone. A step without an end is looked at to the end of the last day's reach. Cannot
// fail.
std::vector<ExplainOwned> Explain_OwnedElsewhere(const OwnStep& s);

// Why a day owns a stretch, in words ("its frame holds them").
const char* Explain_OwnRuleWords(OwnRule rule);

// An accumulator of the state ("Nz", "Nzu") in plain words ("usage", "usage while interrupted"); "" for
// a name it does not know.
const char* Explain_AccWords(const std::string& acc);

// The source of a work-list entry in words: attendance, break, work state, step, interruption.
const char* Explain_Source(const MltRec& e, const PersonDay& pd);

// quindrel-admin explain DATABASE PERSON DAY [--svg FILE] [--html FILE]; argv[0] is the database.
// Returns the exit code: 0, 1 (database, person or day), 2 (wrong usage).
int Admin_Explain(int argc, char** argv);

#endif  // QUINDREL_TOOLS_EXPLAIN_H
