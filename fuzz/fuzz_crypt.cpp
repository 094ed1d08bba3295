// The credential descrambler: any text deciphers without harm into its bounded buffer, and every text
// without a NUL comes back whole from its scrambled digits.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "runtime/Crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzIn in{data, size};
  const std::string key = in.Text(12);     // the key text: usually QUOLBAX, any text works alike
  const std::string text = in.Text(4096);  // deciphered as if it were digits, then enciphered
  const char* k = key.empty() ? CRYPT_KEY_TEXT : key.c_str();

  // Deciphering writes at most one character per five input characters and the NUL: the buffer is
  // exactly that large, so that the sanitizer sees any write beyond it.
  std::vector<char> out(text.size() / 5 + 1);
  Crypt_Decode(text.c_str(), out.data(), k);
  if (strnlen(out.data(), out.size()) == out.size()) Fuzz_Fail("decode leaves no NUL", Fuzz_Show(text));

  // The round trip.
  std::vector<char> digits(Crypt_EncodedSize(text.size()), 'x');  // the NUL included
  Crypt_Encode(text.c_str(), digits.data(), k);
  const size_t len = strlen(digits.data());
  if (len != digits.size() - 1 || len % 20 != 0 || strspn(digits.data(), "0123456789") != len)
    Fuzz_Fail("encode gives no whole blocks of digits", Fuzz_Show(text) + " -> " + digits.data());
  std::vector<char> back(len / 5 + 1);
  Crypt_Decode(digits.data(), back.data(), k);
  if (text != back.data()) Fuzz_Fail("round trip", Fuzz_Show(text) + " came back as " + Fuzz_Show(back.data()));

  // The multiplicative inverse of every 16-bit value (0 standing for 65536).
  int32_t x = (int32_t)(in.U32() & 0xFFFF);
  if (Crypt_Mul(x, Crypt_MulInv(x)) != 1) Fuzz_Fail("inverse", std::to_string(x));
  return 0;
}
