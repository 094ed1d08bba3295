// Read-once caches of the data no run writes: the factory calendar, order headers, break models and
// personal frames. A run reads each key once and takes it from the cache afterwards, within limits:
// - an entry is re-read once it is older than Db_CacheSeconds(), so that a long run sees calendar and
//   master rows another program changes while it runs, at most that much later;
// - a cache holds at most kDbCacheEntries keys and is emptied when it is full, so that its memory stays
//   flat however many orders or days a run meets;
// - only what a read delivered cleanly is kept (a row, or no row); a read that failed or had to report
//   a value is made again next time, so that the message log says what it said before.
// Every cache is forgotten when the session opens, closes or changes, and when a statement runs outside
// the write rule (schema, loading: Exec and Run), which is how programs other than the batch, and the
// tests' fixtures, change these tables in this process.
#ifndef QUINDREL_DB_DBCACHE_H
#define QUINDREL_DB_DBCACHE_H

#include <chrono>
#include <string>
#include <unordered_map>
#include <utility>

// Keys per cache; a cache that is full is emptied whole.
const size_t kDbCacheEntries = 4096;

// How long an entry is taken from a cache before it is read again, in seconds: QUINDREL_CACHE_S (0 keeps
// nothing), 120 by default. Read once per process.
int Db_CacheSeconds();

// Forgets every cache.
void Db_CacheForget();

// Test seam, never called by the program: sets the time limit of Db_CacheSeconds.
void Db_CacheSetSeconds(int seconds);

// The caches' clock: the steady clock, or the one a test set.
using DbCacheClock = std::chrono::steady_clock;
DbCacheClock::time_point Db_CacheNow();

// Test seam, never called by the program: the caches take their time from now (nullptr: the steady
// clock again), so that a test moves it on instead of waiting.
void Db_CacheSetClock(DbCacheClock::time_point (*now)());

class DbCacheBase {
 public:
  DbCacheBase();
  virtual ~DbCacheBase();  // a cache that ends is forgotten by Db_CacheForget
  DbCacheBase(const DbCacheBase&) = delete;
  DbCacheBase& operator=(const DbCacheBase&) = delete;
  virtual void Clear() = 0;
};

template <typename V>
class DbCache : public DbCacheBase {
 public:
  // The value held for key, or nullptr when there is none or it is older than the time limit.
  const V* Get(const std::string& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    if (Db_CacheNow() - it->second.at >= std::chrono::seconds(Db_CacheSeconds())) {
      map_.erase(it);
      return nullptr;
    }
    return &it->second.v;
  }
  void Put(const std::string& key, V v) {
    if (Db_CacheSeconds() <= 0) return;
    if (map_.size() >= kDbCacheEntries) map_.clear();
    map_[key] = Entry{std::move(v), Db_CacheNow()};
  }
  void Erase(const std::string& key) { map_.erase(key); }
  void Clear() override { map_.clear(); }
  size_t Size() const { return map_.size(); }

 private:
  struct Entry {
    V v;
    DbCacheClock::time_point at;
  };
  std::unordered_map<std::string, Entry> map_;
};

#endif  // QUINDREL_DB_DBCACHE_H
