// quindrel-admin run: the batch over a person range, split into slices of about equal work, run by
// several worker processes at once and, with --slice, by several machines.
#ifndef QUINDREL_TOOLS_ADMINRUN_H
#define QUINDREL_TOOLS_ADMINRUN_H

#include <string>
#include <vector>

// One person of the range and its work: the person-days with a time model the batch will compute.
struct RunPerson {
  std::string pnr;
  long days;
};

// One slice: the person range handed to a worker (both ends included), its persons and its work.
struct RunSlice {
  std::string first, last;
  long persons;
  long days;
};

// Splits persons (sorted by number, byte by byte) into parts contiguous slices of about equal work,
// the range first..last covering them. A person goes to the slice in which the middle of its work
// falls, so that no slice holds more than its share plus one person's work; with no work at all, every
// person counts as one. Slice k (from 0) is out[k]; a slice without a person has persons 0 and no range.
// The first slice with persons starts at first, the last one ends at last; every other one ends at its
// last person and starts at the number after the slice before's last person (at its own first person
// where that number is no printable text of eight characters): the slices cover the range once,
// without overlap. The result depends on nothing but the arguments.
std::vector<RunSlice> Run_Split(const std::vector<RunPerson>& persons, const std::string& first,
                                const std::string& last, int parts);

// quindrel-admin run FIRST_DAY LAST_DAY FIRST_PERSON LAST_PERSON RECORDER [--jobs N] [--slice K/M]
// [--plan]: argv holds the command's arguments. Returns the exit code: the worst of the workers' (see
// the .cpp), 1 when the database could not be read for the split, 2 for wrong usage.
int Admin_Run(int argc, char** argv);

// The description printed by --help.
const char* Admin_RunHelp();

#endif  // QUINDREL_TOOLS_ADMINRUN_H
