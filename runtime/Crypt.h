// The credential descrambler: IDEA in electronic-codebook use over texts packed one character
// per 16-bit value, the 128-bit key taken from a short key text, the cipher text written as five
// decimal digits per value. The configuration reader deciphers; Crypt_Encode is the enciphering
// direction for the tool that writes the configuration file.
//
// 16-bit values are held in 32-bit integers. Subkeys are 54 values (9 rounds of 6 positions): round r
// position p (0-based) is subkeys[6 * r + p]; round 8 is the output transformation and uses positions 0
// to 3, the last two values are not used.
#ifndef QUINDREL_RUNTIME_CRYPT_H
#define QUINDREL_RUNTIME_CRYPT_H

#include <cstddef>
#include <cstdint>

enum { kCryptSubkeys = 54 };

// The key text of the configuration file's values.
#define CRYPT_KEY_TEXT "QUOLBAX"

// IDEA multiplication modulo 65537, 0 standing for 65536; result in 0..65535.
int32_t Crypt_Mul(int32_t a, int32_t b);

// Multiplicative inverse modulo 65537 (0 gives 0, 1 gives 1), so Crypt_Mul(x, Crypt_MulInv(x)) is 1.
int32_t Crypt_MulInv(int32_t a);

// The enciphering subkeys of a key text: key word k is the code of character k of the text, the text
// taken with its terminating NUL and 0 after it, for k = 0 to 7 (a longer text counts with its first 8
// characters only).
void Crypt_EncKeys(const char* keyText, int32_t subkeys[kCryptSubkeys]);

// The enciphering subkeys of eight 16-bit key words, word 0 the most significant: IDEA's key schedule.
void Crypt_EncKeyWords(const int32_t words[8], int32_t subkeys[kCryptSubkeys]);

// The deciphering subkeys of the enciphering subkeys (the standard IDEA inversion).
void Crypt_DecKeys(const int32_t enc[kCryptSubkeys], int32_t dec[kCryptSubkeys]);

// Runs the 8 IDEA rounds and the output transformation over count values (taken modulo 65536) in
// blocks of four, a short last block filled with 0. Writes four values per block into out, which needs
// room for count rounded up to a multiple of 4. out may be in.
void Crypt_Blocks(const int32_t* in, size_t count, const int32_t subkeys[kCryptSubkeys], int32_t* out);

// Deciphers a digit text (five digits per value; a trailing group of fewer digits is ignored; a
// non-digit ends its group's number) into out, NUL-terminated. out needs strlen(digits) / 5 + 1 bytes.
// The text in out ends at the first NUL character. Cannot fail.
void Crypt_Decode(const char* digits, char* out, const char* keyText);

// Enciphers a text: its character codes, filled with 0 to a multiple of four, through Crypt_Blocks with
// the subkeys of keyText, each value written as five digits. digits needs 5 * (strlen(plain) rounded
// up to a multiple of 4) + 1 bytes (Crypt_EncodedSize). Cannot fail.
void Crypt_Encode(const char* plain, char* digits, const char* keyText);
size_t Crypt_EncodedSize(size_t plainLen);

#endif  // QUINDREL_RUNTIME_CRYPT_H
