#pragma once
// The iperf3 test runner: a bandwidth graph that runs a plan of iperf3 client tests against one
// radio. Each run is one iperf3 child (--forceflush) whose report lines feed the Output callback
// and the graph; every callback and graph change is posted to the GUI thread.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/eiperf/egraph.h"
#include "modules/eiperf/eiperf_lines.h"

namespace Upp {

class eIperf : public eGraph {
  Q_OBJECT
 public:
  explicit eIperf(QWidget* parent = nullptr);
  ~eIperf() override;

  std::string host;
  uint16_t port = 5201;
  int streams = 1;
  int duration = 10;
  int test_type = 0;  // 0 Upload, 1 Download, 2 Up & Down, 3 Down & Up
  int units = 0;      // 0 'k' "Kbps", 1 'm' "Mbps"
  int repeat = 1;
  int run_count = 1;  // set before Start; then follows the runs on the GUI thread
  int reverse = 1;
  std::function<void()> on_finished;
  std::function<void()> on_run;
  std::function<void(const std::string&)> on_status;
  std::function<void(const std::string&)> on_output;
  std::mutex lock;
  char time_buf[100] = {};
  char print_buf[1024] = {};
  bool running = true;  // under lock
  bool done = true;     // under lock
  pid_t test = -1;      // the running iperf3 child; under lock

  // The iperf3 program (looked up on PATH) and the time Stop gives it before SIGKILL.
  std::string program = "iperf3";
  int stop_grace_ms = 3000;
  // Pause between the runs of Up & Down and Down & Up.
  int pause_ms = 1000;

  void Start(std::function<void()> finished, std::function<void()> run_cb,
             std::function<void(const std::string&)> status_cb, std::function<void(const std::string&)> output_cb,
             int connect_timeout);
  void Stop();
  // The argv of one run; also clears the graph and sets its unit and direction texts.
  std::vector<std::string> setup_test();
  void status(const std::string& text);
  void notify_run();
  void notify_done();
  enum flag_t { FLAG_RUNNING, FLAG_DONE };
  bool get_flag(flag_t flag);
  void set_flag(flag_t flag, bool value);

  // One line of the child's standard output: console, Output log and graph.
  void eiperf_reporter_callback(const std::string& line);
  // One line of the child's standard error, or why it could not start: console and Output log.
  void eiperf_error_line(const std::string& line);
  int eiperf_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void eiperf_output(const std::string& text);

 private:
  void run(int connect_timeout);
  // Runs one child to its end; its exit status (or -1 when killed by a signal), -2 when it
  // could not start (errno_out says why).
  int run_child(const std::vector<std::string>& args, int* errno_out, const std::function<void()>& started);
  void gui(std::function<void()> fn);
  bool pause(int ms);

  std::thread worker_;
  int plan_run_ = 1;  // the worker's run number; run_count follows it on the GUI thread
  std::condition_variable wake_;
  eiperf_interval_filter_t filter_;  // the worker's, for the running child
};

}  // namespace Upp
