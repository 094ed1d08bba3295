// quindrel-admin explain: the command, its arguments, the session and the files it writes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "runtime/FileOut.h"
#include "runtime/Msg.h"
#include "tools/Explain.h"

int Admin_Explain(int argc, char** argv) {
  const char* usage = "usage: quindrel-admin explain DATABASE PERSON DAY [--svg FILE] [--html FILE]\n";
  std::vector<const char*> pos;
  std::string svg, html;
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--svg") == 0 || strcmp(argv[i], "--html") == 0) {
      if (i + 1 >= argc || !*argv[i + 1]) {
        fprintf(stderr, "quindrel-admin explain: %s needs a file\n%s", argv[i], usage);
        return 2;
      }
      (strcmp(argv[i], "--svg") == 0 ? svg : html) = argv[i + 1];
      i++;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      fprintf(stderr, "quindrel-admin explain: unknown option %s\n%s", argv[i], usage);
      return 2;
    } else {
      pos.push_back(argv[i]);
    }
  }
  if (pos.size() != 3) {
    fprintf(stderr, "quindrel-admin explain: wrong arguments\n%s", usage);
    return 2;
  }
  // A person number the batch cannot take, or a day not written yyyymmdd, is a usage error; a day of
  // that form that no calendar has (20260230) is a day that does not exist.
  if (strlen(pos[1]) == 0 || strlen(pos[1]) > 8 || strlen(pos[2]) != 8 ||
      std::string(pos[2]).find_first_not_of("0123456789") != std::string::npos) {
    fprintf(stderr, "quindrel-admin explain: PERSON is up to 8 characters, DAY is yyyymmdd\n%s", usage);
    return 2;
  }
  // The computation's failures reach the text through the log's listener, never the log file.
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  DbStatus st = Db_OpenWritable(pos[0]);
  if (st == kDbReadOnly) {
    Db_Close();
    fprintf(stderr,
            "quindrel-admin explain: the server takes no writes (a standby in recovery, or transaction_read_only "
            "on), and explain computes the day in a transaction it rolls back, which only a primary can run: "
            "name the primary, or a service naming it too (status %d)\n",
            st);
    return 1;
  }
  if (st) {
    fprintf(stderr, "quindrel-admin explain: %s (status %d)\n", Db_LastOpenError(), st);
    return 1;
  }
  ExplainDay x;
  std::string error;
  const long reconnects = Db_Reconnects();
  int rc = Explain_Compute(pos[1], pos[2], &x, &error);
  // A connection lost during the computation has lost its transaction, and with it what the computation
  // wrote before: the page would show a day computed from half its rows.
  if (rc == 0 && (Db_Reconnects() != reconnects || Db_ConnectionGivenUp())) {
    error = "the connection to the database was lost during the computation";
    rc = 1;
  }
  Db_Close();
  if (rc) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return rc;
  }
  fputs(Explain_Text(x).c_str(), stdout);
  if (!svg.empty() && FileOut_Write(svg, Explain_Svg(x), kFileOutUsualMode, &error) != 0) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return 1;
  }
  if (!html.empty() && FileOut_Write(html, Explain_Html(x), kFileOutUsualMode, &error) != 0) {
    fprintf(stderr, "quindrel-admin explain: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
