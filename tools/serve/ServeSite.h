// quindrel-admin serve: what its parts share. The site (the database it reads and the plant's name), one
// request's checked parameters, and the answer a page or download gives.
#ifndef QUINDREL_TOOLS_SERVE_SERVESITE_H
#define QUINDREL_TOOLS_SERVE_SERVESITE_H

#include <map>
#include <string>

struct ServeSite {
  std::string service;  // the database as given on the command line (a password stays here only)
  std::string shown;    // the same as it may be shown: no password
  std::string plant;    // --plant, or "" for the database's own name
};

// A request's parameters, each checked (ServeQuery.cpp): days as yyyymmdd, persons up to 8 characters.
// Empty: not given.
struct ServeQuery {
  std::string from, to;          // the period
  std::string first, last;       // the persons of the period, compared as text
  std::string costCentre;        // cc
  std::string pnr, day;          // a person, a person-day
  std::string apk, app, apl;     // an order, its operation, its workplace
  std::string table, format;     // a download: which table, csv or xlsx
};

struct ServeAnswer {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::string body;
  std::string filename;  // a download's name, for Content-Disposition; "" for a page
};

// The request's parameters (name, value; a name given twice is refused) into *q, each checked: a day
// that is no date, a person of more than 8 characters, a period backwards or longer than 400 days, a
// text over 40 characters, a download of an unknown table or format. Returns true, or false with *why
// in words for the 400 page (q is then partly filled).
bool Serve_ReadQuery(const std::multimap<std::string, std::string>& params, ServeQuery* q, std::string* why);

// Whether q holds each of the parameters names lists (blank-separated: "pnr day"); false with *why
// naming the first missing one.
bool Serve_Needs(const ServeQuery& q, const char* names, std::string* why);

#endif  // QUINDREL_TOOLS_SERVE_SERVESITE_H
