// The rendered client screenshots in tests/fixtures, the scene descriptions their generator
// wrote beside them, and the tolerant comparison of OCR text with those scenes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/image.h"
#include "daemon/ocr/ocr_line.h"

namespace quelora {

std::filesystem::path fixtures_dir();

// An RGB image of a PNG file; empty when the file cannot be read.
Image load_png(const std::filesystem::path& path);

// The scene description of a fixture, by its name without extension.
nlohmann::json load_fixture_scene(const std::string& name);

// The real captures kept beside the source tree (../shared/realshots); absent on most machines.
std::filesystem::path realshots_dir();

// Ground truth of a real capture, by its name without extension: beside the image, else in
// tests/fixtures/realshots_truth; null when neither exists.
nlohmann::json load_realshot_truth(const std::string& name);

// A screen as the daemon would capture it: cut to the truth's "window" when it has one.
Image load_screen(const std::filesystem::path& png, const nlohmann::json& truth);

// The screen as a client drawn `factor` times larger would show it (0.8 turns a 125 % capture
// into 100 %, 1.2 into 150 %): area-averaged when smaller, bilinear when larger.
Image resized_screen(const Image& image, double factor);

// What the readers tolerate anyway: blanks, full- vs half-width punctuation, and the
// look-alikes 0/O/o and 1/l/I.
std::u32string normalized(const std::string& text);

std::size_t edit_distance(const std::u32string& a, const std::u32string& b);

// Whether a line's centre lies in a scene box [left, top, right, bottom], grown by margin.
bool inside(const OcrLine& line, const nlohmann::json& box, double margin);

// Texts of the lines whose centres fall inside a box, joined in the engine's order.
std::string text_in(const std::vector<OcrLine>& lines, const nlohmann::json& box, double margin);

}  // namespace quelora
