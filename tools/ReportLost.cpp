// quindrel-admin report: the shares lost to the ten-step limit, found by computing a candidate day again
// as explain does (the same computation on a private copy of its rows, and the same sum), so that both
// give one figure.
#include <algorithm>
#include <string>

#include "runtime/Msg.h"
#include "tools/AdminReport.h"
#include "tools/Explain.h"

int Report_LostShares(DbBackend* source, Report* r, std::string* error) {
  if (r->candidates.empty()) return 0;
  // The computation's failures reach explain's listener, never the message log file.
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  for (const auto& c : r->candidates) {
    ExplainDay x;
    std::string why;
    if (Explain_ComputeApart(source, c.first.c_str(), c.second.c_str(), &x, &why)) {
      // Said where it belongs rather than ending the report: the other candidates may still be computed.
      ReportException e{c.first, c.second, "ten-step limit", 0, -1, "", ""};
      e.what = "more than ten steps may have been open at once, and the day could not be computed again: " + why;
      e.todo = "run quindrel-admin explain for the day";
      r->exceptions.push_back(e);
      continue;
    }
    r->recomputed++;
    int64_t usage = 0, occupation = 0;
    Explain_LostShares(x, &usage, &occupation);
    if (occupation <= 0 && usage <= 0) continue;
    ReportException e{c.first, c.second, "ten-step limit", 0, occupation, "", ""};
    e.what = "more than ten steps were open at once: " + Report_Hmm(occupation) + " of occupation (" +
             std::to_string(occupation) + " s; usage " + std::to_string(usage) +
             " s) reached no step row, worked out by computing the day again from its recorded steps";
    e.todo = "check whether the steps really ran side by side; the day's step rows are short by that much";
    r->exceptions.push_back(e);
  }
  std::stable_sort(r->exceptions.begin(), r->exceptions.end(), [](const ReportException& a, const ReportException& b) {
    return a.pnr != b.pnr ? a.pnr < b.pnr : a.day < b.day;
  });
  (void)error;  // every failure is the candidate's own exception
  return 0;
}
