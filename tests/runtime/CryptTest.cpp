// Credential descrambler.
#include "runtime/Crypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace crypt_test {

std::string Encode(const std::string& plain, const char* key = CRYPT_KEY_TEXT) {
  std::string digits(Crypt_EncodedSize(plain.size()), 'G');
  Crypt_Encode(plain.c_str(), &digits[0], key);
  EXPECT_EQ(digits.back(), '\0');
  digits.resize(strlen(digits.c_str()));
  return digits;
}

std::string Decode(const std::string& digits, const char* key = CRYPT_KEY_TEXT) {
  std::string out(digits.size() / 5 + 1 + 4, 'G');
  Crypt_Decode(digits.c_str(), &out[0], key);
  EXPECT_EQ(out.substr(digits.size() / 5 + 1), "GGGG") << "wrote past its room";
  return std::string(out.c_str());
}

TEST(CryptTest, MulEdges) {
  EXPECT_EQ(Crypt_Mul(0, 0), 1);  // 65536 * 65536 mod 65537
  EXPECT_EQ(Crypt_Mul(0, 1), 0);  // 65536 * 1
  EXPECT_EQ(Crypt_Mul(1, 0), 0);
  EXPECT_EQ(Crypt_Mul(0, 2), 65535);  // 65536 * 2 = -2 = 65535
  EXPECT_EQ(Crypt_Mul(65535, 65535), 4);  // (-2) * (-2)
  EXPECT_EQ(Crypt_Mul(256, 256), 0);     // 65536
  for (int32_t x : {0, 1, 2, 3, 255, 256, 4096, 32768, 65534, 65535}) {
    EXPECT_EQ(Crypt_Mul(1, x), x);
    EXPECT_EQ(Crypt_Mul(x, 1), x);
  }
}

TEST(CryptTest, MulMatchesModularArithmetic) {
  for (int64_t a = 0; a < 65536; a += 257) {
    for (int64_t b = 0; b < 65536; b += 251) {
      int64_t aa = a == 0 ? 65536 : a, bb = b == 0 ? 65536 : b;
      int64_t p = aa * bb % 65537;
      ASSERT_EQ(Crypt_Mul(static_cast<int32_t>(a), static_cast<int32_t>(b)), p == 65536 ? 0 : p) << a << "*" << b;
    }
  }
}

TEST(CryptTest, MulInvForEveryValue) {
  EXPECT_EQ(Crypt_MulInv(0), 0);
  EXPECT_EQ(Crypt_MulInv(1), 1);
  for (int32_t x = 0; x <= 65535; ++x) ASSERT_EQ(Crypt_Mul(x, Crypt_MulInv(x)), 1) << x;
}

TEST(CryptTest, IdeaKnownAnswer) {
  // The standard IDEA test vector: key 0001 0002 ... 0008, plain text 0000 0001 0002 0003.
  const int32_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t plain[4] = {0, 1, 2, 3};
  const int32_t cipher[4] = {0x11FB, 0xED2B, 0x0198, 0x6DE5};
  int32_t enc[kCryptSubkeys];
  int32_t dec[kCryptSubkeys];
  Crypt_EncKeyWords(key, enc);
  // The published schedule: the second group is the key rotated left by 25 bits.
  const int32_t firstSubkeys[10] = {1, 2, 3, 4, 5, 6, 7, 8, 0x0400, 0x0600};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(enc[i], firstSubkeys[i]) << i;
  int32_t out[4];
  Crypt_Blocks(plain, 4, enc, out);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], cipher[i]) << i;
  Crypt_DecKeys(enc, dec);
  int32_t back[4];
  Crypt_Blocks(out, 4, dec, back);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], plain[i]) << i;
}

