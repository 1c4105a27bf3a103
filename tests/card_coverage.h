// That a table of cases per card leaves no card out: a new card fails the
// test until it has its rows, or is named as a card the table has nothing
// to say of.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pc/video_card.h"

namespace verix::testing {

// `inTable` holds the card names of the table's rows, repeats allowed;
// `without` the cards it leaves out on purpose, none of which may have a
// row.
inline void expectEveryCardIn(const std::vector<std::string>& inTable,
                              std::initializer_list<std::string_view> without) {
  auto listed = [&inTable](std::string_view name) {
    return std::find(inTable.begin(), inTable.end(), name) != inTable.end();
  };
  const std::vector<std::string>& names = pc::cardNames();
  for (const std::string& name : names) {
    const bool leftOut = std::find(without.begin(), without.end(), name) != without.end();
    EXPECT_NE(listed(name), leftOut) << name << (leftOut ? " has rows, yet is named as having none" : " has no row");
  }
  for (const std::string& name : inTable) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not a card";
  }
}

}  // namespace verix::testing
