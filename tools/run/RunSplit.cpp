// quindrel-admin run: a person range split into slices of about equal work.
#include "tools/run/RunSplit.h"

#include <cstring>
#include <string>
#include <vector>

// The smallest person number after pnr, when it is a printable one: the next text of eight characters.
// "" when pnr is shorter or ends in the last printable character.
static std::string NextNumber(const std::string& pnr) {
  if (pnr.size() != 8 || (unsigned char)pnr[7] < 0x20 || (unsigned char)pnr[7] >= 0x7e) return "";
  std::string next = pnr;
  next[7]++;
  return next;
}

std::vector<RunSlice> Run_Split(const std::vector<RunPerson>& persons, const std::string& first,
                                const std::string& last, int parts) {
  std::vector<RunSlice> out((size_t)parts, RunSlice{"", "", 0, 0});
  long long total = 0;
  for (const RunPerson& p : persons) total += p.days > 0 ? p.days : 0;
  const bool counted = total == 0;  // no work known: every person weighs alike
  if (counted) total = (long long)persons.size();
  long long before = 0;
  for (const RunPerson& p : persons) {
    long long w = counted ? 1 : (p.days > 0 ? p.days : 0);
    // The slice in which the middle of the person's work falls: (before + w/2) / (total/parts).
    long long k = (2 * before + w) * parts / (2 * total);
    if (k >= parts) k = parts - 1;
    RunSlice& s = out[(size_t)k];
    if (s.persons == 0) s.first = p.pnr;
    s.last = p.pnr;
    s.persons++;
    s.days += p.days > 0 ? p.days : 0;
    before += w;
  }
  // The outer slices reach to the range's ends, and each other one starts right after the one before,
  // so that together they cover the range whole: a person added after the split (between two slices'
  // persons) falls into one slice, whichever machine split when. Where the next number is no plain
  // text, a slice starts at its first person.
  const RunSlice* prev = nullptr;
  for (RunSlice& s : out) {
    if (!s.persons) continue;
    if (!prev) {
      s.first = first;
    } else {
      std::string next = NextNumber(prev->last);
      if (!next.empty()) s.first = next;
    }
    prev = &s;
  }
  for (auto s = out.rbegin(); s != out.rend(); ++s)
    if (s->persons) {
      s->last = last;
      break;
    }
  return out;
}
