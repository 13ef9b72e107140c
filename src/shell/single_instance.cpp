#include "shell/single_instance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::shell {

namespace {

// Longest socket path the kernel takes.
constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;
// A hand-over that stalls this long is dropped.
constexpr int kIdleMs = 10000;

void put_u32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

std::uint32_t u32_at(std::string_view b, std::size_t pos) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[pos + i]);
  return v;
}

enum class scan_state { more, done, bad };

// Walks a message's length fields; a walk resumes where it stopped as the buffer grows, so a
// large message arriving in many pieces is read once.
struct arg_scan {
  std::size_t pos = 0;
  std::uint32_t count = 0;
  std::uint32_t seen = 0;
  bool counted = false;

  scan_state step(std::string_view b) {
    constexpr std::size_t max = single_instance::kMaxMessage;
    if (b.size() > max) return scan_state::bad;
    if (!counted) {
      if (b.size() < 4) return scan_state::more;
      count = u32_at(b, 0);
      if (count > (max - 4) / 4) return scan_state::bad;
      counted = true;
      pos = 4;
    }
    while (seen < count) {
      if (b.size() - pos < 4) return scan_state::more;
      const std::uint32_t len = u32_at(b, pos);
      if (len > max - pos - 4) return scan_state::bad;
      if (b.size() - pos - 4 < len) return scan_state::more;
      pos += 4 + len;
      ++seen;
    }
    return b.size() == pos ? scan_state::done : scan_state::bad;
  }
};

std::string errno_text(int e) { return std::strerror(e); }

bool private_dir(const std::string& d) {
  struct stat st{};
  return !d.empty() && d[0] == '/' && stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

bool own_dir(const std::string& d) {
  struct stat st{};
  return !d.empty() && d[0] == '/' && stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// base/name as a folder of ours at mode 0700, made when missing; empty with why when it cannot be.
std::string own_folder(const std::string& base, const std::string& name, std::string& why) {
  const std::string d = base + "/" + name;
  if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + d + ": " + errno_text(errno);
    return {};
  }
  struct stat st{};
  if (lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    why = d + " is not a folder of this user";
    return {};
  }
  if ((st.st_mode & 077) != 0) {
    // Others may have put files in a folder they could write to.
    if ((st.st_mode & 022) != 0) {
      why = d + " can be written by other users";
      return {};
    }
    if (chmod(d.c_str(), 0700) != 0) {
      why = "cannot make " + d + " private: " + errno_text(errno);
      return {};
    }
  }
  return d;
}

}  // namespace

single_instance::single_instance(std::string program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

single_instance::~single_instance() { release(); }

single_instance::result single_instance::fail(std::string why) {
  reason_ = std::move(why);
  return result::unguarded;
}

std::string single_instance::runtime_folder() {
  if (program_.empty() || program_.find('/') != std::string::npos) {
    reason_ = "no usable program name";
    return {};
  }
  std::string why;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && r[0] == '/') {
    const std::string runtime = r;
    if (fits_socket(runtime) && private_dir(runtime)) return runtime;
    // A runtime folder that others can read still holds a private folder of ours.
    if (fits_socket(runtime + "/" + program_) && own_dir(runtime)) {
      const std::string d = own_folder(runtime, program_, why);
      if (!d.empty()) return d;
    }
  }
  const std::string d = fallback_folder(why);
  if (d.empty()) reason_ = why;
  return d;
}

bool single_instance::fits_socket(const std::string& folder) const {
  return folder.size() + program_.size() + sizeof("/.socket") - 1 <= kSocketPathMax;
}

std::string single_instance::fallback_folder(std::string& why) const {
  const std::string name = program_ + "-" + std::to_string(geteuid());
  std::string tmp = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/' && fits_socket(std::string(t) + "/" + name)) tmp = t;
  if (!fits_socket(tmp + "/" + name)) {
    why = "the socket path in " + tmp + " is too long";
    return {};
  }
  return own_folder(tmp, name, why);
}

void single_instance::forget_missing_runtime_folder() {
  // Qt would make it (as root, on the root file system); the programs then use their fallback.
  const char* r = std::getenv("XDG_RUNTIME_DIR");
  struct stat st{};
  if (r && (r[0] != '/' || stat(r, &st) != 0 || !S_ISDIR(st.st_mode))) unsetenv("XDG_RUNTIME_DIR");
}

std::size_t single_instance::encoded_size(const std::vector<std::string>& args) {
  std::size_t n = 4;
  for (const auto& a : args) n += 4 + a.size();
  return n;
}

std::string single_instance::encode_args(const std::vector<std::string>& args) {
  std::string out;
  out.reserve(encoded_size(args));
  put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  return out;
}

std::optional<std::vector<std::string>> single_instance::decode_args(std::string_view b, bool* need_more) {
  if (need_more) *need_more = false;
  arg_scan scan;
  switch (scan.step(b)) {
    case scan_state::more:
      if (need_more) *need_more = true;
      return std::nullopt;
    case scan_state::bad:
      return std::nullopt;
    case scan_state::done:
      break;
  }
  std::vector<std::string> args;
  args.reserve(scan.count);
  std::size_t pos = 4;
  for (std::uint32_t i = 0; i < scan.count; ++i) {
    const std::uint32_t len = u32_at(b, pos);
    args.emplace_back(b.substr(pos + 4, len));
    pos += 4 + len;
  }
  return args;
}

