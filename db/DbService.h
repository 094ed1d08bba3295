// Net service names: the connect string's parts, and a service's passwords masked wherever it is shown
// or its error text could echo them.
#ifndef QUINDREL_DB_DBSERVICE_H
#define QUINDREL_DB_DBSERVICE_H

#include <cstddef>
#include <string>

// Splits "login/password@service" at the first "/" and the first "@" after it. Returns false when a
// separator is missing.
bool Db_SplitConnect(const char* connect, char* login, size_t nlogin, char* password, size_t npassword,
                     char* service, size_t nservice);

// The net service name as it may be shown: the password of a libpq keyword/value string
// ("password=..."), of a URI's user part ("postgresql://user:...@host") and of a URI's query
// ("?password=...") replaced by "***". Anything else comes back as it is.
std::string Db_MaskService(const char* service);

// The net service name as a tool shows it: masked, and for "ini:" the configuration file's own net
// service followed by " (from PATH)".
std::string Db_ServiceShown(const char* service);

// Replaces in text every password the service names (Db_MaskService finds them) and password itself by
// "***". A password of fewer than four characters is left: it would turn every such run of letters of
// the text into stars, and libpq echoes a password only where it could not parse the service.
void Db_MaskPasswords(std::string* text, const char* service, const char* password);

#endif  // QUINDREL_DB_DBSERVICE_H
