// Net service names: the connect string's parts, and the passwords a service names, masked.
#include "db/DbService.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/Ini.h"

bool Db_SplitConnect(const char* connect, char* login, size_t nlogin, char* password, size_t npassword,
                     char* service, size_t nservice) {
  const char* slash = strchr(connect, '/');
  const char* at = slash ? strchr(slash + 1, '@') : nullptr;
  if (!slash || !at) return false;
  auto part = [](char* dst, size_t n, const char* b, const char* e) {
    size_t len = (size_t)(e - b) < n - 1 ? (size_t)(e - b) : n - 1;
    memcpy(dst, b, len);
    dst[len] = '\0';
  };
  part(login, nlogin, connect, slash);
  part(password, npassword, slash + 1, at);
  part(service, nservice, at + 1, at + 1 + strlen(at + 1));
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Passwords in net service names, and in the texts that may echo them.

namespace {

// Where the passwords of a net service name stand: (position, length) of each value, in order.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& s) {
  std::vector<std::pair<size_t, size_t>> spans;
  // URIs, wherever one stands (a keyword/value string may hold one as its dbname): the user part's
  // password, up to the last "@" before the path, so that an "@" not written %40 is hidden too.
  for (size_t from = 0;;) {
    size_t scheme = s.find("://", from);
    if (scheme == std::string::npos) break;
    size_t auth = scheme + 3;
    size_t end = s.find_first_of("/?# \t", auth);
    if (end == std::string::npos) end = s.size();
    size_t at = s.rfind('@', end);
    if (at != std::string::npos && at >= auth) {
      size_t colon = s.find(':', auth);
      if (colon != std::string::npos && colon < at) spans.emplace_back(colon + 1, at - colon - 1);
    }
    from = end;
  }
  // "password=" as a keyword (after a blank or at the start) or as a URI query parameter (after "?"
  // or "&"); a keyword's value may be quoted, with backslash escapes.
  for (size_t p = s.find("password"); p != std::string::npos; p = s.find("password", p + 1)) {
    bool query = p > 0 && (s[p - 1] == '?' || s[p - 1] == '&');
    if (p > 0 && !query && !isspace((unsigned char)s[p - 1])) continue;
    size_t q = p + 8;
    while (!query && q < s.size() && isspace((unsigned char)s[q])) q++;
    if (q >= s.size() || s[q] != '=') continue;
    q++;
    while (!query && q < s.size() && isspace((unsigned char)s[q])) q++;
    size_t v = q;
    if (query) {
      while (q < s.size() && s[q] != '&' && s[q] != '#' && s[q] != ' ') q++;
    } else if (q < s.size() && s[q] == '\'') {
      for (q++; q < s.size() && s[q] != '\''; q++)
        if (s[q] == '\\' && q + 1 < s.size()) q++;
      if (q < s.size()) q++;
    } else {
      while (q < s.size() && !isspace((unsigned char)s[q])) q++;
    }
    if (q > v) spans.emplace_back(v, q - v);
  }
  return spans;
}

// Replaces every occurrence of each password in text by "***". A password of fewer than four characters
// is left: it would turn every such run of letters of the text into stars, and libpq echoes a password
// only where it could not parse the service.
void MaskIn(std::string* text, const std::vector<std::string>& passwords) {
  for (const std::string& pw : passwords) {
    if (pw.size() < 4) continue;
    for (size_t p = text->find(pw); p != std::string::npos; p = text->find(pw, p + 3))
      text->replace(p, pw.size(), "***");
  }
}

}  // namespace

std::string Db_MaskService(const char* service) {
  std::string s = service ? service : "";
  auto spans = PasswordSpans(s);
  // From the last to the first, so that the positions before stay valid.
  std::sort(spans.begin(), spans.end());
  for (size_t i = spans.size(); i-- > 0;) {
    if (i + 1 < spans.size() && spans[i].first + spans[i].second > spans[i + 1].first) continue;  // overlaps
    s.replace(spans[i].first, spans[i].second, "***");
  }
  return s;
}

std::string Db_ServiceShown(const char* service) {
  if (strncmp(service, "ini:", 4) != 0) return Db_MaskService(service);
  const char* path = service[4] ? service + 4 : Ini_Path();
  char login[kIniConnectLen], password[kIniConnectLen], net8[kIniConnectLen];
  Ini_ReadConnectData(path, login, password, net8);
  return Db_MaskService(net8) + " (from " + path + ")";
}

void Db_MaskPasswords(std::string* text, const char* service, const char* password) {
  std::vector<std::string> secrets;
  if (password && *password) secrets.push_back(password);
  std::string s = service;
  for (const auto& span : PasswordSpans(s)) secrets.push_back(s.substr(span.first, span.second));
  MaskIn(text, secrets);
}
