// The batch's run from its arguments to its exit code: what main does, callable in process.
#ifndef QUINDREL_DRIVER_MAIN_H
#define QUINDREL_DRIVER_MAIN_H

// Clears the run parameters, starts the message log, connects, records the start, takes the five
// arguments and runs the parameter run or the marker run; records the run's summary (person-days
// computed, writes failed) as the last record of the message log and, when standard error is a
// terminal or QUINDREL_SUMMARY asks for it, on standard error. A failed connect, a wrong argument
// count, days that are no real dates or lie in the wrong order, and a person range that is reversed or
// matches no person are said on standard error as well. "--help" and "--version" alone print their
// answer on standard output and connect to nothing. Returns the exit code: 1 when the connect failed;
// with QUINDREL_STRICT_EXIT 1, kMainArguments for such arguments, else kMainConnectionLost when the
// connection was lost and could not be made again within Db_ReconnectWaitSeconds (the run stopped with
// days left; said on standard error whatever the exit code), else kMainWritesFailed when writes failed;
// else 0. The session stays open (it ends with the process).
int Main_Run(int argc, char** argv);

enum { kMainArguments = 2, kMainWritesFailed = 3, kMainConnectionLost = 4 };

#endif  // QUINDREL_DRIVER_MAIN_H
