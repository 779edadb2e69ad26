// Recognised text of line crops, by their pixels. Between two readings of the client most
// lines come back with the same pixels: list rows that did not change, messages a scroll
// moved up by whole pixels, the chat history read again after the whole window. Their text
// is taken from here instead of running the recogniser on them again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>

#include <opencv2/core.hpp>

#include "daemon/ocr/rec_net.h"

namespace quelora {

class LineMemo {
 public:
  // A screen shows up to a few hundred lines; the least recently used beyond `capacity` go.
  explicit LineMemo(std::size_t capacity) : capacity_(capacity) {}

  std::optional<RecognizedText> find(const cv::Mat& crop);
  void store(const cv::Mat& crop, const RecognizedText& text);

  std::size_t size() const { return recent_.size(); }
  // Crops found in memory so far, and crops looked for in vain.
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  // Size and a 128-bit fingerprint of the pixels: two different crops never meet in practice.
  using Key = std::array<std::uint64_t, 3>;
  static Key key_of(const cv::Mat& crop);

  std::size_t capacity_;
  std::list<std::pair<Key, RecognizedText>> recent_;  // most recently used first
  std::map<Key, std::list<std::pair<Key, RecognizedText>>::iterator> index_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace quelora
