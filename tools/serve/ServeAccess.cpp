// quindrel-admin serve: the access token, made, read, carried and compared.
#include "tools/serve/ServeAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// The cookie's name, shared by ServeAccess_Carried, which looks for it followed by "=", and by
// ServeAccess_SetCookie, so that the cookie set is the cookie read.
const char kServeTokenCookie[] = "quindrel_token";

namespace {

// Drops blanks, tabs, carriage returns and line feeds at both ends; an empty or all-blank string
// gives "", and " ab \r" gives "ab".
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

bool ServeAccess_Loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

int ServeAccess_TokenFromFile(const std::string& file, std::string* token, std::string* error) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) {
    *error = "cannot read the token file " + file;
    return 1;
  }
  *token = Trim(line);
  // The length is checked after trimming, so surrounding blanks and the line's carriage return
  // count for nothing toward the 16 characters.
  if (token->size() < 16) {
    *error = "the token file's first line " + file + " holds fewer than 16 characters: too easy to guess";
    return 1;
  }
  return 0;
}

int ServeAccess_NewToken(std::string* token, std::string* error) {
  unsigned char bytes[16];
  FILE* f = fopen("/dev/urandom", "rb");
  const bool ok = f && fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
  // errno is kept before fclose, which may change it, so that the message names the open or read
  // failure.
  const int e = errno;
  if (f) fclose(f);
  if (!ok) {
    *error = std::string("cannot read /dev/urandom for a token: ") + strerror(e);
    return 1;
  }
  token->clear();
  // Two lowercase hexadecimal digits per byte: 16 bytes give the 32 digits.
  for (unsigned char b : bytes) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", b);
    *token += hex;
  }
  return 0;
}

bool ServeAccess_Same(const std::string& given, const std::string& token) {
  // Unequal lengths return at once, so the time can tell only the length.
  if (token.empty() || given.size() != token.size()) return false;
  // Every byte is looked at whatever the first difference, so the time tells nothing of where it lies.
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); i++) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

std::string ServeAccess_Carried(const std::string& authorization, const std::string& cookie) {
  static const char kBearer[] = "Bearer ";
  // A header starting with "Bearer " wins even when the token after it is empty: "Bearer " alone
  // gives "" without looking at the cookie.
  if (authorization.compare(0, sizeof kBearer - 1, kBearer) == 0) return Trim(authorization.substr(sizeof kBearer - 1));
  const std::string name = std::string(kServeTokenCookie) + "=";
  size_t at = 0;
  // Pairs are split at ';' and trimmed; the first whose text starts with the name and "=" gives
  // its value, so "a=1; quindrel_token=abc" gives "abc", while "quindrel_tokens=x" does not match.
  while (at < cookie.size()) {
    size_t end = cookie.find(';', at);
    if (end == std::string::npos) end = cookie.size();
    const std::string pair = Trim(cookie.substr(at, end - at));
    if (pair.compare(0, name.size(), name) == 0) return pair.substr(name.size());
    at = end + 1;
  }
  return "";
}

std::string ServeAccess_SetCookie(const std::string& token) {
  // HttpOnly keeps page scripts from reading the token, and SameSite=Strict keeps the browser from
  // sending it with requests from other sites.
  return std::string(kServeTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
}
