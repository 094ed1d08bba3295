// quindrel-admin serve: the command. Its arguments, the access check before every request, one request at
// a time through the pages (the database session and the computation are the program's one global
// state), and a clean end on SIGINT or SIGTERM.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "db/DbDb.h"
#include "runtime/Msg.h"
#include "tools/serve/AdminServe.h"
#include "tools/serve/ServeAccess.h"
#include "tools/serve/ServeLayout.h"
#include "tools/serve/ServePages.h"

namespace {

const char kUsage[] = "usage: quindrel-admin serve DATABASE [--listen ADDRESS:PORT] [--token-file FILE] [--plant NAME]\n";

struct ServeArgs {
  std::string database, host = "127.0.0.1", tokenFile, plant;
  int port = 8080;
};

int Usage(const std::string& why) {
  fprintf(stderr, "quindrel-admin serve: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// ADDRESS:PORT, an IPv6 address in brackets ([::1]:8080); port 0 takes any free one.
bool SplitListen(const std::string& v, std::string* host, int* port) {
  const size_t colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) return false;
  std::string h = v.substr(0, colon), p = v.substr(colon + 1);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (p.find_first_not_of("0123456789") != std::string::npos || p.size() > 5 || atoi(p.c_str()) > 65535) return false;
  *host = h;
  *port = atoi(p.c_str());
  return true;
}

int ParseArgs(int argc, char** argv, ServeArgs* a) {
  for (int i = 0; i < argc; i++) {
    const std::string s = argv[i];
    if (s == "--listen" || s == "--token-file" || s == "--plant") {
      if (i + 1 >= argc || !*argv[i + 1]) return Usage(s + " needs a value");
      const std::string v = argv[++i];
      if (s == "--plant") a->plant = v;
      else if (s == "--token-file") a->tokenFile = v;
      else if (!SplitListen(v, &a->host, &a->port)) return Usage("--listen takes ADDRESS:PORT, e.g. 127.0.0.1:8080");
    } else if (s.compare(0, 2, "--") == 0) {
      return Usage("unknown option " + s);
    } else if (a->database.empty()) {
      a->database = s;
    } else {
      return Usage("wrong arguments");
    }
  }
  return a->database.empty() ? Usage("DATABASE is missing") : -1;
}

void Answer(const ServeAnswer& a, httplib::Response& res) {
  res.status = a.status;
  res.set_content(a.body, a.type.c_str());
  if (!a.filename.empty()) res.set_header("Content-Disposition", "attachment; filename=\"" + a.filename + "\"");
}

// The access check before every request: without the token, a 403; with it in the query, the cookie and
// a redirect to the same page without it, so that the token leaves the address bar.
httplib::Server::HandlerResponse Admit(const std::string& token, const httplib::Request& req, httplib::Response& res) {
  if (token.empty()) return httplib::Server::HandlerResponse::Unhandled;
  if (req.has_param("token") && ServeAccess_Same(req.get_param_value("token"), token)) {
    ServeParams rest;
    for (const auto& p : req.params)
      if (p.first != "token") rest.push_back(p);
    res.set_header("Set-Cookie", ServeAccess_SetCookie(token));
    res.set_redirect(Serve_Url(req.path, rest), 303);
    return httplib::Server::HandlerResponse::Handled;
  }
  const std::string carried = ServeAccess_Carried(req.get_header_value("Authorization"), req.get_header_value("Cookie"));
  if (ServeAccess_Same(carried, token)) return httplib::Server::HandlerResponse::Unhandled;
  res.status = 403;
  res.set_content("403: this address needs the access token serve printed at its start: open /?token=TOKEN once\n",
                  "text/plain; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

typedef ServeAnswer (*ServePage)(const ServeSite&, const ServeQuery&);

// One request through its page, one at a time.
void Serve(const ServeSite& site, std::mutex* one, ServePage page, const httplib::Request& req, httplib::Response& res) {
  ServeQuery q;
  std::string why;
  const std::string plant = site.plant.empty() ? site.shown : site.plant;
  if (!Serve_ReadQuery(req.params, &q, &why)) return Answer(Serve_ErrorPage(400, plant, why), res);
  std::lock_guard<std::mutex> hold(*one);
  try {
    Answer(page(site, q), res);
  } catch (const std::exception& e) {
    Answer(Serve_ErrorPage(500, plant, e.what()), res);
  }
}

void Routes(httplib::Server* server, const ServeSite& site, std::mutex* one, const std::string& token) {
  server->set_pre_routing_handler(
      [token](const httplib::Request& req, httplib::Response& res) { return Admit(token, req, res); });
  const std::pair<const char*, ServePage> kPages[] = {{"/", Serve_PeriodPage},     {"/person", Serve_PersonPage},
                                                      {"/day", Serve_DayPage},     {"/order", Serve_OrderPage},
                                                      {"/download", Serve_Download}};
  for (const auto& p : kPages) {
    ServePage page = p.second;
    server->Get(p.first, [&site, one, page](const httplib::Request& req, httplib::Response& res) {
      Serve(site, one, page, req, res);
    });
  }
  server->set_error_handler([&site](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const int status = res.status;
    Answer(Serve_ErrorPage(status == 404 ? 404 : 400, site.plant.empty() ? site.shown : site.plant,
                           status == 404 ? "no such page" : "the request cannot be answered"), res);
    res.status = status;
  });
  server->set_default_headers({{"X-Content-Type-Options", "nosniff"},
                               {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:"},
                               {"Referrer-Policy", "same-origin"}});
}

// The token: the file's, or on an address other than loopback a new one. Returns 0, or 1 said on
// standard error.
int TokenOf(const ServeArgs& a, std::string* token, bool* made) {
  std::string error;
  *made = false;
  if (!a.tokenFile.empty()) {
    if (ServeAccess_TokenFromFile(a.tokenFile, token, &error) == 0) return 0;
  } else if (ServeAccess_Loopback(a.host)) {
    return 0;
  } else if (ServeAccess_NewToken(token, &error) == 0) {
    *made = true;
    return 0;
  }
  fprintf(stderr, "quindrel-admin serve: %s\n", error.c_str());
  return 1;
}

}  // namespace

const char* Admin_ServeHelp() {
  return "Serves the results as web pages for a browser: a period's timesheet with its orders and exceptions\n"
         "(what report shows), a person over the period, a person-day explained (explain's picture and text)\n"
         "and an order with who worked on it on which days; every table downloads as CSV and as a workbook.\n"
         "It listens on 127.0.0.1:8080 unless --listen says otherwise (port 0: any free port; the address\n"
         "taken is printed). On loopback anyone on the machine may read; on any other address only with the\n"
         "access token: the first line of --token-file FILE, else a new one printed once at the start. A\n"
         "browser gives it once as /?token=TOKEN (then a cookie carries it), a program as the header\n"
         "Authorization: Bearer TOKEN. It never writes: the database is opened for reading only, per request.\n"
         "Ctrl-C or SIGTERM ends it.";
}

int Admin_Serve(int argc, char** argv) {
  ServeArgs a;
  const int wrong = ParseArgs(argc, argv, &a);
  if (wrong >= 0) return wrong;
  std::string token, error;
  bool made = false;
  if (TokenOf(a, &token, &made)) return 1;
  Db_LeaveAsFound();
  // The computation's failures reach explain's text through the log's listener, never the log file.
  Msg_Init(kMsgData | kMsgText | kMsgFehler, nullptr);
  DbStatus st = 0;
  if (!Db_OpenServiceReadOnly(a.database.c_str(), &st, &error)) {
    fprintf(stderr, "quindrel-admin serve: %s (status %d)\n", error.c_str(), st);
    return 1;
  }
  ServeSite site{a.database, Db_ServiceShown(a.database.c_str()), a.plant};
  // The signals are taken by this thread alone (sigwait below), the server's threads inherit the mask.
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGINT);
  sigaddset(&ends, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);
  signal(SIGPIPE, SIG_IGN);
  httplib::Server server;
  std::mutex one;
  Routes(&server, site, &one, token);
  // The library's default also sets SO_REUSEPORT, with which a second serve on a taken port would start
  // and take half of its requests: only SO_REUSEADDR, so that a taken port is refused.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  });
  int port = a.port;
  if (port == 0) port = server.bind_to_any_port(a.host);
  else if (!server.bind_to_port(a.host, port)) port = -1;
  if (port <= 0) {
    fprintf(stderr, "quindrel-admin serve: cannot listen on %s:%d: the port is taken or the address is not this "
                    "machine's; choose another with --listen\n", a.host.c_str(), a.port);
    return 1;
  }
  const std::string url = "http://" + (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" +
                          std::to_string(port) + "/";
  printf("quindrel-admin serve: listening on %s\n", url.c_str());
  if (made) printf("access token: %s (open %s?token=%s once)\n", token.c_str(), url.c_str(), token.c_str());
  fflush(stdout);
  std::thread loop([&server] { server.listen_after_bind(); });
  int signo = 0;
  sigwait(&ends, &signo);
  server.stop();
  loop.join();
  printf("quindrel-admin serve: ended by %s\n", signo == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}
