// Texts from the database on their way to a page or a workbook: whatever bytes a terminal recorded, what
// leaves is valid UTF-8, with each broken sequence shown as U+FFFD where it stood.
#ifndef QUINDREL_RUNTIME_UTF8_H
#define QUINDREL_RUNTIME_UTF8_H

#include <cstddef>
#include <string>

// s with every byte sequence that is no UTF-8 character replaced by U+FFFD: overlong forms, surrogates,
// code points above U+10FFFF and the non-characters U+FFFE and U+FFFF. One replacement stands for the
// longest start of a sequence that went wrong, so the byte after it is read afresh. Cannot fail.
std::string Utf8_Clean(const std::string& s);

// The number of characters of s, counted as Utf8_Clean would leave them. Cannot fail.
size_t Utf8_Length(const std::string& s);

#endif  // QUINDREL_RUNTIME_UTF8_H
