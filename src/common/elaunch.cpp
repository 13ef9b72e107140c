#include "common/elaunch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/estring.h"

extern char** environ;

namespace orvane {

namespace {

// The child is reaped by a waiter of its own: SIGCHLD stays as it is, since QProcess
// relies on it.
void reap_later(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the exited child stays a zombie until we exit; nothing else to do.
  }
}

bool spawn(const std::string& file, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Nothing of ours beyond stdin, stdout and stderr reaches the child, even a descriptor
  // someone opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // Ignored signals (SIGPIPE for our sockets) and blocked ones (timer threads) would be
  // inherited across exec: the child starts with the defaults.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  reap_later(pid);
  return true;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// "scheme://..." with a scheme of letters, digits, '+', '-' and '.'.
bool looks_like_url(std::string_view name) {
  const std::size_t at = name.find("://");
  if (at == std::string_view::npos || at == 0) return false;
  for (std::size_t i = 0; i < at; ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Only web pages go to the browser, and only addresses without blanks or control bytes.
bool is_web_address(std::string_view url) {
  if (!starts_with_nocase(url, "http://") && !starts_with_nocase(url, "https://")) return false;
  for (const char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f) return false;
  }
  return true;
}

bool is_program_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string get_program_path() {
  // readlink does not say whether it cut the path: grow until the result leaves room.
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    if (buf.size() >= (std::size_t{1} << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

namespace {
// The running executable's folder with its closing '/', or the empty text.
std::string program_folder() {
  const std::string self = get_program_path();
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}
}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const std::string folder = program_folder();
  if (!folder.empty() && is_program_file(folder + name)) return folder + name;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;  // an empty entry would mean the working folder: not searched
    const std::string candidate = std::string(dir) + "/" + name;
    if (is_program_file(candidate)) return candidate;
  }
  return {};
}

bool launch_program(const char* name, int count, ...) {
  if (name == nullptr || *name == 0) return false;
  std::vector<std::string> args{name};
  va_list ap;
  va_start(ap, count);
  bool complete = true;
  for (int i = 0; i < count; ++i) {
    const char* a = va_arg(ap, const char*);
    if (a == nullptr) {
      complete = false;
      break;
    }
    args.emplace_back(a);
  }
  va_end(ap);
  if (!complete) return false;

  const std::string_view n(name);
  if (looks_like_url(n)) {
    if (!is_web_address(n)) return false;
    const std::string browser = find_program("xdg-open");
    return !browser.empty() && spawn(browser, {"xdg-open", std::string(n)});
  }

  // Exactly the file find_program names (a full path, as it gives one, is taken as it stands; a
  // relative one never): no search of our own, which would take an empty PATH entry for the
  // working folder. argv[0] is the full path beside us or as given, else the bare name, as a
  // shell would give it.
  const std::string file = n.front() == '/' ? (is_program_file(name) ? std::string(n) : std::string())
                                            : find_program(name);
  if (file.empty()) return false;
  if (file.compare(0, file.rfind('/') + 1, program_folder()) == 0) args[0] = file;
  return spawn(file, args);
}

}  // namespace orvane
