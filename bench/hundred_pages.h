// What the box benches share: the page records of a document of `count` pages of 1728 x 2200,
// group 4 ("/g.g4") and colour JPEG ("/c.jpg") alternating, for the box service's profile.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

inline std::string AlternatingPages(int count, std::size_t g4_size, std::size_t jpeg_size) {
  std::string pages;
  for (int i = 0; i < count; ++i) {
    const bool colour = i % 2;
    pages += std::string(i ? ", " : "") + "{\"no\": " + std::to_string(i + 1) +
             ", \"size\": " + std::to_string(colour ? jpeg_size : g4_size) + ", \"path\": \"/" +
             (colour ? "c.jpg" : "g.g4") + "\", \"format\": " + (colour ? "6" : "9") +
             ", \"color\": " + (colour ? "4" : "1") +
             ", \"source\": 2, \"mres\": 2000, \"sres\": 2000, \"mlen\": 1728, \"slen\": 2200}";
  }
  return pages;
}

}  // namespace bench
