// The batch's arguments: any number of arguments of any content, run in process over a small healthy
// plant. "--help" or "--version" alone is answered without a connect or a record. Any other run ends
// with 0, or with 2 (strict) for arguments the batch calls wrong: always for a wrong count, never for the
// marker run; no write failed. The log holds the start record showing the arguments, then for a wrong
// count the count record, and last the summary. Between them stand only the records of the plant's own
// gaps (an absent person's day: 1403); on a healthy plant no operation fails with a negative status,
// whatever days, persons and recorder text were asked for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"

namespace {

std::string Blanked(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\xFE') c = ' ';
  return s;
}

// The lines of a record after its 0xFE byte, without their CR LF.
std::vector<std::string> Lines(const std::string& rec) {
  std::vector<std::string> lines;
  size_t at = 2, e;  // after the CR LF of line 1
  while ((e = rec.find("\r\n", at)) != std::string::npos) {
    lines.push_back(rec.substr(at, e - at));
    at = e + 2;
  }
  return lines;
}

void ExpectRecord(const std::vector<std::string>& recs, size_t i, const std::string& funktion,
                  const std::string& message, const std::string& code, const std::string& all) {
  std::vector<std::string> l = i < recs.size() ? Lines(recs[i]) : std::vector<std::string>();
  if (l.size() != 6 || l[2] != "MsgArt_____: FMSG " || l[3] != "Message____: " + message ||
      l[4] != "Funktion___: " + funktion || l[5] != "ErrorCode__: " + code)
    Fuzz_Fail("log record", "record " + std::to_string(i) + ", wanted " + funktion + " / " + Fuzz_Show(message) +
                                " / " + code + "\nlog:\n" + Fuzz_Show(all));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlant& plant = Fuzz_Plant(3, 3, "20261102", "20261104", false);
  static bool strict = (setenv("QUINDREL_STRICT_EXIT", "1", 1), true);
  (void)strict;
  FuzzIn in{data, size};
  const int nargs = in.Byte() % 8;
  std::vector<std::string> args = {"quindrel"};
  for (int i = 0; i < nargs; i++) args.push_back(in.Text(in.Byte() & 0x80 ? 400 : 24));
  const std::string log = plant.workdir + "/Msg/Quindrel.Txt";
  remove(log.c_str());
  int code = Fuzz_RunBatch(plant, args);
  const std::string all = Fuzz_ReadFile(log);
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h" || args[1] == "--version")) {
    if (code != 0 || !all.empty()) Fuzz_Fail("--help or --version", std::to_string(code) + "\nlog:\n" + Fuzz_Show(all));
    return 0;
  }
  const bool marker = args.size() == 6 && args[3].substr(0, 8) == "00000000" && args[4].substr(0, 8) == "00000000";
  if ((code != 0 && code != 2) || (args.size() != 6 && code != 2) || (marker && code != 0))
    Fuzz_Fail("exit code", std::to_string(code) + "\nlog:\n" + Fuzz_Show(all));

  const std::vector<std::string> recs = Fuzz_LogRecords(all);
  const char* a[5];
  for (int i = 0; i < 5; i++) a[i] = i + 1 < (int)args.size() ? args[i + 1].c_str() : "";
  char start[250];
  snprintf(start, sizeof start, "P1:%s P2:%s P3:%s P4:%s P5%s", a[0], a[1], a[2], a[3], a[4]);
  ExpectRecord(recs, 0, "main", Blanked(start), "-999", all);
  size_t last = 1;
  if (args.size() != 6) ExpectRecord(recs, last++, "NZM_Ermitteln", "Anzahl Parameter <> 6", std::to_string(args.size()), all);
  if (args.size() != 6 && recs.size() != last + 1) Fuzz_Fail("a wrong count ran something", Fuzz_Show(all));
  if (recs.size() <= last) Fuzz_Fail("no summary", Fuzz_Show(all));
  for (size_t i = last; i + 1 < recs.size(); i++) {
    std::vector<std::string> l = Lines(recs[i]);
    if (l.size() < 6 || l[5].compare(0, 14, "ErrorCode__: -") == 0)
      Fuzz_Fail("a failure on a healthy plant", Fuzz_Show(recs[i]));
  }
  last = recs.size() - 1;
  std::vector<std::string> l = Lines(recs[last]);
  if (l.size() != 6 || l[3].compare(0, 31, "Message____: Ende Personentage:") != 0 ||
      l[3].find(" Schreibfehler:0") == std::string::npos || l[5] != "ErrorCode__: 0")
    Fuzz_Fail("summary record", Fuzz_Show(all));
  return 0;
}
