// quindrel-admin serve: the pages and downloads, each a function of the site and the request's checked
// parameters. Linked to one another: period, person, person-day, order.
#ifndef QUINDREL_TOOLS_SERVE_SERVEPAGES_H
#define QUINDREL_TOOLS_SERVE_SERVEPAGES_H

#include "tools/serve/ServeSite.h"

// /: the form, and with from and to the period's timesheet, orders and exceptions.
ServeAnswer Serve_PeriodPage(const ServeSite& site, const ServeQuery& q);
// /person: pnr's days over the period, with their orders and exceptions.
ServeAnswer Serve_PersonPage(const ServeSite& site, const ServeQuery& q);
// /day: the person-day pnr/day explained: its line, the picture and the text.
ServeAnswer Serve_DayPage(const ServeSite& site, const ServeQuery& q);
// /order: who worked on apk/app/apl over the period, on which days.
ServeAnswer Serve_OrderPage(const ServeSite& site, const ServeQuery& q);
// /download: a table of the period (timesheet, orders, exceptions; all: the workbook of the three) or
// of an order, as CSV or as a workbook.
ServeAnswer Serve_Download(const ServeSite& site, const ServeQuery& q);

#endif  // QUINDREL_TOOLS_SERVE_SERVEPAGES_H
