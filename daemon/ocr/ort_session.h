// Small helpers shared by the three networks' sessions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ort_api.h"

namespace quelora {

Ort::Session make_session(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options);
std::string input_name(Ort::Session& session);
std::string output_name(Ort::Session& session);

// Runs a session with one float input tensor and returns its single output.
Ort::Value run_single(Ort::Session& session, const std::string& input, const std::string& output, float* data,
                      const std::array<int64_t, 4>& shape);

}  // namespace quelora
