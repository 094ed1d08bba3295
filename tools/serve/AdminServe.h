// quindrel-admin serve: the results in a browser. A small web application over the read side and the
// report's model: a period, a person, a person-day explained, an order, each table downloadable. It never
// writes: the database is opened for reading only, for each request.
#ifndef QUINDREL_TOOLS_SERVE_ADMINSERVE_H
#define QUINDREL_TOOLS_SERVE_ADMINSERVE_H

// quindrel-admin serve DATABASE [--listen ADDRESS:PORT] [--token-file FILE] [--plant NAME]; argv[0] is
// the database. Serves until SIGINT or SIGTERM. Returns the exit code: 0 after a clean end, 1 when the
// database cannot be read or the address not bound, 2 for wrong usage.
int Admin_Serve(int argc, char** argv);
const char* Admin_ServeHelp();

#endif  // QUINDREL_TOOLS_SERVE_ADMINSERVE_H
