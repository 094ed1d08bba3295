// Fixture of the table-operation suites (Dbstd and DbMel): a fresh database of the parameter's kind, a
// second session on it to see what is committed, and a way to store over-long texts.
#ifndef QUINDREL_TESTS_DB_DBMELTESTSUPPORT_H
#define QUINDREL_TESTS_DB_DBMELTESTSUPPORT_H

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "db/DbBackend.h"
#include "db/DbDb.h"
#include "tests/support/TestDb.h"

class TableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    service_ = TestDb_Fresh(GetParam());
    if (service_.empty()) GTEST_SKIP() << GetParam() << " is not configured";
    ASSERT_EQ(Db_Open(("/@" + service_).c_str()), kDbOk) << Db_LastOpenError();
  }
  void TearDown() override { Db_Close(); }

  bool Pg() const { return GetParam() == "postgresql"; }

  // The rows another session sees: what the operations committed.
  std::vector<std::string> Committed(const std::string& sql) {
    DbStatus st = kDbOk;
    std::string error;
    std::unique_ptr<DbBackend> other = Pg() ? Db_OpenPg(service_.c_str(), "", "", &st, &error)
                                            : Db_OpenSqlite(service_.c_str(), false, &st, &error);
    std::vector<std::string> out;
    if (!other) {
      ADD_FAILURE() << error;
      return out;
    }
    DbStmt stmt = DB_STMT("Test_Committed", sql.c_str());
    Db_StmtSlot(stmt);
    std::unique_ptr<DbRows> rows;
    st = other->Query(stmt, nullptr, 0, &rows);
    if (st) {
      ADD_FAILURE() << sql << ": " << other->LastError();
      return out;
    }
    while (rows->Next()) {
      std::string line;
      for (int c = 0; c < rows->Columns(); c++) line += (c ? "|" : "") + std::string(rows->IsNull(c) ? "<NULL>" : rows->Text(c));
      out.push_back(line);
    }
    return out;
  }

  // Today's date of the database clock shifted by days, as "YYYY-MM-DD HH:MM:SS" at midnight.
  std::string Today(int days) {
    std::vector<std::string> r = TestDb_Rows("select {today}");
    if (r.size() != 1 || r[0].size() < 10) {
      ADD_FAILURE() << "no date from the database";
      return "";
    }
    struct tm t = {};
    t.tm_year = std::stoi(r[0].substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(r[0].substr(5, 2)) - 1;
    t.tm_mday = std::stoi(r[0].substr(8, 2)) + days;
    t.tm_hour = 12;
    time_t when = timegm(&t);
    struct tm u;
    gmtime_r(&when, &u);
    char buf[20];
    strftime(buf, sizeof buf, "%Y-%m-%d 00:00:00", &u);
    return buf;
  }

  std::string service_;
};

// Lets a PostgreSQL text column hold longer texts for one test, so that reading can be shown to cut them
// (SQLite stores any length). Make it before the first statement on the table runs in the session.
class WideColumn {
 public:
  WideColumn(bool pg, const char* table, const char* column, int width)
      : pg_(pg), table_(table), column_(column), width_(width) {
    // PostgreSQL alters no column a view selects: the result views go (the database is then marked as
    // changed, and the next test gets a new copy with them).
    if (pg_ && table_ == "Kvs590Nza") TestDb_Exec("DROP VIEW IF EXISTS Kvs590Nza_Steps, Kvs590Nza_Days");
    if (pg_) TestDb_Exec(Alter(60, ""));
  }
  ~WideColumn() {
    if (pg_ && Db_Session()) Db_Session()->Exec(Alter(width_, " USING substr(" + column_ + ",1," + std::to_string(width_) + ")").c_str());
  }

 private:
  std::string Alter(int width, const std::string& tail) {
    return "ALTER TABLE " + table_ + " ALTER COLUMN " + column_ + " TYPE varchar(" + std::to_string(width) +
           ") COLLATE \"C\"" + tail;
  }
  bool pg_;
  std::string table_, column_;
  int width_;
};

#endif  // QUINDREL_TESTS_DB_DBMELTESTSUPPORT_H
