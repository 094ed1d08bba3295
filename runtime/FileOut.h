// Files the tools write whole (a configuration file, report and explain pages, CSV files): never through
// a symbolic link, and never seen half-written. The text goes to a temporary file in the target's folder,
// which is then renamed into place: a reader finds the old file or the new one, and a link planted at the
// name by someone who may write the folder is neither followed nor replaced.
#ifndef QUINDREL_RUNTIME_FILEOUT_H
#define QUINDREL_RUNTIME_FILEOUT_H

#include <string>

// The mode a file gets when the caller names none: that of the file it replaces, else 0666 less the
// process's umask (what a plain create would give it).
enum { kFileOutUsualMode = -1 };

// Writes text as the whole content of path, with mode (permission bits, or kFileOutUsualMode). Returns 0,
// or an errno value with *error naming the file and why; ELOOP when path is a symbolic link, EINVAL when it
// is no regular file. On failure path is left as it was and no temporary file is left behind.
int FileOut_Write(const std::string& path, const std::string& text, int mode, std::string* error);

#endif  // QUINDREL_RUNTIME_FILEOUT_H
