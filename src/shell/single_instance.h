#pragma once
// One running instance per user and program: a flock'ed lock file decides the first start, which
// then listens on a local socket (owner-only) named after the program; a later start sends its
// arguments there and should exit before it opens any window.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace orvane::shell {

class single_instance : public QObject {
  Q_OBJECT
 public:
  explicit single_instance(std::string program, QObject* parent = nullptr);
  ~single_instance() override;

  enum class result { first, handed_over, failed };
  // First start: listens and returns first. Later start: sends args to the first and returns
  // handed_over (or failed when the first could not be reached).
  result start(const std::vector<std::string>& args);

  // Arguments of a later start, on the GUI thread of the first.
  std::function<void(std::vector<std::string>)> WhenArgs;

  // Folder of the lock file and socket: $XDG_RUNTIME_DIR, else the program's config folder.
  std::string runtime_folder() const;

  // Message on the socket: u32 count, then per argument u32 length and bytes (big-endian).
  static std::string encode_args(const std::vector<std::string>& args);
  // Complete message -> arguments; nullopt when malformed or over the limits. need_more is set
  // when the bytes are a valid but incomplete prefix.
  static std::optional<std::vector<std::string>> decode_args(std::string_view bytes, bool* need_more = nullptr);
  static constexpr std::size_t kMaxArgs = 256;
  static constexpr std::size_t kMaxMessage = 256 * 1024;
  // Connection wait of a later start, in milliseconds (tests shorten it).
  int connect_timeout_ms = 3000;

 private:
  void on_connection();
  std::string program_;
  int lock_fd_ = -1;
  QLocalServer* server_ = nullptr;
};

}  // namespace orvane::shell
