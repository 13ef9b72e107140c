/*
 * Builds the far side of a Modbus connection for the tests. Starting either server first goes
 * through up(), which creates the veth link once and later only reports success, so one lab can
 * serve several cases in turn. Both servers run inside the peer namespace through the same
 * simulator object, whose log requests() reads back without empty lines. A separate helper makes a
 * full disk for the export test.
 */
#include "modbus_lab.h"

#include <sstream>

namespace modbus_test {

std::string mbserver_program() { return ORVANE_MBSERVER; }
std::string mbfake_program() { return orvane::sim::sim_script("mbfake.py"); }

bool lab::up(std::string* error) {
  if (up_) return true;
  if (!peer_.ok()) {
    *error = "no peer namespace";
    return false;
  }
  if (!orvane::sim::add_veth(peer_, orvane::sim::unique_name("mbt"), "02:00:00:4d:42:01", "mbt1", "02:00:00:4d:42:02", "10.79.0.1/24",
                             std::string(kRadioIp) + "/24")) {
    *error = "veth pair not made";
    return false;
  }
  up_ = true;
  return true;
}

bool lab::server(const std::vector<std::string>& args, std::string* error) {
  if (!up(error)) return false;
  std::vector<std::string> argv = {mbserver_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return sim_.start(&peer_, argv, "{}", error);
}

bool lab::fake(const std::string& fault, std::string* error) {
  if (!up(error)) return false;
  return sim_.start(&peer_, {orvane::sim::python_interpreter(), mbfake_program()},
                    "{\"port\": 502, \"fault\": \"" + fault + "\"}", error);
}

std::vector<std::string> lab::requests() const {
  std::vector<std::string> out;
  std::istringstream in(sim_.read_log());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace modbus_test

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace modbus_test {

// Declared in window_support.h.
std::string full_tmpfs(const std::string& old_file_name, const std::string& old_content) {
  char templ[] = "/tmp/orvane-mbfull-XXXXXX";
  if (!::mkdtemp(templ)) return {};
  const std::string dir = templ;
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return {};
  {
    // The old file is written and closed before the filler, while there is still room for it.
    std::ofstream old(dir + "/" + old_file_name, std::ios::binary);
    old << old_content;
  }
  std::FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
  if (!f) return {};
  const std::vector<char> block(4096, 'x');
  // Flushing after each block makes a full disk show up here, not in stdio's buffer, so the loop
  // ends once no further block fits.
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  return dir;
}

}  // namespace modbus_test
