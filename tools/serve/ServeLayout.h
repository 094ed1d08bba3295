// quindrel-admin serve: the pages' frame. Head with the style sheet (screen and A4), the period form,
// links with their parameters encoded, the error page. Every text from the database or a request goes
// through Serve_Text.
#ifndef QUINDREL_TOOLS_SERVE_SERVELAYOUT_H
#define QUINDREL_TOOLS_SERVE_SERVELAYOUT_H

#include <string>
#include <utility>
#include <vector>

#include "tools/serve/ServeSite.h"

typedef std::vector<std::pair<std::string, std::string>> ServeParams;

// A text for the page: invalid UTF-8 as U+FFFD, markup escaped. Cannot fail.
std::string Serve_Text(const std::string& s);

// path?name=value&... with every value percent-encoded; parameters with an empty value left out.
std::string Serve_Url(const std::string& path, const ServeParams& params);

// <a href="url">text</a>, text escaped; cls as its class when not empty.
std::string Serve_Link(const std::string& url, const std::string& text, const char* cls = "");

// The period's parameters of q (from, to, first, last, cc), for links that keep the period.
ServeParams Serve_PeriodParams(const ServeQuery& q);

// The page up to its body's first content: title (escaped) as the document's and as the heading, and a
// line of links back (already HTML) under it.
std::string Serve_Head(const std::string& title, const std::string& trail);
std::string Serve_Foot(const std::string& source);

// The period form (a plain GET to /), filled with q.
std::string Serve_PeriodForm(const ServeQuery& q);

// The links that download a table as CSV and as a workbook; params say which rows.
std::string Serve_Downloads(const std::string& table, const ServeParams& params);

// A page that says what was wrong: 400 for a request, 404 for what does not exist, 500 for the database.
ServeAnswer Serve_ErrorPage(int status, const std::string& plant, const std::string& message);

// "yyyy-mm-dd Www": the weekday beside every date.
std::string Serve_Day(const std::string& ymd);

#endif  // QUINDREL_TOOLS_SERVE_SERVELAYOUT_H
