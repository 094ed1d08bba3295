// The run's progress: counted always, shown as one line on standard error when that is a terminal or
// QUINDREL_PROGRESS is set (to anything but "" or "0"):
//   "\r<what> N[ of T], person-days D[ of at most P], R person-days/s[, about L left]"
// P, the person-days of the run, is every calendar day of the range for every person of the range (a
// marker run: one per marker); days without a time model and persons not taking part are looked at but
// not computed, hence "at most". L, the time left, is shown once a person-day has been looked at.
#ifndef QUINDREL_DRIVER_PROGRESS_H
#define QUINDREL_DRIVER_PROGRESS_H

#include <chrono>
#include <cstddef>

// Starts the count; what = "persons" (parameter run) or "markers" (marker run), total its number
// (0 when unknown).
void Progress_Start(const char* what, long total);

// The total, once it is known.
void Progress_Total(long total);

// The calendar days of each unit (a person's range; 1 for a marker), once known: the person-days of the
// run are then the total times these days.
void Progress_UnitDays(long days);

// One more person (or marker) done, all its days looked at; one more of its days looked at (computed or
// skipped by the day check); one more person-day computed (it passed the day check).
void Progress_Unit();
void Progress_Day();
void Progress_PersonDay();

// Ends the line on the terminal.
void Progress_End();

// Person-days computed since the process started.
long Progress_PersonDays();

// The time left as the progress line shows it: "N s" below two minutes, "N min" below two hours, then
// "H h M min". Writes into out (size bytes).
void Progress_FormatLeft(double seconds, char* out, size_t size);

// The line's clock: the steady clock, or the one a test set.
using ProgressClock = std::chrono::steady_clock;

// Test seam, never called by the program: the line takes its time from now (nullptr: the steady clock
// again), so that a test moves it on instead of waiting.
void Progress_SetClock(ProgressClock::time_point (*now)());

#endif  // QUINDREL_DRIVER_PROGRESS_H
