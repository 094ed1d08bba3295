// The credential descrambler.
#include "runtime/Crypt.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Multiplies modulo the prime 65537, with a 0 word standing for 65536. Since 65536 is -1 there, a
// 0 factor gives 65537 minus the other factor, and 0 times 0 gives 1.
int32_t Crypt_Mul(int32_t a, int32_t b) {
  uint32_t x = static_cast<uint32_t>(a) & 0xFFFF;
  uint32_t y = static_cast<uint32_t>(b) & 0xFFFF;
  if (x == 0) return static_cast<int32_t>((65537 - y) & 0xFFFF);
  if (y == 0) return static_cast<int32_t>((65537 - x) & 0xFFFF);
  uint32_t p = x * y;  // < 2^32 for 16-bit factors
  // Because p = hi * 65536 + lo and 65536 is -1, p is lo - hi modulo 65537: 256 * 256 gives -1,
  // which is raised to 65536 and stored as 0.
  int32_t d = static_cast<int32_t>(p & 0xFFFF) - static_cast<int32_t>(p >> 16);
  if (d <= 0) d += 65537;
  return d & 0xFFFF;
}

int32_t Crypt_MulInv(int32_t a) {
  int64_t x = a & 0xFFFF;
  // 0 (that is, -1) and 1 are their own inverses.
  if (x <= 1) return static_cast<int32_t>(x);
  // Extended Euclid on (65537, x): keeps r = s * x (mod 65537) for both rows.
  int64_t r0 = 65537, s0 = 0;
  int64_t r1 = x, s1 = 1;
  while (r1 != 0) {
    int64_t q = r0 / r1;
    int64_t r2 = r0 - q * r1, s2 = s0 - q * s1;
    r0 = r1;
    s0 = s1;
    r1 = r2;
    s1 = s2;
  }
  // For example x = 2 ends with s0 = -32768, so the result is 32769, and 2 * 32769 = 65538 is 1.
  if (s0 < 0) s0 += 65537;  // 65537 is prime, so r0 is 1 here
  return static_cast<int32_t>(s0 & 0xFFFF);
}

void Crypt_EncKeyWords(const int32_t words[8], int32_t subkeys[kCryptSubkeys]) {
  int32_t* k = subkeys;
  for (int j = 0; j < 8; ++j) k[j] = words[j] & 0xFFFF;
  // Each group of eight words is the previous group's 128 bits rotated left by 25 bits. Positions
  // 6 and 7 wrap round to that group's start.
  for (int j = 8; j < kCryptSubkeys; ++j) {
    switch (j % 8) {
      case 6:
        k[j] = ((k[j - 7] << 9) | (k[j - 14] >> 7)) & 0xFFFF;
        break;
      case 7:
        k[j] = ((k[j - 15] << 9) | (k[j - 14] >> 7)) & 0xFFFF;
        break;
      default:
        k[j] = ((k[j - 7] << 9) | (k[j - 6] >> 7)) & 0xFFFF;
        break;
    }
  }
}

void Crypt_EncKeys(const char* keyText, int32_t subkeys[kCryptSubkeys]) {
  int32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 8 && keyText[k] != '\0'; ++k) words[k] = static_cast<unsigned char>(keyText[k]);
  Crypt_EncKeyWords(words, subkeys);
}

void Crypt_DecKeys(const int32_t enc[kCryptSubkeys], int32_t dec[kCryptSubkeys]) {
  int32_t d[kCryptSubkeys];  // enc and dec may be the same array
  // Decryption round r uses encryption round 8 - r, with its multipliers inverted and its adders
  // negated, the adders swapped in the inner rounds. Its last two keys come from encryption round
  // 7 - r.
  for (int r = 0; r <= 8; ++r) {
    const int32_t* e = enc + 6 * (8 - r);
    int32_t* o = d + 6 * r;
    o[0] = Crypt_MulInv(e[0]);
    o[3] = Crypt_MulInv(e[3]);
    if (r == 0 || r == 8) {
      o[1] = (65536 - e[1]) & 0xFFFF;
      o[2] = (65536 - e[2]) & 0xFFFF;
    } else {
      o[1] = (65536 - e[2]) & 0xFFFF;
      o[2] = (65536 - e[1]) & 0xFFFF;
    }
    if (r < 8) {
      o[4] = enc[6 * (7 - r) + 4];
      o[5] = enc[6 * (7 - r) + 5];
    } else {
      o[4] = 0;
      o[5] = 0;
    }
  }
  memcpy(dec, d, sizeof d);
}

