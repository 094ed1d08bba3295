// The message-log writer: whatever a record holds, the file receives exactly the records whose type
// passes the mask, each whole, in the documented format: lines 1 to 7 of at most 999 characters,
// Funktion cut to 128 and Message to what room is left, CR, LF and 0xFE in them written as blanks, and
// the data and text blocks as given.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "runtime/Msg.h"

namespace {

// Replaces CR, LF and 0xFE with blanks, the substitution the writer applies to Funktion and
// Message, so expected texts compare directly with the written lines.
std::string Blanked(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\xFE') c = ' ';
  return s;
}

// True only when all n characters from at exist and are decimal digits; a string that ends early
// fails instead of being read past its end.
bool Digits(const std::string& s, size_t at, size_t n) {
  for (size_t i = at; i < at + n; i++)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Takes the line at *at (without its CR LF) from the written bytes; false when there is no CR LF.
bool Line(const std::string& w, size_t* at, std::string* line) {
  size_t e = w.find("\r\n", *at);
  if (e == std::string::npos) return false;
  *line = w.substr(*at, e - *at);
  *at = e + 2;
  return true;
}

// Keeps the strings that the MsgRec pointers refer to, so they outlive Msg_Write and later serve
// as the expected values.
struct Rec {
  MsgRec m;
  std::string funktion, message, zusatz, daten;
};

// Checks one record at *at of the written bytes.
void Expect(const std::string& w, size_t* at, const Rec& r, int32_t mask) {
  // Expects the 0xFE CR LF start, six lines, then the blocks for the masked type; *at ends past
  // them, where the next expected record must begin.
  const std::string what = "record at " + std::to_string(*at) + " of " + Fuzz_Show(w);
  if (w.compare(*at, 3, "\xFE\r\n") != 0) Fuzz_Fail("no record start", what);
  const size_t start = *at;
  *at += 3;
  std::string date, time, art, message, funktion, code;
  if (!Line(w, at, &date) || !Line(w, at, &time) || !Line(w, at, &art) || !Line(w, at, &message) ||
      !Line(w, at, &funktion) || !Line(w, at, &code))
    Fuzz_Fail("lines 2 to 7 incomplete", what);
  // "System-Date: " is 13 characters, and two digits, a dot, two digits, a dot and two digits add
  // 8, so the line is exactly 21.
  if (date.size() != 21 || date.compare(0, 13, "System-Date: ") != 0 || !Digits(date, 13, 2) || date[15] != '.' ||
      !Digits(date, 16, 2) || date[18] != '.' || !Digits(date, 19, 2))
    Fuzz_Fail("date line", what);
  if (time.size() != 21 || time.compare(0, 13, "System-Time: ") != 0 || !Digits(time, 13, 2) || time[15] != ':' ||
      !Digits(time, 16, 2) || time[18] != ':' || !Digits(time, 19, 2))
    Fuzz_Fail("time line", what);
  // Adds one word for each set bit among the lowest five, in bit order; MsgArt 5 (bits 0 and 2)
  // gives "MsgArt_____: DMSG FMSG ".
  std::string words = "MsgArt_____: ";
  const char* kWords[] = {"DMSG ", "SMSG ", "FMSG ", "WMSG ", "CMSG "};
  for (int b = 0; b < 5; b++)
    if (r.m.MsgArt & (1 << b)) words += kWords[b];
  if (art != words) Fuzz_Fail("type words", what + "\nwanted " + words);
  if (code != "ErrorCode__: " + std::to_string(r.m.ErrorCode)) Fuzz_Fail("error code", what);
  const size_t head = *at - start;
  if (head > 999) Fuzz_Fail("lines 1 to 7 longer than 999", what);
  std::string f = Blanked(r.m.Funktion ? r.funktion : "").substr(0, 128);
  if (funktion != "Funktion___: " + f) Fuzz_Fail("Funktion", what);
  std::string m = Blanked(r.m.Message ? r.message : "");
  if (message.compare(0, 13, "Message____: ") != 0) Fuzz_Fail("Message line", what);
  std::string got = message.substr(13);
  if (m.compare(0, got.size(), got) != 0) Fuzz_Fail("Message is no prefix of the text", what);
  // A Message shorter than its blanked text is accepted only when the header has reached exactly
  // 999 bytes.
  if (got.size() < m.size() && head != 999) Fuzz_Fail("Message cut with room left", what);
  const int32_t type = r.m.MsgArt & mask;
  std::string blocks;
  // A non-positive DatenLen is expected to yield an empty data line, but the line's CR LF is still
  // written.
  if (type & kMsgData) blocks += (r.m.Daten && r.m.DatenLen > 0 ? r.daten : "") + "\r\n";
  if (type & kMsgText) blocks += (r.m.Zusatz ? r.zusatz : "") + "\r\n";
  if (w.compare(*at, blocks.size(), blocks) != 0) Fuzz_Fail("data or text block", what);
  *at += blocks.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = Fuzz_Dir() + "/Msg/Quindrel.Txt";
  FuzzIn in{data, size};
  uint8_t how = in.Byte();
  const int32_t mask = how & 0x80 ? (int32_t)in.U32() : 7;
  Msg_Init(mask, file.c_str());
  Msg_ResetCount();
  // Removing the file after Msg_Init leaves only this input's records in it for the comparison.
  remove(file.c_str());

  Rec recs[3];
  int n = 0;
  while (n < 3 && !in.Empty()) {
    Rec& r = recs[n++];
    uint8_t flags = in.Byte();
    r.m = MsgRec{};
    // Either all 32 bits, which may be negative or set bits above the five type bits, or just the
    // five type bits.
    r.m.MsgArt = flags & 0x80 ? (int32_t)in.U32() : flags & 0x1F;
    r.m.ErrorCode = (int32_t)in.U32();
    r.funktion = in.Text(flags & 0x40 ? 300 : 40);
    r.message = in.Text(flags & 0x20 ? 1500 : 80);
    r.zusatz = in.Text(200);
    size_t len = in.Byte();
    r.daten.clear();
    for (size_t i = 0; i < len && !in.Empty(); i++) r.daten += (char)in.Byte();
    r.m.Funktion = how & 1 ? nullptr : r.funktion.c_str();
    r.m.Message = how & 2 ? nullptr : r.message.c_str();
    r.m.Zusatz = how & 4 ? nullptr : r.zusatz.c_str();
    r.m.Daten = r.daten.data();
    // Bit 3 of how makes the length negative, which must produce no data bytes.
    r.m.DatenLen = how & 8 ? -(int32_t)r.daten.size() : (int32_t)r.daten.size();
    Msg_Write(&r.m);
  }

  const std::string w = Fuzz_ReadFile(file);
  size_t at = 0;
  int32_t written = 0;
  for (int i = 0; i < n; i++) {
    // A masked type of zero or below means the record must be absent, for example when MsgArt and
    // the mask share only the sign bit.
    if ((recs[i].m.MsgArt & mask) <= 0) continue;
    Expect(w, &at, recs[i], mask);
    written++;
  }
  // Leftover bytes mean something was written that no expected record accounts for.
  if (at != w.size()) Fuzz_Fail("bytes after the last record", Fuzz_Show(w.substr(at)));
  if (Msg_WriteCount() != written) Fuzz_Fail("write count", std::to_string(Msg_WriteCount()));
  return 0;
}
