// quindrel-admin run's split: a person range cut into slices of about equal work.
#ifndef QUINDREL_TOOLS_RUN_RUNSPLIT_H
#define QUINDREL_TOOLS_RUN_RUNSPLIT_H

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

#endif  // QUINDREL_TOOLS_RUN_RUNSPLIT_H
