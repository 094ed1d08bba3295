// quindrel-admin explain: the command, its arguments, the session and the files it writes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/DbDb.h"
#include "db/DbSchema.h"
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
  // The plant's database is only read: the day is computed on a copy of its rows (Explain_ComputeApart),
  // so a standby or a read-only file serves as well as the primary.
  DbStatus st = kDbOk;
  std::string error;
  std::unique_ptr<DbBackend> source = Db_OpenServiceReadOnly(pos[0], &st, &error);
  std::string missing;
  if (source && (st = Db_CheckSchema(source.get(), &missing)) != kDbOk)
    error = st == kDbNoTable ? "the database lacks " + missing : missing + " cannot be read: " + source->LastError();
  if (st) {
    fprintf(stderr, "quindrel-admin explain: %s (status %d)\n", error.c_str(), st);
    return 1;
  }
  ExplainDay x;
  int rc = Explain_ComputeApart(source.get(), pos[1], pos[2], &x, &error);
  source.reset();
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
