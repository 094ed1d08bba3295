/*
 * Gives each DbStmt its slot number on first use, counting up from 0.
 */
#include "db/DbBackend.h"

#include <atomic>

int Db_StmtSlot(DbStmt& stmt) {
  static std::atomic<int> next{0};
  // Only a slot still -1 takes the next number; later calls return the kept one.
  if (stmt.slot < 0) stmt.slot = next++;
  return stmt.slot;
}
