// What the networks made of line crops, by the crops' pixels. Between two readings of the
// client most lines come back with the same pixels: list rows that did not change, messages
// a scroll moved up by whole pixels, the chat history read again after the whole window.
// Their text, and their direction, are taken from here instead of running a network again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace quelora {

// A crop's size and a 128-bit fingerprint of its pixels: two different crops never meet in
// practice.
using CropKey = std::array<std::uint64_t, 3>;
CropKey crop_key(const cv::Mat& crop);

template <class Value>
class CropMemo {
 public:
  // A screen shows up to a few hundred lines; the least recently used beyond `capacity` go.
  // With no capacity nothing is kept and nothing needs a key.
  explicit CropMemo(std::size_t capacity) : capacity_(capacity) {}

  bool enabled() const { return capacity_ > 0; }

  std::optional<Value> find(const CropKey& key) {
    if (!enabled()) return std::nullopt;
    const auto found = index_.find(key);
    if (found == index_.end()) {
      ++misses_;
      return std::nullopt;
    }
    ++hits_;
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
  }

  void store(const CropKey& key, const Value& value) {
    if (!enabled() || index_.count(key) != 0) return;
    recent_.emplace_front(key, value);
    index_[key] = recent_.begin();
    if (recent_.size() > capacity_) {
      index_.erase(recent_.back().first);
      recent_.pop_back();
    }
  }

  std::size_t size() const { return recent_.size(); }
  // Crops found in memory so far, and crops looked for in vain.
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  std::size_t capacity_;
  std::list<std::pair<CropKey, Value>> recent_;  // most recently used first
  std::map<CropKey, typename std::list<std::pair<CropKey, Value>>::iterator> index_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

// The value of each crop: from `memo` where it knows the crop, else from one call of `compute`
// over all the crops it does not know, which it then remembers.
template <class Value, class Compute>
std::vector<Value> recall_or_compute(CropMemo<Value>& memo, const std::vector<cv::Mat>& crops, Compute compute) {
  if (!memo.enabled()) return compute(crops);
  std::vector<Value> values(crops.size());
  std::vector<cv::Mat> unknown;
  std::vector<std::size_t> unknown_at;
  std::vector<CropKey> unknown_keys;
  for (std::size_t i = 0; i < crops.size(); ++i) {
    const CropKey key = crop_key(crops[i]);
    if (std::optional<Value> known = memo.find(key)) {
      values[i] = std::move(*known);
    } else {
      unknown.push_back(crops[i]);
      unknown_at.push_back(i);
      unknown_keys.push_back(key);
    }
  }
  if (unknown.empty()) return values;
  std::vector<Value> computed = compute(unknown);
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    memo.store(unknown_keys[i], computed[i]);
    values[unknown_at[i]] = std::move(computed[i]);
  }
  return values;
}

}  // namespace quelora
