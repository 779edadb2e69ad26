#include "daemon/ocr/ort_session.h"

namespace quelora {

Ort::Session make_session(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options) {
  return Ort::Session(env, model.data, model.size, options);
}

std::string input_name(Ort::Session& session) {
  Ort::AllocatorWithDefaultOptions allocator;
  return session.GetInputNameAllocated(0, allocator).get();
}

std::string output_name(Ort::Session& session) {
  Ort::AllocatorWithDefaultOptions allocator;
  return session.GetOutputNameAllocated(0, allocator).get();
}

Ort::Value run_single(Ort::Session& session, const std::string& input, const std::string& output, float* data,
                      const std::array<int64_t, 4>& shape) {
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  const std::size_t count = static_cast<std::size_t>(shape[0] * shape[1] * shape[2] * shape[3]);
  Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, data, count, shape.data(), shape.size());
  const char* in_names[] = {input.c_str()};
  const char* out_names[] = {output.c_str()};
  std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, in_names, &tensor, 1, out_names, 1);
  return std::move(outputs.front());
}

}  // namespace quelora
