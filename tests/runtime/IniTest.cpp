// Configuration file reader and the writer of korvane.ini.
#include "runtime/Ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/Crypt.h"
#include "tests/support/TestDb.h"

namespace ini_test {

std::string Enc(const std::string& plain) {
  std::string digits(Crypt_EncodedSize(plain.size()), '\0');
  Crypt_Encode(plain.c_str(), &digits[0], CRYPT_KEY_TEXT);
  digits.resize(strlen(digits.c_str()));
  return digits;
}

// A header line and a data line, ended by LF.
std::string Entry(const std::string& group, int number, const std::string& key, const std::string& plain) {
  return "[Quindrel];" + group + ";\n" + std::to_string(number) + ";" + key + ";" + Enc(plain) + "\n";
}

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestDb_TempDir();
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/korvane.ini";
    const char* env = getenv("QUINDREL_INI");
    hadEnv_ = env != nullptr;
    if (hadEnv_) savedEnv_ = env;
  }
  void TearDown() override {
    if (hadEnv_) {
      setenv("QUINDREL_INI", savedEnv_.c_str(), 1);
    } else {
      unsetenv("QUINDREL_INI");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void Write(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }

  std::string Read(const char* group, const char* key, int32_t number) {
    char value[64];
    memset(value, 'G', sizeof value);
    Ini_ReadValue(group, key, number, path_.c_str(), value, sizeof value);
    return value;
  }

  // The program's three lookups, through QUINDREL_INI.
  void Connect(std::string* login, std::string* password, std::string* service) {
    setenv("QUINDREL_INI", path_.c_str(), 1);
    char buf[3][kIniConnectLen + 4];
    memset(buf, 'G', sizeof buf);
    Ini_GetConnectData(buf[0], buf[1], buf[2]);
    for (auto& b : buf) EXPECT_EQ(std::string(b + kIniConnectLen, 4), "GGGG") << "wrote past 51 bytes";
    *login = buf[0];
    *password = buf[1];
    *service = buf[2];
  }

  std::string dir_, path_, savedEnv_;
  bool hadEnv_ = false;
};

TEST_F(IniTest, EntriesInAnyOrder) {
  Write(Entry("DB", 3, "NET8", "/srv/quindrel.db") + Entry("DB", 1, "LOGIN", "scott") +
        Entry("DB", 2, "PASS", "tiger"));
  std::string login, password, service;
  Connect(&login, &password, &service);
  EXPECT_EQ(login, "scott");
  EXPECT_EQ(password, "tiger");
  EXPECT_EQ(service, "/srv/quindrel.db");
}

// The reader's answers: a file, a lookup, and the value it must give.
TEST_F(IniTest, Lookups) {
  const std::string abc = Entry("A", 1, "LOGIN", "one") + Entry("B", 2, "PASS", "two") + Entry("C", 3, "NET8", "three");
  const std::string entries = Entry("DB", 1, "LOGIN", "scott") + Entry("DB", 2, "PASS", "tiger");
  const std::string unended = entries.substr(0, entries.size() - 1);
  // A header line with fewer than two ";" has an empty group; the program asks with the empty group.
  const std::string emptyGroup = "[Quindrel];DB\n9;OTHER;" + Enc("first") + "\n" + Entry("DB", 1, "LOGIN", "scott");
  // A data line without a number has the number 0, which the program asks for too.
  const std::string noNumber = "[Quindrel];DB;\nx;OTHER;" + Enc("zero") + "\n" + Entry("DB", 1, "LOGIN", "scott");
  // A header line of 265 characters: its rest (66) is read as the entry's data line, so the entries
  // after it stay paired; but that rest has no ";" and so the number 0, which answers the program's
  // lookups, with an empty value.
  const std::string longHeader = "[Quindrel];DB;" + std::string(250, 'y') + "\n" + entries;
  struct Case {
    const char* what;
    std::string file;
    const char* group;
    const char* key;
    int32_t number;
    std::string want;
  };
  const Case cases[] = {
      {"by group", abc, "B", "", 99, "two"},
      {"by key", abc, "", "NET8", 99, "three"},
      {"by number", abc, "", "", 2, "two"},
      {"any one suffices: the first matching entry wins", abc, "C", "LOGIN", 99, "one"},
      {"case-sensitive", abc, "X", "login", 99, ""},
      {"an empty group answers every lookup", emptyGroup, "", "LOGIN", 0, "first"},
      {"number 0 answers the program's lookup", noNumber, "", "LOGIN", 0, "zero"},
      {"number 0 does not answer another number", noNumber, "", "LOGIN", 5, "scott"},
      {"duplicates: the first wins", Entry("DB", 1, "LOGIN", "first") + Entry("DB", 2, "LOGIN", "second"), "",
       "LOGIN", 0, "first"},
      {"a missing entry", Entry("DB", 1, "LOGIN", "scott"), "", "PASS", 0, ""},
      {"an empty file", "", "", "LOGIN", 0, ""},
      {"only a header line", "[Quindrel];DB;\n", "", "LOGIN", 0, ""},
      {"the last data line without its line end", unended, "", "LOGIN", 0, "scott"},
      {"a data line that runs into the end of the file", unended, "", "PASS", 0, ""},
      {"the same with its line end", entries, "", "PASS", 0, "tiger"},
      {"no value field", "[Quindrel];DB;\n1;LOGIN\n", "", "LOGIN", 0, ""},
      {"an empty value", "[Quindrel];DB;\n1;LOGIN;\n", "", "LOGIN", 0, ""},
      {"entries paired", entries, "Q", "PASS", 7, "tiger"},
      // Header "1;LOGIN;..." with the data line "[Quindrel];DB;", then "2;PASS;..." with no data line.
      {"one line too many shifts the pairing of every line after it", "[Quindrel];DB;\n" + entries, "Q", "PASS",
       7, ""},
      {"the rest of a data line over 399 characters counts as the next header line",
       "[Quindrel];DB;\n9;LONG;" + std::string(450, '1') + "\n" + entries, "Q", "PASS", 7, ""},
      {"a long header line keeps the entries after it paired", longHeader, "Q", "PASS", 7, "tiger"},
      {"the rest of a long header line answers the program's lookup", longHeader, "", "LOGIN", 0, ""},
      {"the rest of a long header line answers no other number", longHeader, "", "LOGIN", 5, "scott"},
  };
  for (const Case& c : cases) {
    Write(c.file);
    EXPECT_EQ(Read(c.group, c.key, c.number), c.want) << c.what;
  }
}

// No meaning, but no harm: one character per five characters at most, within the buffer.
TEST_F(IniTest, ValueNotInDigitFormStaysSmall) {
  Write("[Quindrel];DB;\n1;LOGIN;scott/tiger\n");
  EXPECT_LE(Read("", "LOGIN", 0).size(), 2u);
}

TEST_F(IniTest, MissingOrUnreadableFile) {
  EXPECT_EQ(Read("", "LOGIN", 0), "");  // no file
  ASSERT_EQ(mkdir(path_.c_str(), 0777), 0);
  EXPECT_EQ(Read("", "LOGIN", 0), "");  // a folder: opens, but no line can be read
  std::string login = "x", password = "x", service = "x";
  Connect(&login, &password, &service);
  EXPECT_EQ(login, "");
  EXPECT_EQ(password, "");
  EXPECT_EQ(service, "");
}

TEST_F(IniTest, CrLfFile) {
  std::string text = "[Quindrel];DB;\r\n1;LOGIN;" + Enc("scott") + "\r\n[Quindrel];DB;\r\n2;PASS;" +
                     Enc("tiger") + "\r\n[Quindrel];DB;\r\n3;NET8;" + Enc("net") + "\r\n";
  Write(text);
  std::string login, password, service;
  Connect(&login, &password, &service);
  EXPECT_EQ(login, "scott");
  EXPECT_EQ(password, "tiger");
  EXPECT_EQ(service, "net");
}

TEST_F(IniTest, LongValueKeeps201Digits) {
  // 48 characters are stored as 240 digits; the reader keeps 201 of them: 40 values, 40 characters.
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKL";
  Write(Entry("DB", 1, "LOGIN", plain));
  char value[64];
  Ini_ReadValue("", "LOGIN", 0, path_.c_str(), value, sizeof value);
  EXPECT_EQ(std::string(value), plain.substr(0, 40));
  // The caller's buffer is never overrun: the value is cut to fit.
  char small[6 + 2];
  memset(small, 'G', sizeof small);
  Ini_ReadValue("", "LOGIN", 0, path_.c_str(), small, 6);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(std::string(small + 6, 2), "GG");
}

TEST_F(IniTest, PathFromEnvironment) {
  unsetenv("QUINDREL_INI");
  EXPECT_STREQ(Ini_Path(), "../../../../files/korvane.ini");
  setenv("QUINDREL_INI", "", 1);
  EXPECT_STREQ(Ini_Path(), "../../../../files/korvane.ini");
  setenv("QUINDREL_INI", path_.c_str(), 1);
  EXPECT_EQ(std::string(Ini_Path()), path_);
}

TEST_F(IniTest, DefaultPathFourFoldersUp) {
  unsetenv("QUINDREL_INI");
  std::string deep = dir_ + "/a/b/c/d";
  std::filesystem::create_directories(deep);
  std::filesystem::create_directories(dir_ + "/files");
  {
    std::ofstream out(dir_ + "/files/korvane.ini", std::ios::binary);
    out << Entry("DB", 1, "LOGIN", "scott") + Entry("DB", 2, "PASS", "tiger") + Entry("DB", 3, "NET8", "n");
  }
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  char login[kIniConnectLen], password[kIniConnectLen], service[kIniConnectLen];
  Ini_GetConnectData(login, password, service);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_STREQ(login, "scott");
  EXPECT_STREQ(password, "tiger");
  EXPECT_STREQ(service, "n");
}

TEST_F(IniTest, FormatConnectDataRoundTrip) {
  char text[2048];
  int n = Ini_FormatConnectData("scott", "t;i\\g=e r", "/srv/data/quindrel.db", text, sizeof text);
  ASSERT_GT(n, 0);
  EXPECT_EQ(static_cast<size_t>(n), strlen(text));
  // Six CR LF lines; non-empty groups and the numbers 1, 2, 3, so no entry answers a foreign lookup.
  std::string s(text);
  EXPECT_EQ(s.compare(0, 16, "[Quindrel];DB;\r\n"), 0);
  EXPECT_NE(s.find("\r\n1;LOGIN;"), std::string::npos);
  EXPECT_NE(s.find("\r\n2;PASS;"), std::string::npos);
  EXPECT_NE(s.find("\r\n3;NET8;"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  size_t lines = 0;
  for (size_t p = s.find("\r\n"); p != std::string::npos; p = s.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 6u);
  Write(s);
  std::string login, password, service;
  Connect(&login, &password, &service);
  EXPECT_EQ(login, "scott");
  EXPECT_EQ(password, "t;i\\g=e r");
  EXPECT_EQ(service, "/srv/data/quindrel.db");
  EXPECT_EQ(Read("", "OTHER", 0), "");
}

TEST_F(IniTest, FormatConnectDataLimits) {
  char text[4096];
  const std::string forty(40, 'x');
  ASSERT_GT(Ini_FormatConnectData(forty.c_str(), "", forty.c_str(), text, sizeof text), 0);
  Write(text);
  std::string login, password, service;
  Connect(&login, &password, &service);
  EXPECT_EQ(login, forty);
  EXPECT_EQ(password, "");  // an empty value stays empty
  EXPECT_EQ(service, forty);
  const std::string fortyOne(41, 'x');
  EXPECT_EQ(Ini_FormatConnectData("a", fortyOne.c_str(), "n", text, sizeof text), -1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Ini_FormatConnectData("a", "b", "n", text, 20), -1);  // out too small
  EXPECT_STREQ(text, "");
}

}  // namespace ini_test
