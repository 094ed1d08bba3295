// The configuration reader: any file is read without harm, every value fits its buffer, a smaller
// buffer keeps a prefix of the same value, the connect data are the three lookups; and any three values
// the companion tool writes come back whole.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "runtime/Ini.h"

namespace {

std::string Read(const char* group, const char* key, int32_t number, const std::string& path, size_t size) {
  std::string buf(size + 8, '\xAA');  // room beyond the buffer shows whether the reader kept to it
  Ini_ReadValue(group, key, number, path.c_str(), &buf[0], size);
  if (buf.compare(size, 8, std::string(8, '\xAA')) != 0)
    Fuzz_Fail("value written beyond its buffer", key);
  size_t len = strnlen(buf.data(), size);
  if (len == size) Fuzz_Fail("value without NUL in its buffer", key);
  return buf.substr(0, len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = Fuzz_Dir() + "/korvane.ini";
  static bool once = (setenv("QUINDREL_INI", path.c_str(), 1), true);
  (void)once;
  FuzzIn in{data, size};
  const uint8_t mode = in.Byte();

  if (mode & 1) {
    // Three values written by the tool's writer come back whole.
    std::string v[3];
    for (std::string& s : v) s = in.Text(kIniMaxValue);
    char text[4096];
    int n = Ini_FormatConnectData(v[0].c_str(), v[1].c_str(), v[2].c_str(), text, sizeof text);
    if (n < 0) Fuzz_Fail("writer refused values of 40 characters", Fuzz_Show(v[0] + "|" + v[1] + "|" + v[2]));
    if (!Fuzz_WriteFile(path, std::string(text, (size_t)n))) Fuzz_Fail("write", path);
    char login[kIniConnectLen], password[kIniConnectLen], service[kIniConnectLen];
    Ini_GetConnectData(login, password, service);
    if (v[0] != login || v[1] != password || v[2] != service)
      Fuzz_Fail("values did not come back",
                Fuzz_Show(v[0] + "|" + v[1] + "|" + v[2]) + " read as " +
                    Fuzz_Show(std::string(login) + "|" + password + "|" + service));
    return 0;
  }

  // Any file.
  const std::string group = in.Text(8), key = in.Text(8);
  const int32_t number = (int32_t)in.U32();
  const size_t small = 1 + in.Byte() % 16;
  if (!Fuzz_WriteFile(path, in.Rest())) Fuzz_Fail("write", path);
  std::string whole = Read(group.c_str(), key.c_str(), number, path, 512);
  std::string cut = Read(group.c_str(), key.c_str(), number, path, small);
  if (whole.compare(0, cut.size(), cut) != 0 || cut.size() != std::min(whole.size(), small - 1))
    Fuzz_Fail("a smaller buffer does not keep a prefix", Fuzz_Show(whole) + " / " + Fuzz_Show(cut));

  char login[kIniConnectLen], password[kIniConnectLen], service[kIniConnectLen];
  Ini_GetConnectData(login, password, service);
  if (Read("", "LOGIN", 0, path, kIniConnectLen) != login || Read("", "PASS", 0, path, kIniConnectLen) != password ||
      Read("", "NET8", 0, path, kIniConnectLen) != service)
    Fuzz_Fail("connect data differ from their lookups", "");
  return 0;
}
