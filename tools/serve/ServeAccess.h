// quindrel-admin serve: who may read the pages. On loopback anyone on the machine, unless a token is
// given; on any other address only who holds the access token, as a cookie set by a first visit to
// /?token=... or as an Authorization: Bearer header.
#ifndef QUINDREL_TOOLS_SERVE_SERVEACCESS_H
#define QUINDREL_TOOLS_SERVE_SERVEACCESS_H

#include <string>

// The cookie that carries the token after the first visit.
extern const char kServeTokenCookie[];

// Whether host names this machine's loopback (127.0.0.0/8, ::1, localhost).
bool ServeAccess_Loopback(const std::string& host);

// The token from the first line of file (its line break and surrounding blanks dropped) into *token.
// Returns 0, or 1 with *error when the file cannot be read or its first line is shorter than 16
// characters (a token anyone could guess).
int ServeAccess_TokenFromFile(const std::string& file, std::string* token, std::string* error);

// A new token of 32 hexadecimal digits from /dev/urandom. Returns 0, or 1 with *error.
int ServeAccess_NewToken(std::string* token, std::string* error);

// Whether given equals token, in a time that depends on their lengths only. An empty token matches
// nothing.
bool ServeAccess_Same(const std::string& given, const std::string& token);

// The token a request carries: the Authorization header's bearer token, else the cookie's value, from
// the header texts as they came ("" when absent).
std::string ServeAccess_Carried(const std::string& authorization, const std::string& cookie);

// The Set-Cookie value that hands token to the browser for the whole site.
std::string ServeAccess_SetCookie(const std::string& token);

#endif  // QUINDREL_TOOLS_SERVE_SERVEACCESS_H
