#include "runtime/Utf8.h"

namespace {

// The length of the sequence that starts at s[i]: that of a whole character, with *whole set, or that of
// the longest start of one that went wrong (at least 1), with *whole cleared.
size_t Sequence(const std::string& s, size_t i, bool* whole) {
  const size_t n = s.size();
  const unsigned char b = static_cast<unsigned char>(s[i]);
  *whole = true;
  if (b < 0x80) return 1;
  // The bytes that follow the lead, and the range of the first of them: this keeps out overlong forms,
  // the surrogates (ED A0..BF) and code points above U+10FFFF.
  size_t more = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) more = 1;
  else if (b == 0xE0) more = 2, lo = 0xA0;
  else if (b == 0xED) more = 2, hi = 0x9F;
  else if (b >= 0xE1 && b <= 0xEF) more = 2;
  else if (b == 0xF0) more = 3, lo = 0x90;
  else if (b == 0xF4) more = 3, hi = 0x8F;
  else if (b >= 0xF1 && b <= 0xF3) more = 3;
  size_t j = i + 1;
  for (size_t k = 0; k < more; k++, j++) {
    const unsigned char c = j < n ? static_cast<unsigned char>(s[j]) : 0;
    if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) break;
  }
  *whole = more && j == i + 1 + more;
  // U+FFFE and U+FFFF are no characters of a page either.
  if (*whole && b == 0xEF && s[i + 1] == '\xbf' && (s[i + 2] == '\xbe' || s[i + 2] == '\xbf')) *whole = false;
  return j - i;
}

}  // namespace

std::string Utf8_Clean(const std::string& s) {
  static const char kReplacement[] = "\xef\xbf\xbd";  // U+FFFD
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool whole = false;
    const size_t len = Sequence(s, i, &whole);
    if (whole) out.append(s, i, len);
    else out += kReplacement;
    i += len;
  }
  return out;
}

size_t Utf8_Length(const std::string& s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); count++) {
    bool whole = false;
    i += Sequence(s, i, &whole);
  }
  return count;
}
