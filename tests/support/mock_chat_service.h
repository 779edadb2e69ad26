// Runs scripts/mock_chat_service.py on 127.0.0.1 for the life of the object.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace quelora::test_chat {

struct TlsFiles {
  std::filesystem::path cert;
  std::filesystem::path key;
};

// A self-signed certificate for 127.0.0.1 made with the openssl command; throws when it fails.
TlsFiles make_self_signed_certificate(const std::filesystem::path& dir);

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
int unused_local_port();

// A port on 127.0.0.1 whose connection queue is full, so a new connection attempt hangs
// until the client gives up: the stand-in for a server that cannot be reached.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  int port_ = 0;
};

class MockChatService {
 public:
  // Plain HTTP, or HTTPS when `tls` names a certificate and key. Throws when the server
  // does not start.
  explicit MockChatService(const TlsFiles* tls = nullptr);
  ~MockChatService();
  MockChatService(const MockChatService&) = delete;
  MockChatService& operator=(const MockChatService&) = delete;

  // "http://127.0.0.1:PORT" (https with TLS).
  const std::string& base_url() const { return base_url_; }
  // Every POST received so far, oldest first: {"path", "headers", "body"}.
  std::vector<nlohmann::json> received() const;

 private:
  TempDir dir_;
  int pid_ = -1;
  std::string base_url_;
};

}  // namespace quelora::test_chat
