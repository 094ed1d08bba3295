// The cleanup after ctest's last test: drops the PostgreSQL test pool that the test programs share
// (tests/support/TestDb.cpp). Without QUINDREL_TEST_PG there is none.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/TestDb.h"

int main(int argc, char** argv) {
  if (argc != 2 || strcmp(argv[1], "drop") != 0) {
    fprintf(stderr, "usage: test_pgpool drop\n");
    return 2;
  }
  const char* server = getenv("QUINDREL_TEST_PG");
  if (!server || !*server) {
    printf("QUINDREL_TEST_PG is not set: no pool to drop\n");
    return 0;
  }
  std::string report;
  bool ok = TestDb_DropPgPool(&report);
  printf("%s: %s\n", ok ? "pool dropped" : "pool not dropped", report.c_str());
  return ok ? 0 : 1;
}
