/*
 * Turns the highlight lists into the JSON text the storyboard editor reads, formatting each time
 * through minutesSeconds.
 */
#include "writing/highlight_summary.hpp"

#include <cmath>

#include "base/json.hpp"

namespace mireval::cloud::writing {

std::string minutesSeconds(double seconds) {
  // Rounding to milliseconds comes before the split, so that it carries into seconds and minutes:
  // 59.9996 gives "01:00.000", not "00:60.000". Negative times count as 0.
  auto millis = static_cast<int64_t>(std::llround(std::max(0.0, seconds) * 1000));
  return fmt::format("{:02}:{:02}.{:03}", millis / 60000, millis / 1000 % 60, millis % 1000);
}

std::string summaryText(const Highlights& highlights) {
  json::OrderedJson summary;
  for (size_t k = 0; k < highlights.size(); ++k) {
    json::OrderedJson items = json::OrderedJson::array();
    for (const HighlightMoment& m : highlights[k]) {
      json::OrderedJson item;
      item["start"] = minutesSeconds(m.start);
      item["end"] = minutesSeconds(m.end);
      item["picture"] = m.picture;
      items.push_back(std::move(item));
    }
    // The list's position picks its key, so Highlights and kHighlightKinds must keep the same
    // order. A kind without moments is written as an empty list.
    summary[kHighlightKinds[k]] = std::move(items);
  }
  return summary.dump();
}

}  // namespace mireval::cloud::writing
