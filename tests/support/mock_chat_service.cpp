#include "tests/support/mock_chat_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace quelora::test_chat {
namespace {

std::filesystem::path script_path() {
  return std::filesystem::path(QUELORA_SOURCE_DIR) / "scripts" / "mock_chat_service.py";
}

// Only a hung interpreter meets this limit: on a loaded two-core machine the server's
// start-up alone has taken six seconds, and a server that exits ends the wait at once.
constexpr auto kStartBackstop = std::chrono::minutes(2);

// Reads the server's first line ("listening URL"); "" or a partial line when it exits first.
std::string read_first_line(int fd) {
  std::string line;
  const auto give_up = std::chrono::steady_clock::now() + kStartBackstop;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    char c = 0;
    if (ready <= 0 || read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

int spawn_server(const std::vector<std::string>& args, int stdout_fd, int* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

TlsFiles make_self_signed_certificate(const std::filesystem::path& dir) {
  TlsFiles files{dir / "cert.pem", dir / "key.pem"};
  // An elliptic-curve key takes a fixed, tiny effort, where an RSA key's prime search takes
  // seconds on a busy machine; nothing is read from the terminal.
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
      files.key.string() + "' -out '" + files.cert.string() + "' </dev/null >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  return files;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

int bound_port(int fd) {
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

int unused_local_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int port = bound_port(fd);
  close(fd);
  return port;
}

StalledListener::StalledListener() : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
  port_ = bound_port(listener_);
  listen(listener_, 0);
  // Connections that are never accepted fill the queue; later attempts get no answer.
  const sockaddr_in address = loopback(port_);
  for (int i = 0; i < 3; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    fillers_.push_back(filler);
  }
}

StalledListener::~StalledListener() {
  for (const int filler : fillers_) close(filler);
  close(listener_);
}

MockChatService::MockChatService(const TlsFiles* tls) {
  std::vector<std::string> args{"python3", script_path().string(), "--record",
                                (dir_.path() / "requests.jsonl").string()};
  if (tls) args.insert(args.end(), {"--cert", tls->cert.string(), "--key", tls->key.string()});
  int pipe_fds[2];
  // Close-on-exec, so no other child keeps the write end open and hides this server's exit.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int rc = spawn_server(args, pipe_fds[1], &pid_);
  close(pipe_fds[1]);
  const std::string line = rc == 0 ? read_first_line(pipe_fds[0]) : "";
  close(pipe_fds[0]);
  const auto at = line.find("listening ");
  if (at == std::string::npos) {
    if (rc == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    throw std::runtime_error("mock chat service did not start: " + line);
  }
  base_url_ = line.substr(at + 10, line.find('\n') - at - 10);
}

MockChatService::~MockChatService() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::vector<nlohmann::json> MockChatService::received() const {
  std::vector<nlohmann::json> requests;
  std::ifstream in(dir_.path() / "requests.jsonl");
  for (std::string line; std::getline(in, line);) requests.push_back(nlohmann::json::parse(line));
  return requests;
}

}  // namespace quelora::test_chat
