// Workbooks for spreadsheets: one sheet per table, written from plain records. Each column has a kind, so
// that a spreadsheet takes every cell as it is meant: a person number stays text with its leading zeros,
// a duration is a time it can add up, a day is a date it can sort and filter.
#ifndef QUINDREL_REPORT_XLSX_H
#define QUINDREL_REPORT_XLSX_H

#include <string>
#include <vector>

enum XlsxKind {
  kXlsxText,      // a text cell whatever it holds: "0010" keeps its zeros, "=1+1" is no formula
  kXlsxDuration,  // whole seconds, stored as days (seconds / 86400) shown [h]:mm, so sums past 24 h are right
  kXlsxHours,     // whole seconds, stored as decimal hours shown 0.00: a figure that may be negative, which a
                  // spreadsheet's [h]:mm cannot show
  kXlsxNumber,    // a plain number
  kXlsxDate,      // a day yyyymmdd, stored as a date cell shown yyyy-mm-dd
};

struct XlsxColumn {
  std::string title;
  XlsxKind kind;
};

// One cell; its column's kind says which field counts. Made by the Xlsx_ functions below.
struct XlsxCell {
  bool blank = false;  // an empty cell in a column of any kind
  std::string text;    // kXlsxText: the text; kXlsxDate: the day yyyymmdd
  double number = 0;   // kXlsxNumber: the number; kXlsxDuration, kXlsxHours: whole seconds
};

struct XlsxSheet {
  std::string name;  // at most 31 characters, none of []:*?/\, unique in the workbook
  std::vector<XlsxColumn> columns;
  std::vector<std::vector<XlsxCell>> rows;  // a row shorter than the columns ends in blank cells
};

XlsxCell Xlsx_Text(const std::string& text);
XlsxCell Xlsx_Seconds(long long seconds);
XlsxCell Xlsx_Hours(long long seconds);
XlsxCell Xlsx_Number(double number);
XlsxCell Xlsx_Date(const std::string& yyyymmdd);
XlsxCell Xlsx_Blank();

// Writes sheets, in their order, as the workbook at path: a header row in bold, frozen and filtered,
// columns as wide as their texts (up to a bound), invalid UTF-8 shown as U+FFFD. The file is made in a
// private folder and put in place by FileOut_Write: a temporary file beside path, renamed; a symbolic link
// at path is refused. Returns 0, or an errno value with *error saying which sheet, cell or file failed and
// why: EINVAL for an input a workbook cannot hold (a sheet name, a day that is no date, a number that is
// not finite, a row wider than its columns), EIO when the library fails, else FileOut_Write's. On failure
// path is left as it was and nothing is left behind.
int Xlsx_Write(const std::string& path, const std::vector<XlsxSheet>& sheets, std::string* error);

#endif  // QUINDREL_REPORT_XLSX_H
