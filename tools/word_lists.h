// Lists in words, as the help and the manual pages write them.
#pragma once

#include <string>
#include <vector>

namespace verix {

// "a", "a and b", "a, b and c": `lastJoin` ("and", "or") joins the last two.
inline std::string listed(const std::vector<std::string>& items, const std::string& lastJoin) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " " + lastJoin + " " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace verix
