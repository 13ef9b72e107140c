#pragma once
// One running instance per user and program: a flock'ed lock file decides the first start, which
// then listens on a local socket (owner-only) named after the program; a later start sends its
// arguments there and exits before it opens any window. A start that cannot hand over (no guard
// can be set up, or the running copy does not take the command line) opens its window anyway.

#include <QObject>

#include <functional>
#include <memory>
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

  // first: this start holds the name and listens. handed_over: the running copy took the
  // arguments; this start ends. unguarded: no hand-over and no guard; this start runs anyway and
  // reason() says why.
  enum class result { first, handed_over, unguarded };
  result start(const std::vector<std::string>& args);
  const std::string& reason() const { return reason_; }

  // start() for a program's main body: true only when the arguments were handed over (the
  // program then ends); says on stderr why a start runs without the guard.
  bool hand_over(const std::vector<std::string>& args);

  // Gives up the instance name (socket, then lock) and drops hand-overs not yet answered, so that
  // a start during a slow shutdown becomes the first instead of handing over to a closing copy.
  void release();

  // Arguments of a later start, on the GUI thread of the first.
  std::function<void(std::vector<std::string>)> WhenArgs;

  // Folder of the socket: $XDG_RUNTIME_DIR when private to us, else a folder of the program's own
  // (mode 0700) in it or in $TMPDIR (/tmp). Empty, with reason(), when none. The lock file is in
  // the folder in $TMPDIR (/tmp) whatever XDG_RUNTIME_DIR says, and names the socket.
  std::string runtime_folder();

  // Before QApplication: an XDG_RUNTIME_DIR that names no folder is dropped, so that nothing
  // creates it and the fallback is used.
  static void forget_missing_runtime_folder();

  // Message on the socket: u32 count, then per argument u32 length and bytes (big-endian).
  static std::string encode_args(const std::vector<std::string>& args);
  static std::size_t encoded_size(const std::vector<std::string>& args);
  // Complete message -> arguments; nullopt when malformed or over the limit. need_more is set
  // when the bytes are a valid but incomplete prefix.
  static std::optional<std::vector<std::string>> decode_args(std::string_view bytes, bool* need_more = nullptr);
  // Far above any command line the system passes to a program.
  static constexpr std::size_t kMaxMessage = std::size_t{64} << 20;
  // How long a later start tries to reach the running copy, in milliseconds (tests shorten it).
  int connect_timeout_ms = 5000;

 private:
  void on_connection();
  result fail(std::string why);
  bool fits_socket(const std::string& folder) const;
  // The program's own folder in $TMPDIR (/tmp); empty with why when it cannot be had.
  std::string fallback_folder(std::string& why) const;
  std::string program_;
  std::string reason_;
  int lock_fd_ = -1;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace orvane::shell
