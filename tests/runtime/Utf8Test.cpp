// Database texts made valid UTF-8 for pages and workbooks.
#include "runtime/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace utf8_test {

TEST(Utf8Test, InvalidSequencesBecomeTheReplacementCharacterAndValidOnesStay) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    std::string in, out;
    size_t length;
  };
  const Case cases[] = {
      {"", "", 0},
      {"M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80", "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80", 10},  // 2, 3, 4 bytes
      {"A\xff" "B", "A" + r + "B", 3},                    // a byte no sequence starts with
      {"A\x80\x80" "B", "A" + r + r + "B", 4},            // stray continuation bytes, one each
      {"A\xc3(", "A" + r + "(", 3},                       // cut short: the next byte stays
      {"A\xe2\x82", "A" + r, 2},                          // cut short by the end: one for the start
      {"\xc0\xaf", r + r, 2},                             // an overlong "/"
      {"\xe0\x80\xaf", r + r + r, 3},                     // an overlong "/" of three bytes
      {"\xed\xa0\x80", r + r + r, 3},                     // a surrogate
      {"\xf4\x90\x80\x80", r + r + r + r, 4},             // above U+10FFFF
      {"\xef\xbf\xbe\xef\xbf\xbf", r + r, 2},             // U+FFFE and U+FFFF
      {"\xf4\x8f\xbf\xbd", "\xf4\x8f\xbf\xbd", 1},        // the last code point there is
      {std::string("a\0b", 3), std::string("a\0b", 3), 3},  // a NUL is a character; the writers deal with it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8_Clean(c.in), c.out) << c.in;
    EXPECT_EQ(Utf8_Length(c.in), c.length) << c.in;
    EXPECT_EQ(Utf8_Length(c.out), c.length) << c.in;
  }
}

}  // namespace utf8_test
