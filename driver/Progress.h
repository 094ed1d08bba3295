// The run's progress: counted always, shown as one line on standard error when that is a terminal or
// QUINDREL_PROGRESS is set (to anything but "" or "0"): "\r<what> N[ of T], person-days D, R person-days/s".
#ifndef QUINDREL_DRIVER_PROGRESS_H
#define QUINDREL_DRIVER_PROGRESS_H

// Starts the count; what = "persons" (parameter run) or "markers" (marker run), total its number
// (0 when unknown).
void Progress_Start(const char* what, long total);

// The total, once it is known.
void Progress_Total(long total);

// One more person (or marker) done; one more person-day computed (it passed the day check).
void Progress_Unit();
void Progress_PersonDay();

// Ends the line on the terminal.
void Progress_End();

// Person-days computed since the process started.
long Progress_PersonDays();

#endif  // QUINDREL_DRIVER_PROGRESS_H