void Crypt_Blocks(const int32_t* in, size_t count, const int32_t subkeys[kCryptSubkeys], int32_t* out) {
  for (size_t b = 0; b < count; b += 4) {
    int32_t x[4];
    // A short last block is read as if padded with zeros, yet all four outputs are written, so out
    // needs room for count rounded up to four.
    for (size_t i = 0; i < 4; ++i) x[i] = b + i < count ? in[b + i] & 0xFFFF : 0;
    int32_t x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
    for (int r = 0; r < 8; ++r) {
      const int32_t* k = subkeys + 6 * r;
      x1 = Crypt_Mul(x1, k[0]);
      x2 = (x2 + k[1]) & 0xFFFF;
      x3 = (x3 + k[2]) & 0xFFFF;
      x4 = Crypt_Mul(x4, k[3]);
      int32_t t1 = Crypt_Mul(k[4], x1 ^ x3);
      int32_t t2 = Crypt_Mul(k[5], (t1 + (x2 ^ x4)) & 0xFFFF);
      t1 = (t1 + t2) & 0xFFFF;
      x1 ^= t2;
      x4 ^= t1;
      int32_t oldX2 = x2;
      x2 = x3 ^ t2;
      x3 = oldX2 ^ t1;
    }
    const int32_t* k = subkeys + 6 * 8;
    out[b] = Crypt_Mul(x1, k[0]);
    // Taking x3 before x2 undoes the last round's swap.
    out[b + 1] = (x3 + k[1]) & 0xFFFF;
    out[b + 2] = (x2 + k[2]) & 0xFFFF;
    out[b + 3] = Crypt_Mul(x4, k[3]);
  }
}

void Crypt_Decode(const char* digits, char* out, const char* keyText) {
  // Five digits make one value, and a leftover of fewer than five is dropped.
  const size_t n = strlen(digits) / 5;
  std::vector<int32_t> values((n + 3) / 4 * 4, 0);
  for (size_t i = 0; i < n; ++i) {
    int32_t v = 0;
    for (size_t c = 0; c < 5; ++c) {
      char ch = digits[5 * i + c];
      if (ch < '0' || ch > '9') break;
      v = v * 10 + (ch - '0');
    }
    values[i] = v;  // above 65535 has no meaning; Crypt_Blocks takes it modulo 65536
  }
  int32_t enc[kCryptSubkeys];
  int32_t dec[kCryptSubkeys];
  Crypt_EncKeys(keyText, enc);
  Crypt_DecKeys(enc, dec);
  Crypt_Blocks(values.data(), n, dec, values.data());
  // Take "abc", encoded as four values with the fourth from zero padding: decoding it gives 'a',
  // 'b', 'c' and a 0 byte. out needs n + 1 bytes.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(values[i] & 0xFF);
  out[n] = '\0';
}

// For 3 characters this gives 5 * 4 + 1 = 21.
size_t Crypt_EncodedSize(size_t plainLen) { return 5 * ((plainLen + 3) / 4 * 4) + 1; }

void Crypt_Encode(const char* plain, char* digits, const char* keyText) {
  const size_t len = strlen(plain);
  const size_t n = (len + 3) / 4 * 4;
  std::vector<int32_t> values(n, 0);
  for (size_t i = 0; i < len; ++i) values[i] = static_cast<unsigned char>(plain[i]);
  int32_t enc[kCryptSubkeys];
  Crypt_EncKeys(keyText, enc);
  Crypt_Blocks(values.data(), n, enc, values.data());
  // Each value is below 65536, so it fits five digits, and each write's terminator is overwritten
  // by the next value.
  for (size_t i = 0; i < n; ++i) snprintf(digits + 5 * i, 6, "%05d", static_cast<int>(values[i]));
  digits[5 * n] = '\0';
}
