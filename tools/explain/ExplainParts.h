// What the explain files share (internal to tools/explain): the names of the state's accumulators and of
// the result columns, a status in words, and how the text writes moments, figures and their sums.
#ifndef QUINDREL_TOOLS_EXPLAIN_EXPLAINPARTS_H
#define QUINDREL_TOOLS_EXPLAIN_EXPLAINPARTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/DbErr.h"
#include "db/DbMel.h"
#include "nzm/EvalState.h"
#include "tools/Explain.h"

namespace explain {

// The accumulators of the state, named by the columns they end in, with the side of the sharing they
// go to ('A' running steps, 'U' interrupted steps, 'T' the day pass's own) and in plain words.
struct AccName {
  int32_t EvalState::*sec;
  const char* name;
  char kind;
  const char* words;
};
inline const AccName kAccNames[] = {
    {&EvalState::NzSec, "Nz", 'A', "usage"},
    {&EvalState::BzSec, "Bz", 'A', "occupation"},
    {&EvalState::AbzSec, "Abz", 'A', "occupation while present"},
    {&EvalState::PzSec, "Pz", 'A', "break of a running step"},
    {&EvalState::UzSec, "Uz", 'U', "interruption"},
    {&EvalState::NzuSec, "Nzu", 'U', "usage while interrupted"},
    {&EvalState::BzuSec, "Bzu", 'U', "occupation while interrupted"},
    {&EvalState::PzuSec, "Pzu", 'U', "break while interrupted"},
    {&EvalState::IstSec, "Ist", 'T', "attendance"},
    {&EvalState::PauSec, "Pau", 'T', "break"},
};

// The duration columns of a result row, in the order the text shows them.
struct ColName {
  double NzaRec::*col;
  const char* name;
  const char* words;
};
inline const ColName kCols[] = {
    {&NzaRec::NzaNzr, "NzaNzr", "usage"},
    {&NzaRec::NzaBzr, "NzaBzr", "occupation"},
    {&NzaRec::NzaUzr, "NzaUzr", "interruption"},
    {&NzaRec::NzaPzr, "NzaPzr", "break"},
    {&NzaRec::NzaRbz, "NzaRbz", "setup occupation"},
    {&NzaRec::NzaNza, "NzaNza", "usage (setup family)"},
    {&NzaRec::NzaBzA, "NzaBzA", "occupation (setup family)"},
    {&NzaRec::NzaUza, "NzaUza", "interruption (setup family)"},
    {&NzaRec::NzaPza, "NzaPza", "break (setup family)"},
    {&NzaRec::NzaAbz, "NzaAbz", "occupation while present"},
    {&NzaRec::NzaNzu, "NzaNzu", "usage while interrupted"},
    {&NzaRec::NzaBzu, "NzaBzu", "occupation while interrupted"},
    {&NzaRec::NzaPzu, "NzaPzu", "break while interrupted"},
    {&NzaRec::NzaIst, "NzaIst", "attendance"},
    {&NzaRec::NzaPau, "NzaPau", "break during attendance"},
    {&NzaRec::NzaSol, "NzaSol", "target time"},
};

// The stamp yyyymmddHHMMSS of a date and a time. Cannot fail.
std::string Stamp(const char* date, const char* time);
std::string Stamp(int64_t moment);  // yyyymmddHHMMSS of seconds since 1970

// What a status means, in the words of the operator's table. Cannot fail.
const char* StatusWords(int32_t st);

// Minutes as "HH:MM"; minutes.seconds as "m.ss"; whole seconds as minutes.seconds. Cannot fail.
std::string Hm(int32_t minutes);
std::string MinSec(double v);
std::string Sec(int32_t s);

// A stamp as "HH:MM:SS", with the date in front when it is not the person-day's. Cannot fail.
std::string At(const std::string& stamp, const std::string& day);

// How the text's columns write moments: right-aligned to one width for the whole text, the width of a
// dated moment as soon as one moment lies on another calendar day, so that a night shift's columns stay
// in line.
struct Clock {
  std::string day;
  size_t width;
};

// The columns' clock of the explained day, and a stamp written in it. Cannot fail.
Clock ClockOf(const ExplainDay& x);
std::string Col(const Clock& c, const std::string& stamp);

// "apl/apk/app". Cannot fail.
std::string StepName(const std::string& apl, const std::string& apk, const std::string& app);

// Appends items, each but the last followed by sep, joined by blanks, to out, whose current line has `at`
// characters; an item that would pass the text's width goes to a new line indented by `indent`. Ends the
// line.
void Wrap(std::string& out, size_t at, size_t indent, const std::vector<std::string>& items, const char* sep = ",");

// A protocol row in words. Cannot fail.
std::string ProtocolWords(const ErrRec& e);

// Appends the notes and protocol rows of phase ("model", "list", "steps", "day", "rows") to out.
void Notes(std::string& out, const ExplainDay& x, const char* phase);

// "equal" or "differs" for a computed figure against the stored row's (none: no stored row).
std::string Against(double v, const NzaRec* stored, double NzaRec::*col);

// Do a and b belong to the same step?
bool SameStep(const NzaRec& a, const NzaRec& b);

// Appends one figure of a row: its name, words and value, the stored row's beside it, and its sum below.
void Figure(std::string& out, const char* name, const char* words, double v, const std::vector<std::string>& sum,
            const NzaRec* stored, double NzaRec::*col);

// The sum a step row's column comes from: every share it received.
std::vector<std::string> StepSum(const ExplainDay& x, const NzaRec& row, const char* col);

// Section 3's pass ('S' or 'T') and the rows of sections 4 and 5 (ExplainPasses.cpp), appended to out.
void TextPass(std::string& out, const ExplainDay& x, char pass, const Clock& c);
void TextStepRows(std::string& out, const ExplainDay& x);
void TextDayRows(std::string& out, const ExplainDay& x);

}  // namespace explain

#endif  // QUINDREL_TOOLS_EXPLAIN_EXPLAINPARTS_H