namespace {

// The socket path the holder of the lock wrote into it; empty until it has.
std::string socket_named_in(int fd) {
  char buf[kSocketPathMax + 1];
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  if (n <= 0 || static_cast<std::size_t>(n) > kSocketPathMax || buf[0] != '/') return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

single_instance::result single_instance::start(const std::vector<std::string>& args) {
  reason_.clear();
  const std::string dir = runtime_folder();
  if (dir.empty()) return result::unguarded;
  // The lock is always looked for in the fallback folder, which does not depend on
  // XDG_RUNTIME_DIR: copies started with and without it find the same lock. The socket, wherever
  // it is, is named in the lock file.
  std::string lock_why;
  std::string lock_dir = fallback_folder(lock_why);
  if (lock_dir.empty()) lock_dir = dir;
  const std::string lock_path = lock_dir + "/" + program_ + ".lock";
  const std::string own_socket = dir + "/" + program_ + ".socket";
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("cannot open " + lock_path + ": " + errno_text(errno));
  QElapsedTimer clock;
  clock.start();
  auto left = [&] { return std::max<qint64>(1, connect_timeout_ms - clock.elapsed()); };
  std::optional<std::string> message;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_fd_ = fd;
      const QString socket_path = QString::fromStdString(own_socket);
      // We hold the lock, so any socket file left there is stale.
      QLocalServer::removeServer(socket_path);
      server_ = std::make_unique<QLocalServer>();
      server_->setSocketOptions(QLocalServer::UserAccessOption);
      connect(server_.get(), &QLocalServer::newConnection, this, &single_instance::on_connection);
      if (!server_->listen(socket_path)) {
        std::string why = "cannot listen on " + own_socket + ": " + server_->errorString().toStdString();
        release();
        return fail(std::move(why));
      }
      if (ftruncate(fd, 0) != 0 ||
          pwrite(fd, own_socket.data(), own_socket.size(), 0) != static_cast<ssize_t>(own_socket.size())) {
        const int e = errno;
        release();
        return fail("cannot write " + lock_path + ": " + errno_text(e));
      }
      return result::first;
    }
    if (errno != EWOULDBLOCK) {
      const int e = errno;
      close(fd);
      return fail("cannot lock " + lock_path + ": " + errno_text(e));
    }
    if (!message) {
      if (const std::size_t n = encoded_size(args); n > kMaxMessage) {
        close(fd);
        return fail("the command line of " + std::to_string(n) + " bytes is too long to hand to the running copy (at most " +
                    std::to_string(kMaxMessage) + ")");
      }
      message = encode_args(args);
    }
    // Empty while the running copy is between its lock and its listen.
    if (const std::string socket_path = socket_named_in(fd); !socket_path.empty()) {
      QLocalSocket sock;
      sock.connectToServer(QString::fromStdString(socket_path));
      if (sock.waitForConnected(static_cast<int>(left()))) {
        sock.write(message->data(), static_cast<qint64>(message->size()));
        bool sent = true;
        while (sent && sock.bytesToWrite() > 0) sent = sock.waitForBytesWritten(static_cast<int>(left()));
        // One byte back says the message arrived whole.
        if (sent && sock.waitForReadyRead(static_cast<int>(left())) && sock.read(1) == "\x01") {
          close(fd);
          return result::handed_over;
        }
        // Dropped without an answer: that copy is closing; its lock goes soon.
      }
    }
    if (clock.elapsed() >= connect_timeout_ms) break;
    QThread::msleep(20);
  }
  close(fd);
  return fail("another copy holds " + lock_path + " but did not take the command line within " +
              std::to_string(connect_timeout_ms) + " ms");
}

bool single_instance::hand_over(const std::vector<std::string>& args) {
  switch (start(args)) {
    case result::first:
      return false;
    case result::handed_over:
      // From a terminal, the user learns why no window opened.
      std::printf("%s: already running: the command line was handed over to the running copy\n", program_.c_str());
      std::fflush(stdout);
      return true;
    case result::unguarded:
      break;
  }
  std::fprintf(stderr, "%s: running without the single-instance guard: %s\n", program_.c_str(), reason_.c_str());
  std::fflush(stderr);
  return false;
}

void single_instance::release() {
  if (server_) {
    // Socket file first: a new start must not find our lock free while our file is still there.
    for (QLocalSocket* s : server_->findChildren<QLocalSocket*>()) s->abort();
    server_->close();
    server_.reset();
  }
  if (lock_fd_ >= 0) {
    close(lock_fd_);
    lock_fd_ = -1;
  }
}

void single_instance::on_connection() {
  struct incoming {
    std::string bytes;
    arg_scan scan;
    bool answered = false;
  };
  while (QLocalSocket* sock = server_->nextPendingConnection()) {
    auto in = std::make_shared<incoming>();
    auto* idle = new QTimer(sock);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, sock, &QLocalSocket::abort);
    idle->start(kIdleMs);
    connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
    connect(sock, &QLocalSocket::readyRead, this, [this, sock, in, idle] {
      const QByteArray chunk = sock->readAll();
      if (in->answered) return;
      in->bytes.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
      idle->start(kIdleMs);
      switch (in->scan.step(in->bytes)) {
        case scan_state::more:
          return;
        case scan_state::bad:
          std::fprintf(stderr, "%s: refused a malformed hand-over (%zu bytes)\n", program_.c_str(), in->bytes.size());
          std::fflush(stderr);
          in->answered = true;
          sock->abort();
          return;
        case scan_state::done:
          break;
      }
      in->answered = true;
      auto args = decode_args(in->bytes);
      in->bytes.clear();
      sock->write("\x01", 1);
      sock->flush();
      sock->disconnectFromServer();
      if (args && WhenArgs) WhenArgs(std::move(*args));
    });
  }
}

}  // namespace orvane::shell
