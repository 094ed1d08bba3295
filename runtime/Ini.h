// The configuration file reader: the database login, password and net service name, stored
// scrambled in korvane.ini, and the writer of such a file for the companion tool.
//
// The file is read in two-line entries from its first line on: a header line whose text between the
// first and second ";" is the entry's group, and a data line "number;key;value". An entry matches a
// lookup when its group, its key or its number equals the one asked for (any one suffices); the first
// match in the file wins.
#ifndef QUINDREL_RUNTIME_INI_H
#define QUINDREL_RUNTIME_INI_H

#include <cstddef>
#include <cstdint>

// Room of the connect data buffers (50 characters and the NUL).
enum { kIniConnectLen = 51 };

// The configuration file: the file named by the environment variable QUINDREL_INI when it is set and
// not empty, else "../../../../files/korvane.ini" relative to the working directory.
const char* Ini_Path();

// Looks up the first entry of the file at path that matches group, key or number, and writes its value,
// descrambled with the key text QUOLBAX, into value (size bytes, cut to fit). Writes the empty text when
// the file cannot be opened or no entry matches. Reports nothing.
void Ini_ReadValue(const char* group, const char* key, int32_t number, const char* path, char* value,
                   size_t size);

// Reads the keys "LOGIN", "PASS" and "NET8" (empty group, number 0) from Ini_Path() into the three
// buffers of kIniConnectLen bytes each; a longer value is cut, a missing one is empty.
void Ini_GetConnectData(char* login, char* password, char* netservice);

// The same three lookups in the file at path.
void Ini_ReadConnectData(const char* path, char* login, char* password, char* netservice);

// True when the file at path can be opened for reading. The lookups cannot tell a missing file from a
// missing entry (both give the empty text); whoever reports a failed connect can.
bool Ini_Readable(const char* path);

// Writes the text of a complete korvane.ini holding login, password and net service into out (size
// bytes): three entries of group "DB" with the numbers 1, 2, 3 and the keys "LOGIN", "PASS", "NET8", the
// values in the scrambled digit form, every line ended by CR LF. An empty value is stored as an empty
// digit text and read back as empty. Returns the length of the text, or -1 (out left empty when size
// > 0) when a value is longer than kIniMaxValue characters (the reader keeps no more) or out is too
// small.
enum { kIniMaxValue = 40 };
int Ini_FormatConnectData(const char* login, const char* password, const char* netservice, char* out,
                          size_t size);

#endif  // QUINDREL_RUNTIME_INI_H
