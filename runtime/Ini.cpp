// The configuration file reader.
#include "runtime/Ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/Crypt.h"

namespace {

// Rooms of the file format: the header line is read with room for 199 characters, the data line with 399,
// the line end counted in both (fgets buffers of 200 and 400 bytes); a longer line is read in pieces and
// its rest counts as the next line. The fields keep at most these many characters.
const int kHeaderRoom = 200;
const int kDataRoom = 400;
const size_t kMaxGroup = 200;
const size_t kMaxKey = 200;
const size_t kMaxValue = 201;
const size_t kMaxNumber = 11;

const char kDefaultPath[] = "../../../../files/korvane.ini";

// The position of the n-th occurrence (1-based) of c in text; when the text holds fewer, the position of
// the last one; -1 when there is none.
long Str_NthPos(const char* text, char c, int n) {
  long last = -1;
  int seen = 0;
  for (long i = 0; text[i] != '\0'; ++i) {
    if (text[i] != c) continue;
    last = i;
    if (++seen == n) break;
  }
  return last;
}

// Removes the line end from a line: "\n", and a CR before it (a file edited on Windows).
void StripLineEnd(char* line) {
  size_t n = strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
  if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
}

// The text between the first and the second ";" of line, at most max characters; empty when the line
// holds fewer than two ";" (the format gives no field then).
std::string SecondField(const char* line, size_t max) {
  long p1 = Str_NthPos(line, ';', 1);
  long p2 = Str_NthPos(line, ';', 2);
  if (p1 < 0 || p2 <= p1) return std::string();
  size_t n = static_cast<size_t>(p2 - p1 - 1);
  return std::string(line + p1 + 1, n < max ? n : max);
}

// The decimal value of the text before the first ";" (the whole line when it has none), read as atoi
// reads it (0 when it is no number), from at most 11 characters and kept within 32 bits.
int32_t EntryNumber(const char* line) {
  long p1 = Str_NthPos(line, ';', 1);
  size_t n = p1 < 0 ? strlen(line) : static_cast<size_t>(p1);
  if (n > kMaxNumber) n = kMaxNumber;
  std::string text(line, n);
  long v = strtol(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The text after the second ";" up to the line end (already removed), at most 201 characters; empty
// when the line holds fewer than two ";".
std::string EntryValue(const char* line) {
  long p1 = Str_NthPos(line, ';', 1);
  long p2 = Str_NthPos(line, ';', 2);
  if (p1 < 0 || p2 <= p1) return std::string();
  std::string value(line + p2 + 1);
  if (value.size() > kMaxValue) value.resize(kMaxValue);
  return value;
}

void CopyCut(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  snprintf(dst, size, "%s", src);
}

}  // namespace

const char* Ini_Path() {
  const char* env = getenv("QUINDREL_INI");
  if (env != nullptr && env[0] != '\0') return env;
  return kDefaultPath;
}

void Ini_ReadValue(const char* group, const char* key, int32_t number, const char* path, char* value,
                   size_t size) {
  CopyCut(value, size, "");
  if (group == nullptr) group = "";
  if (key == nullptr) key = "";
  FILE* f = path != nullptr ? fopen(path, "r") : nullptr;
  if (f == nullptr) return;

  char header[kHeaderRoom];
  char data[kDataRoom];
  // Header and data lines strictly two by two from the top of the file. A data line that runs into the
  // end of the file (no line end after it) counts as not read: its entry is lost.
  while (fgets(header, sizeof header, f) != nullptr && fgets(data, sizeof data, f) != nullptr &&
         !feof(f)) {
    StripLineEnd(header);
    StripLineEnd(data);
    std::string entryGroup = SecondField(header, kMaxGroup);
    std::string entryKey = SecondField(data, kMaxKey);
    int32_t entryNumber = EntryNumber(data);
    if (entryGroup == group || entryKey == key || entryNumber == number) {
      char plain[kMaxValue / 5 + 1];
      Crypt_Decode(EntryValue(data).c_str(), plain, CRYPT_KEY_TEXT);
      CopyCut(value, size, plain);
      break;
    }
  }
  fclose(f);
}

void Ini_GetConnectData(char* login, char* password, char* netservice) {
  Ini_ReadConnectData(Ini_Path(), login, password, netservice);
}

void Ini_ReadConnectData(const char* path, char* login, char* password, char* netservice) {
  Ini_ReadValue("", "LOGIN", 0, path, login, kIniConnectLen);
  Ini_ReadValue("", "PASS", 0, path, password, kIniConnectLen);
  Ini_ReadValue("", "NET8", 0, path, netservice, kIniConnectLen);
}

bool Ini_Readable(const char* path) {
  FILE* f = path != nullptr ? fopen(path, "r") : nullptr;
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

int Ini_FormatConnectData(const char* login, const char* password, const char* netservice, char* out,
                          size_t size) {
  CopyCut(out, size, "");
  // Every entry has the group "DB" and a number other than 0: an entry with an empty group or the
  // number 0 would answer every lookup of the program, which asks with exactly those.
  static const char* const kKeys[3] = {"LOGIN", "PASS", "NET8"};
  const char* values[3] = {login ? login : "", password ? password : "", netservice ? netservice : ""};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    size_t len = strlen(values[i]);
    if (len > kIniMaxValue) return -1;
    std::string digits(Crypt_EncodedSize(len), '\0');
    Crypt_Encode(values[i], &digits[0], CRYPT_KEY_TEXT);
    digits.resize(strlen(digits.c_str()));
    char line[64];
    snprintf(line, sizeof line, "[Quindrel];DB;\r\n%d;%s;", i + 1, kKeys[i]);
    text += line;
    text += digits;
    text += "\r\n";
  }
  if (text.size() + 1 > size) return -1;
  memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}
