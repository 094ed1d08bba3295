#include "report/Xlsx.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/Civil.h"
#include "runtime/FileOut.h"
#include "runtime/Utf8.h"

namespace {

// Column widths in characters of the default font: wide enough for a person number or a day, never so
// wide that one long order text pushes the other columns off the screen.
const double kMinWidth = 6, kMaxWidth = 50;

struct Formats {
  lxw_format* header;
  lxw_format* text;      // "@": a value typed into the cell later stays text as well
  lxw_format* duration;  // [h]:mm: hours beyond 24 show as such
  lxw_format* date;
  lxw_format* hours;  // 0.00, a minus where negative
};

Formats MakeFormats(lxw_workbook* wb) {
  Formats f;
  f.header = workbook_add_format(wb);
  format_set_bold(f.header);
  f.text = workbook_add_format(wb);
  format_set_num_format(f.text, "@");
  f.duration = workbook_add_format(wb);
  format_set_num_format(f.duration, "[h]:mm");
  f.date = workbook_add_format(wb);
  format_set_num_format(f.date, "yyyy-mm-dd");
  f.hours = workbook_add_format(wb);
  format_set_num_format(f.hours, "0.00");
  return f;
}

// A column's letters: 0 is A, 26 is AA.
std::string ColumnName(size_t col) {
  std::string s;
  for (size_t n = col + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), (char)('A' + (n - 1) % 26));
  return s;
}

std::string Where(const XlsxSheet& sheet, size_t row, size_t col) {
  return "sheet \"" + Utf8_Clean(sheet.name) + "\" cell " + ColumnName(col) + std::to_string(row + 1);
}

int Invalid(const std::string& where, const std::string& why, std::string* error) {
  *error = where + ": " + why;
  return EINVAL;
}

// A day yyyymmdd as a date the workbook holds (from 1900 on).
bool Day(const std::string& d, lxw_datetime* out) {
  if (d.size() != 8 || !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int y = std::atoi(d.substr(0, 4).c_str()), m = std::atoi(d.substr(4, 2).c_str()),
            day = std::atoi(d.substr(6, 2).c_str());
  if (y < 1900 || m < 1 || m > 12 || day < 1 || day > Civil_MonthDays(m, y)) return false;
  *out = lxw_datetime{y, m, day, 0, 0, 0.0};
  return true;
}

// How many characters a cell shows, for its column's width.
size_t Shown(XlsxKind kind, const XlsxCell& cell) {
  if (cell.blank) return 0;
  char buf[64];
  switch (kind) {
    case kXlsxText: return Utf8_Length(cell.text);
    case kXlsxDate: return 10;
    case kXlsxDuration: return (size_t)snprintf(buf, sizeof buf, "%.0f:00", std::trunc(cell.number / 3600));
    case kXlsxHours: return (size_t)snprintf(buf, sizeof buf, "%.2f", cell.number / 3600);
    case kXlsxNumber: return std::min((size_t)snprintf(buf, sizeof buf, "%.15g", cell.number), (size_t)11);
  }
  return 0;
}

int WriteCell(lxw_worksheet* ws, const Formats& f, const XlsxSheet& sheet, size_t r, size_t c, std::string* error) {
  const XlsxCell& cell = sheet.rows[r][c];
  const lxw_row_t row = (lxw_row_t)(r + 1);  // below the header
  const lxw_col_t col = (lxw_col_t)c;
  const XlsxKind kind = sheet.columns[c].kind;
  lxw_error e = LXW_NO_ERROR;
  if (cell.blank) {
    e = worksheet_write_blank(ws, row, col, kind == kXlsxText ? f.text : nullptr);
  } else if (kind == kXlsxText) {
    // write_string always makes a string cell: a text starting with "=" is never taken as a formula.
    e = worksheet_write_string(ws, row, col, Utf8_Clean(cell.text).c_str(), f.text);
  } else if (kind == kXlsxDate) {
    lxw_datetime day;
    if (!Day(cell.text, &day)) return Invalid(Where(sheet, row, c), "\"" + Utf8_Clean(cell.text) + "\" is no day yyyymmdd", error);
    e = worksheet_write_datetime(ws, row, col, &day, f.date);
  } else {
    if (!std::isfinite(cell.number)) return Invalid(Where(sheet, row, c), "the number is not finite", error);
    e = kind == kXlsxDuration ? worksheet_write_number(ws, row, col, cell.number / 86400.0, f.duration)
        : kind == kXlsxHours  ? worksheet_write_number(ws, row, col, cell.number / 3600.0, f.hours)
                              : worksheet_write_number(ws, row, col, cell.number, nullptr);
  }
  if (e != LXW_NO_ERROR) return Invalid(Where(sheet, row, c), lxw_strerror(e), error);
  return 0;
}

int WriteSheet(lxw_workbook* wb, const Formats& f, const XlsxSheet& sheet, std::string* error) {
  const std::string name = Utf8_Clean(sheet.name);
  lxw_error e = workbook_validate_sheet_name(wb, name.c_str());
  if (e != LXW_NO_ERROR) return Invalid("sheet \"" + name + "\"", lxw_strerror(e), error);
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
  if (!ws) return Invalid("sheet \"" + name + "\"", "the workbook refused it", error);
  const size_t cols = sheet.columns.size();
  std::vector<size_t> widths(cols);
  for (size_t c = 0; c < cols; c++) {
    const std::string title = Utf8_Clean(sheet.columns[c].title);
    e = worksheet_write_string(ws, 0, (lxw_col_t)c, title.c_str(), f.header);
    if (e != LXW_NO_ERROR) return Invalid(Where(sheet, 0, c), lxw_strerror(e), error);
    widths[c] = Utf8_Length(title) + 2;  // bold, and the filter's button
  }
  for (size_t r = 0; r < sheet.rows.size(); r++) {
    if (sheet.rows[r].size() > cols) return Invalid(Where(sheet, r + 1, cols), "the row is wider than its columns", error);
    for (size_t c = 0; c < sheet.rows[r].size(); c++) {
      if (int err = WriteCell(ws, f, sheet, r, c, error)) return err;
      widths[c] = std::max(widths[c], Shown(sheet.columns[c].kind, sheet.rows[r][c]));
    }
  }
  for (size_t c = 0; c < cols; c++)
    worksheet_set_column(ws, (lxw_col_t)c, (lxw_col_t)c, std::clamp((double)widths[c] + 1, kMinWidth, kMaxWidth), nullptr);
  worksheet_freeze_panes(ws, 1, 0);
  if (cols > 0) worksheet_autofilter(ws, 0, 0, (lxw_row_t)sheet.rows.size(), (lxw_col_t)(cols - 1));
  return 0;
}

// The whole content of a file; false when it cannot be read.
bool ReadAll(const std::string& path, std::string* out) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out->append(buf, n);
  const bool ok = !ferror(fp);
  fclose(fp);
  return ok;
}