TEST(CryptTest, EncKeysFromKeyText) {
  int32_t fromText[kCryptSubkeys];
  int32_t fromWords[kCryptSubkeys];
  Crypt_EncKeys("QUOLBAX", fromText);
  const int32_t words[8] = {'Q', 'U', 'O', 'L', 'B', 'A', 'X', 0};
  Crypt_EncKeyWords(words, fromWords);
  EXPECT_EQ(memcmp(fromText, fromWords, sizeof fromText), 0);
  // A short key text counts 0 after its end; a long one only its first eight characters.
  Crypt_EncKeys("AB", fromText);
  const int32_t ab[8] = {'A', 'B', 0, 0, 0, 0, 0, 0};
  Crypt_EncKeyWords(ab, fromWords);
  EXPECT_EQ(memcmp(fromText, fromWords, sizeof fromText), 0);
  Crypt_EncKeys("ABCDEFGHIJ", fromText);
  const int32_t longer[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  Crypt_EncKeyWords(longer, fromWords);
  EXPECT_EQ(memcmp(fromText, fromWords, sizeof fromText), 0);
}

TEST(CryptTest, BlocksPadAShortBlock) {
  int32_t enc[kCryptSubkeys];
  Crypt_EncKeys(CRYPT_KEY_TEXT, enc);
  const int32_t three[3] = {'a', 'b', 'c'};
  const int32_t four[4] = {'a', 'b', 'c', 0};
  int32_t a[4], b[4];
  Crypt_Blocks(three, 3, enc, a);
  Crypt_Blocks(four, 4, enc, b);
  EXPECT_EQ(memcmp(a, b, sizeof a), 0);
}

TEST(CryptTest, RoundTripLengths0To9) {
  const std::string text = "Kx9#pQ!z ";
  for (size_t len = 0; len <= 9; ++len) {
    std::string plain = text.substr(0, len);
    std::string digits = Encode(plain);
    EXPECT_EQ(digits.size(), 20 * ((len + 3) / 4)) << len;
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(Decode(digits), plain) << len;
  }
}

TEST(CryptTest, RoundTripAllCharacterCodes) {
  std::string plain;
  for (int c = 1; c < 256; ++c) plain += static_cast<char>(c);
  EXPECT_EQ(Decode(Encode(plain)), plain);
  EXPECT_EQ(Decode(Encode("scott", "OTHERKEY"), "OTHERKEY"), "scott");
  EXPECT_NE(Decode(Encode("scott", "OTHERKEY")), "scott");
}

TEST(CryptTest, DecodeEdges) {
  EXPECT_EQ(Decode(""), "");
  std::string four = Encode("abcd");
  ASSERT_EQ(four.size(), 20u);
  EXPECT_EQ(Decode(four), "abcd");  // 20 digits: one block, at most four characters
  // 19 digits: three values and a block padded with one zero value, at most three characters.
  std::string three = Encode("abc");
  ASSERT_EQ(three.size(), 20u);
  std::string cut = three.substr(0, 19);
  std::string out(19 / 5 + 1, 'G');
  Crypt_Decode(cut.c_str(), &out[0], CRYPT_KEY_TEXT);
  EXPECT_EQ(out[3], '\0');
  EXPECT_LE(strlen(out.c_str()), 3u);
  // Five characters: 40 digits, two blocks, back to exactly the five.
  std::string five = Encode("hello");
  EXPECT_EQ(five.size(), 40u);
  EXPECT_EQ(Decode(five), "hello");
  // A trailing group of fewer than five digits is ignored.
  EXPECT_EQ(Decode(five + "123"), "hello");
}

TEST(CryptTest, NonDigitsDoNotBreakTheDecoder) {
  // No meaning, but no harm either: a non-digit ends its group's number.
  std::string out(40 / 5 + 1, 'G');
  Crypt_Decode("12a4599999xxxxx-1234abcdeABCDE!!!!!;;;;;", &out[0], CRYPT_KEY_TEXT);
  EXPECT_LE(strlen(out.c_str()), 8u);
}

TEST(CryptTest, KnownAnswerForTheKeyText) {
  // Computed independently for the key text QUOLBAX by a separate IDEA of the textbook form (the
  // 128-bit key rotated by 25 bits, no swap in the last round), checked against the vector above.
  struct Case {
    const char* plain;
    const char* digits;
  } cases[] = {
      {"scott", "5567752970583904445559761113473699934719"},
      {"tiger", "2673046562328661020751946440732823657745"},
      {"QUINDREL", "3070455210062630553313280491232821803261"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.plain), c.digits);
    EXPECT_EQ(Decode(c.digits), c.plain);
  }
}

}  // namespace crypt_test
