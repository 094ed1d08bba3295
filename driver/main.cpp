// Entry point of the batch: five positional arguments (first day, last day, first person, last person,
// recorder text), credentials from the configuration file, exit code 0 once connected.
// <cstdlib> first: it defines __GLIBC__, which no header has defined before the first include.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "driver/Main.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // SQLite frees a savepoint's journal at every commit; with glibc's default threshold that free shrinks
  // the heap and the next write grows it again, two system calls per row. Keep up to 4 MiB at the top.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
  return Main_Run(argc, argv);
}
