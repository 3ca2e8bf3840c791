/*
 * Converts between system time and HTTP date text. Parsing tries three sscanf patterns in turn,
 * and the first that covers the whole string passes its fields to compose(), which looks up the
 * month, checks the ranges and builds the time. Formatting splits the time into day and clock
 * parts and uses the same month table.
 */
#include "resource/http_date.hpp"

#include <array>
#include <cstdio>

#include <fmt/format.h>

namespace mireval::resource {
namespace {

using namespace std::chrono;

// Sunday comes first because c_encoding() gives 0 for it.
constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int monthIndex(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::optional<sys_seconds> compose(int y, const char* monthName, int d, int hh, int mm, int ss) {
  int m = monthIndex(monthName);
  year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // date.ok() turns down days the month lacks, such as 30 Feb. Second 60 is let through and rolls
  // over: 23:59:60 becomes 00:00:00 of the next day.
  if (m == 0 || d < 1 || !date.ok() || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60) {
    return std::nullopt;
  }
  return sys_days{date} + hours{hh} + minutes{mm} + seconds{ss};
}

}  // namespace

std::string formatHttpDate(sys_seconds t) {
  auto days = floor<std::chrono::days>(t);
  year_month_day date{days};
  hh_mm_ss clock{t - days};
  weekday wd{days};
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[wd.c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

std::optional<sys_seconds> parseHttpDate(std::string_view text) {
  if (text.size() > 64) return std::nullopt;
  std::string s{text};
  char wday[16] = {0}, mon[4] = {0};
  // end stays 0 unless matching gets as far as %n, past the literal GMT that the count of 7 does
  // not cover; comparing it with the size also refuses trailing text.
  int d = 0, y = 0, hh = 0, mm = 0, ss = 0, end = 0;
  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
  if (std::sscanf(s.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", wday, &d, mon, &y, &hh, &mm, &ss,
                  &end) == 7 &&
      end == static_cast<int>(s.size())) {
    return compose(y, mon, d, hh, mm, ss);
  }
  // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
  end = 0;
  if (std::sscanf(s.c_str(), "%15[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", wday, &d, mon, &y, &hh, &mm, &ss,
                  &end) == 7 &&
      end == static_cast<int>(s.size())) {
    // 94 becomes 1994, 69 becomes 2069 and 70 becomes 1970.
    return compose(y < 70 ? 2000 + y : 1900 + y, mon, d, hh, mm, ss);
  }
  // asctime: Sun Nov  6 08:49:37 1994
  end = 0;
  // %2d skips leading blanks, so a day padded with a space matches too.
  if (std::sscanf(s.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", wday, mon, &d, &hh, &mm, &ss, &y, &end) ==
          7 &&
      end == static_cast<int>(s.size())) {
    return compose(y, mon, d, hh, mm, ss);
  }
  return std::nullopt;
}

}  // namespace mireval::resource
