// Support for the libFuzzer targets: reading values out of the fuzzer's bytes, a scratch folder, a small
// demo plant with a deployment that names it, and a way to fail loudly.
#ifndef QUINDREL_FUZZ_SUPPORT_FUZZSUPPORT_H
#define QUINDREL_FUZZ_SUPPORT_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fuzzer's bytes, taken from the front; past the end every value is 0 (or empty).
struct FuzzIn {
  const uint8_t* p;
  size_t n;

  bool Empty() const { return n == 0; }
  uint8_t Byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | Byte();
    return v;
  }
  uint64_t U64() { return (uint64_t)U32() << 32 | U32(); }
  // Up to max bytes, ended early by a NUL byte (which is taken, not kept).
  std::string Text(size_t max) {
    std::string s;
    while (n && s.size() < max) {
      uint8_t b = Byte();
      if (b == 0) break;
      s += (char)b;
    }
    return s;
  }
  // The rest of the bytes.
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    n = 0;
    return s;
  }
};

// A scratch folder of this process (QUINDREL_FUZZ_DIR when set, else a new one in /dev/shm when there is
// one, so that fsync costs nothing), made on first use and removed with everything in it when the
// process ends normally.
const std::string& Fuzz_Dir();

// Writes bytes into a file; false when it cannot.
bool Fuzz_WriteFile(const std::string& path, const std::string& bytes);

// The whole content of a file ("" when missing).
std::string Fuzz_ReadFile(const std::string& path);

// Reports a broken property with what is needed to understand it, and aborts: libFuzzer keeps the input.
[[noreturn]] void Fuzz_Fail(const char* what, const std::string& detail);

// A string shown with its unprintable bytes escaped, for Fuzz_Fail.
std::string Fuzz_Show(const std::string& s);

// The records of a message log text: each record's bytes after its 0xFE byte.
std::vector<std::string> Fuzz_LogRecords(const std::string& log);

// A small demo plant (quindrel-admin demo: persons x days from `from`, seed 7) in an SQLite file, and a
// deployment whose configuration (QUINDREL_INI) names the file "plant.db" in the batch's working
// directory. A computed plant holds the results of a parameter run over from..to too. The template is made once; Fuzz_PlantReset copies it over the working file, so each input
// starts from the same plant; it closes the session first.
struct FuzzPlant {
  std::string workdir;   // the batch's working directory; holds plant.db and Msg/Quindrel.Txt
  std::string db;        // workdir + "/plant.db"
  std::string templ;     // the demo plant as made
  const char* from;      // first day, yyyymmdd
  const char* to;        // last day
};
const FuzzPlant& Fuzz_Plant(int persons, int days, const char* from, const char* to, bool computed);
void Fuzz_PlantReset(const FuzzPlant& plant);

// Runs the batch in process with these arguments (args[0] the program's name) in the plant's working
// directory, and comes back to the fuzzer's own (libFuzzer reads its inputs by relative paths). Returns
// the exit code; the session stays open.
int Fuzz_RunBatch(const FuzzPlant& plant, std::vector<std::string> args);

#endif  // QUINDREL_FUZZ_SUPPORT_FUZZSUPPORT_H
