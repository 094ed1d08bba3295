// Test support: statements of the session that fail on purpose, with a chosen status, while the database
// stays whole.
//
// TestFault_Install wraps the session's backend (through the Db_SwapSession seam). A statement that meets
// a fault returns the fault's status without reaching the database, as if the database had refused it:
// a write changes nothing, a query hands back no rows. Every other statement runs as usual. The wrapper
// goes with the session: Db_Close, and so every TestDb_Open, removes it.
//
// Tests that need the real thing, a lock another process holds or a connection the server cuts, do
// without it (tests/driver/FaultTest.cpp).
#ifndef QUINDREL_TESTS_SUPPORT_TESTFAULT_H
#define QUINDREL_TESTS_SUPPORT_TESTFAULT_H

#include <string>
#include <vector>

#include "db/DbConv.h"

struct TestFault {
  // The statements it applies to, by the name of their operation: a whole name ("Nza_PKeyIns"), a
  // prefix ending in "_" ("Mlt_": every statement of the work list, as if its table were missing), or
  // "" for every statement. Statement texts run by Exec (schema, fixtures) are never failed.
  std::string name;
  DbStatus status;     // what the statement returns
  int nth = 0;         // 0: every statement it applies to; n: only the nth of them, counted from the install
  std::string value;   // when set: only statements that bind this value (a number as its decimal text)
};

// Wraps the open session in these faults, in place of any installed before. Fails the test without a
// session.
void TestFault_Install(const std::vector<TestFault>& faults);

// How many statements a fault has failed since the install.
int TestFault_Hits();

#endif  // QUINDREL_TESTS_SUPPORT_TESTFAULT_H
