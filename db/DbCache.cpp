#include "db/DbCache.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

std::vector<DbCacheBase*>& Registry() {
  static std::vector<DbCacheBase*> all;
  return all;
}

}  // namespace

DbCacheBase::DbCacheBase() { Registry().push_back(this); }

DbCacheBase::~DbCacheBase() {
  std::vector<DbCacheBase*>& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Two minutes: a rule or calendar row changed during a run is seen by the person-days computed from two
// minutes later on; a run of 500 persons reads each key about a dozen times instead of ten thousand.
static int g_seconds = [] {
  const char* env = getenv("QUINDREL_CACHE_S");
  if (!env || !*env) return 120;
  char* end = nullptr;
  long s = strtol(env, &end, 10);
  return *end || s < 0 || s > 86400 ? 120 : static_cast<int>(s);
}();

int Db_CacheSeconds() { return g_seconds; }

void Db_CacheSetSeconds(int seconds) {
  g_seconds = seconds;
  Db_CacheForget();
}

static DbCacheClock::time_point (*g_now)() = nullptr;

DbCacheClock::time_point Db_CacheNow() { return g_now ? g_now() : DbCacheClock::now(); }

void Db_CacheSetClock(DbCacheClock::time_point (*now)()) { g_now = now; }

void Db_CacheForget() {
  for (DbCacheBase* c : Registry()) c->Clear();
}
