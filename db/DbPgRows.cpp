/*
 * Rewrites dialect tokens into PostgreSQL SQL, turns SQLSTATE codes into the session's statuses,
 * and formats bound arguments as the text parameters that libpq sends.
 */
#include "db/DbPgRows.h"

#include <cstdio>
#include <cstring>

std::string Pg_Translate(const char* sql) {
  std::string out;
  for (const char* p = sql; *p;) {
    // A token runs from '{' to the next '}'. An unknown token is copied back with its braces. For
    // example, "{ymd:d}" becomes "(to_char(d,'YYYYMMDD') COLLATE "C")".
    if (*p == '{') {
      const char* end = strchr(p, '}');
      std::string tok(p + 1, end - p - 1);
      if (tok == "rowid") out += "ctid";
      else if (tok == "sysdate") out += "LOCALTIMESTAMP(0)";
      else if (tok == "today") out += "CURRENT_DATE::timestamp";
      else if (tok.compare(0, 2, "d:") == 0) out += tok.substr(2);
      else if (tok.compare(0, 4, "ymd:") == 0) out += "(to_char(" + tok.substr(4) + ",'YYYYMMDD') COLLATE \"C\")";
      else if (tok.compare(0, 4, "hms:") == 0) out += "(to_char(" + tok.substr(4) + ",'HH24MISS') COLLATE \"C\")";
      else out += "{" + tok + "}";
      p = end + 1;
    } else {
      out += *p++;
    }
  }
  return out;
}

DbStatus Pg_MapState(const char* state) {
  if (!state) return kDbNotConnected;
  struct { const char* code; DbStatus st; } kMap[] = {
      {"23505", kDbDuplicate}, {"23502", kDbNotNull},   {"22001", kDbTooLarge}, {"22P02", kDbBadNumber},
      {"22003", kDbBadNumber}, {"22007", kDbBadStamp},  {"22008", kDbBadStamp}, {"42P01", kDbNoTable},
      {"42703", kDbNoTable},   {"3F000", kDbNoTable},   {"40P01", kDbDeadlock}, {"55P03", kDbLocked},
      {"57014", kDbLocked},    {"28P01", kDbLogin},     {"28000", kDbLogin},    {"57P01", kDbNotConnected},
  };
  for (const auto& m : kMap)
    if (strcmp(state, m.code) == 0) return m.st;
  // SQLSTATE class 08 holds the connection exceptions that have no entry of their own.
  if (strncmp(state, "08", 2) == 0) return kDbNotConnected;
  return kDbOther;
}

// The text vector is sized once, so the c_str pointers stored in values stay valid.
PgParams::PgParams(const DbArg* args, int nargs) : text(nargs), values(nargs) {
  for (int i = 0; i < nargs; i++) {
    char buf[40];
    switch (args[i].kind) {
      case DbArg::kInt:
        snprintf(buf, sizeof buf, "%lld", (long long)args[i].i);
        text[i] = buf;
        values[i] = text[i].c_str();
        break;
      case DbArg::kDouble:
        // Seventeen significant digits are enough for the server to read back the same double.
        snprintf(buf, sizeof buf, "%.17g", args[i].d);
        text[i] = buf;
        values[i] = text[i].c_str();
        break;
      case DbArg::kText: values[i] = args[i].s; break;
      // A null entry in libpq's parameter values is sent as SQL NULL.
      default: values[i] = nullptr; break;
    }
  }
}