// Builds the workbook as the file book in the private folder dir; 0 or EINVAL/EIO with *error.
int Build(const std::string& dir, const std::string& book, const std::vector<XlsxSheet>& sheets, std::string* error) {
  std::vector<char> tmpdir(dir.begin(), dir.end());
  tmpdir.push_back('\0');
  lxw_workbook_options options = {};
  options.tmpdir = tmpdir.data();  // the library's own scratch files stay in the private folder too
  lxw_workbook* wb = workbook_new_opt(book.c_str(), &options);
  if (!wb) {
    *error = "cannot make a workbook in " + dir;
    return EIO;
  }
  const Formats f = MakeFormats(wb);
  int err = 0;
  for (size_t i = 0; !err && i < sheets.size(); i++) err = WriteSheet(wb, f, sheets[i], error);
  // The library frees the workbook only when it closes it: on a failure the file it writes is dropped.
  lxw_error closed = workbook_close(wb);
  if (!err && closed != LXW_NO_ERROR) {
    *error = std::string("cannot make the workbook: ") + lxw_strerror(closed);
    err = EIO;
  }
  return err;
}

}  // namespace

XlsxCell Xlsx_Text(const std::string& text) {
  XlsxCell c;
  c.text = text;
  return c;
}

XlsxCell Xlsx_Seconds(long long seconds) {
  XlsxCell c;
  c.number = (double)seconds;
  return c;
}

XlsxCell Xlsx_Hours(long long seconds) { return Xlsx_Seconds(seconds); }

XlsxCell Xlsx_Number(double number) {
  XlsxCell c;
  c.number = number;
  return c;
}

XlsxCell Xlsx_Date(const std::string& yyyymmdd) { return Xlsx_Text(yyyymmdd); }

XlsxCell Xlsx_Blank() {
  XlsxCell c;
  c.blank = true;
  return c;
}

int Xlsx_Write(const std::string& path, const std::vector<XlsxSheet>& sheets, std::string* error) {
  // The library writes to a name of its own choosing and cannot refuse a link there: it writes into a
  // folder only this process may enter, and FileOut_Write puts the bytes at path safely.
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quindrel-xlsx-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) {
    int err = errno;
    *error = "cannot write " + path + ": no private folder in " + pattern + ": " + strerror(err);
    return err;
  }
  const std::string book = std::string(dir.data()) + "/book.xlsx";
  int err = Build(dir.data(), book, sheets, error);
  std::string bytes;
  if (!err && !ReadAll(book, &bytes)) {
    err = errno ? errno : EIO;
    *error = "cannot read the workbook made in " + std::string(dir.data()) + ": " + strerror(err);
  }
  unlink(book.c_str());
  rmdir(dir.data());
  if (err) return err;
  return FileOut_Write(path, bytes, kFileOutUsualMode, error);
}
