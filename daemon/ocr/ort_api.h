// ONNX Runtime's C++ API without its automatic start-up: the runtime library is loaded
// by hand (ort_runtime.h), so every file of the engine includes the API through here.
#pragma once

#ifndef ORT_API_MANUAL_INIT
#define ORT_API_MANUAL_INIT
#endif
#include <onnxruntime_cxx_api.h>
