// Entry point of the batch: five positional arguments (first day, last day, first person, last person,
// recorder text), credentials from the configuration file, exit code 0 once connected.
#include <cstdlib>  // defines __GLIBC__ on glibc, which the test below needs before any other header
#ifdef __GLIBC__
#include <malloc.h>
#elif defined(__gnu_linux__)
#error "glibc's macros are not seen here: the heap setting below would silently be left out"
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
