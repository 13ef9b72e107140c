#include "shell/single_instance.h"

#include "shell/settings.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::shell {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// Reads a u32 at pos when four bytes are there.
bool get_u32(std::string_view b, std::size_t& pos, std::uint32_t& v) {
  if (pos > b.size() || b.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[pos + i]);
  pos += 4;
  return true;
}

bool private_dir(const std::string& d) {
  struct stat st{};
  return !d.empty() && d[0] == '/' && stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

single_instance::single_instance(std::string program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

single_instance::~single_instance() {
  if (server_) server_->close();
  if (lock_fd_ >= 0) close(lock_fd_);
}

std::string single_instance::runtime_folder() const {
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && private_dir(r)) return r;
  // Without a private runtime folder, the program's own settings folder (mode 0700) serves.
  const std::string dir = config_folder(program_);
  if (dir.empty()) return {};
  if (!make_config_folder(program_)) return {};
  return private_dir(dir) ? dir : std::string();
}

std::string single_instance::encode_args(const std::vector<std::string>& args) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  return out;
}

std::optional<std::vector<std::string>> single_instance::decode_args(std::string_view b, bool* need_more) {
  if (need_more) *need_more = false;
  if (b.size() > kMaxMessage) return std::nullopt;
  std::size_t pos = 0;
  std::uint32_t count = 0;
  auto incomplete = [&]() -> std::optional<std::vector<std::string>> {
    if (need_more) *need_more = true;
    return std::nullopt;
  };
  if (!get_u32(b, pos, count)) return incomplete();
  if (count > kMaxArgs) return std::nullopt;
  std::vector<std::string> args;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    if (!get_u32(b, pos, len)) return incomplete();
    if (len > kMaxMessage) return std::nullopt;
    if (b.size() - pos < len) return incomplete();
    args.emplace_back(b.substr(pos, len));
    pos += len;
  }
  if (pos != b.size()) return std::nullopt;
  return args;
}

single_instance::result single_instance::start(const std::vector<std::string>& args) {
  const std::string dir = runtime_folder();
  if (dir.empty()) return result::failed;
  const std::string lock_path = dir + "/" + program_ + ".lock";
  const QString socket_path = QString::fromStdString(dir + "/" + program_ + ".socket");
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return result::failed;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock_fd_ = fd;
    // We hold the lock, so any socket file left there is stale.
    QLocalServer::removeServer(socket_path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &single_instance::on_connection);
    return server_->listen(socket_path) ? result::first : result::failed;
  }
  close(fd);
  // The first start may still be on its way to listening.
  const std::string message = encode_args(args);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < connect_timeout_ms) {
    QLocalSocket sock;
    sock.connectToServer(socket_path);
    if (sock.waitForConnected(std::max(100, connect_timeout_ms - static_cast<int>(clock.elapsed())))) {
      sock.write(message.data(), static_cast<qint64>(message.size()));
      if (!sock.waitForBytesWritten(connect_timeout_ms)) return result::failed;
      // One byte back says the message arrived whole.
      if (!sock.waitForReadyRead(connect_timeout_ms)) return result::failed;
      return sock.read(1) == "\x01" ? result::handed_over : result::failed;
    }
    QThread::msleep(50);
  }
  return result::failed;
}

void single_instance::on_connection() {
  while (QLocalSocket* sock = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<std::string>();
    auto* timer = new QTimer(sock);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, sock, &QLocalSocket::abort);
    timer->start(5000);
    connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
    connect(sock, &QLocalSocket::readyRead, this, [this, sock, buffer] {
      const QByteArray chunk = sock->readAll();
      buffer->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
      bool more = false;
      auto args = decode_args(*buffer, &more);
      if (!args) {
        if (!more) sock->abort();
        return;
      }
      sock->write("\x01", 1);
      sock->flush();
      sock->disconnectFromServer();
      if (WhenArgs) WhenArgs(std::move(*args));
    });
  }
}

}  // namespace orvane::shell
