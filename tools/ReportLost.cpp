// quindrel-admin report: the shares lost to the ten-step limit, found by computing a candidate day again
// with the batch's own code, in a transaction that is rolled back.
#include <algorithm>
#include <cstring>
#include <string>

#include "db/DbDb.h"
#include "driver/NzmLauf.h"
#include "nzm/Mlt.h"
#include "nzm/NzmObserver.h"
#include "nzm/NzmSteps.h"
#include "runtime/Msg.h"
#include "tools/AdminReport.h"

namespace {

// What the step pass could not give the steps beyond the tenth: at every sharing, the running steps
// without a slot would each have had the accumulator divided by the number running, and so the
// interrupted ones.
struct Lost {
  bool stepPass = false;
  int64_t usage = 0, occupation = 0;

  static void Pass(void* ctx, char pass) { static_cast<Lost*>(ctx)->stepPass = pass == 'S'; }

  static void Verteilen(void* ctx, const EvalState& st, const Slot*, int) {
    Lost* l = static_cast<Lost*>(ctx);
    if (!l->stepPass) return;
    int running = 0, interrupted = 0;
    const Slot* slots = Arb_Slots();
    for (int i = 0; i < kArbSlots; i++) {
      running += strcmp(slots[i].Kind, "ARB") == 0;
      interrupted += strcmp(slots[i].Kind, "UNT") == 0;
    }
    if (st.ActiveSteps > running) {
      l->usage += (int64_t)(st.ActiveSteps - running) * (st.NzSec / st.ActiveSteps);
      l->occupation += (int64_t)(st.ActiveSteps - running) * (st.BzSec / st.ActiveSteps);
    }
    if (st.InterruptedSteps > interrupted) {
      l->usage += (int64_t)(st.InterruptedSteps - interrupted) * (st.NzuSec / st.InterruptedSteps);
      l->occupation += (int64_t)(st.InterruptedSteps - interrupted) * (st.BzuSec / st.InterruptedSteps);
    }
  }

  // The computation's failures stay out of the message log file; the report does not show them.
  static void Listen(void*, const MsgRec*) {}
};

}  // namespace

int Report_LostShares(Report* r, std::string* error) {
  if (r->candidates.empty()) return 0;
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  Lost lost;
  Msg_SetListener(Lost::Listen, &lost);
  NzmObserver b = {&lost, nullptr, Lost::Pass, nullptr, Lost::Verteilen, nullptr};
  int rc = 0;
  for (const auto& c : r->candidates) {
    DbStatus st = Db_RollbackOnlyBegin();
    if (st != kDbOk) {
      *error = "the database refused the transaction (status " + std::to_string(st) + ")";
      rc = 1;
      break;
    }
    lost = Lost();
    Nzm_SetObserver(&b);
    char stamp[15];
    bool claimed = Nzm_PA_ClaimStamp(stamp);
    PersonDay pd;
    memset(&pd, 0, sizeof pd);
    Db_Copy(pd.ZtgPnr, c.first.c_str());
    bool computed = false;
    Nzm_PersonDay(stamp, &pd, c.second.c_str(), "REPORT", &computed);
    if (claimed) Mlt_KeyFree(stamp);
    Nzm_SetObserver(nullptr);
    Db_RollbackOnlyEnd();
    r->recomputed++;
    if (lost.occupation <= 0 && lost.usage <= 0) continue;
    ReportException x{c.first, c.second, "ten-step limit", 0, lost.occupation, "", ""};
    x.what = "more than ten steps were open at once: " + Report_Hmm(lost.occupation) + " of occupation (" +
             std::to_string(lost.occupation) + " s; usage " + std::to_string(lost.usage) +
             " s) reached no step row, worked out by computing the day again from its recorded steps";
    x.todo = "check whether the steps really ran side by side; the day's step rows are short by that much";
    r->exceptions.push_back(x);
  }
  Msg_SetListener(nullptr, nullptr);
  std::stable_sort(r->exceptions.begin(), r->exceptions.end(), [](const ReportException& a, const ReportException& b) {
    return a.pnr != b.pnr ? a.pnr < b.pnr : a.day < b.day;
  });
  return rc;
}
