// The throughput runner against a real iperf3 server in a namespace, the link shaped at 20, 100
// and 1000 Mbit/s, with 1, 10 and 50 streams: the shaped rate, the mean of the graph's samples
// (summed over the streams of an interval) and iperf3's own summary; then the time to paint the
// graph at 1125 x 460 with 10 series.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/estring.h"
#include "iperf3_server.h"
#include "modules/eiperf/eiperf.h"
#include "modules/eiperf/eiperf_lines.h"
#include "sim/netns.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "throughput_bench: %s\n", what);
  return 1;
}

struct result {
  double graph_mean = 0;  // per-interval sum over the streams, averaged over the intervals
  double summary = 0;     // iperf3's receiver total (the [SUM] line for several streams)
  std::string status;     // the run's last status
};

result run_plan(QApplication& app, int streams, int seconds) {
  Upp::eIperf r;
  r.host = "10.8.0.2";
  r.port = 5201;
  r.streams = streams;
  r.duration = seconds;
  r.test_type = 0;
  r.units = 1;
  r.repeat = 1;
  bool finished = false;
  std::vector<std::string> lines;
  std::string status;
  r.Start([&] { finished = true; }, {}, [&](const std::string& s) { status = s; },
          [&](const std::string& s) { lines.push_back(s); }, 5000);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 30);
  while (!finished && std::chrono::steady_clock::now() < until) app.processEvents(QEventLoop::AllEvents, 50);
  result out;
  std::map<std::string, double> per_interval;  // interval text -> sum of the streams
  for (std::string l : lines) {
    if (!l.empty() && l.back() == '\n') l.pop_back();
    const Upp::eiperf_line_t p = Upp::eiperf_line_parse(l);
    if (p.sample) {
      const std::size_t b = l.find(']') + 1;
      per_interval[orvane::str_trim_copy(l.substr(b, 16))] += p.value;
    }
    if (orvane::str_ends_with(l, "receiver") && (streams == 1 || orvane::str_starts_with(l, "[SUM]"))) {
      const std::vector<std::string> w = orvane::str_split(orvane::str_trim_copy(l.substr(l.find(']') + 1)), " ", 0);
      std::vector<std::string> words;
      for (const std::string& x : w)
        if (!x.empty()) words.push_back(x);
      for (std::size_t i = 1; i < words.size(); ++i)
        if (orvane::str_ends_with(words[i], "bits/sec")) out.summary = std::atof(words[i - 1].c_str());
    }
  }
  double sum = 0;
  for (const auto& [k, v] : per_interval) sum += v;
  out.status = status;
  out.graph_mean = per_interval.empty() ? 0 : sum / static_cast<double>(per_interval.size());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 4;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!orvane::sim::enter_isolation().empty()) return fail("cannot make network namespaces; run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "pt0", "02:00:00:00:08:01", "eth0", "02:00:00:00:08:02", "10.8.0.1/24",
                             "10.8.0.2/24"))
    return fail("cannot set up the namespaces");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  iperf3_server server(peer);
  if (!server.ready()) return fail("iperf3 server did not start");
  std::printf("throughput_bench: upload, %d s per plan, Mbit/s\n", seconds);
  for (int rate : {20, 100, 1000}) {
    if (orvane::sim::run_command({"tc", "qdisc", "replace", "dev", "pt0", "root", "tbf", "rate", std::to_string(rate) + "mbit",
                                  "burst", std::to_string(std::max(64, rate * 4)) + "kbit", "latency", "100ms"}) != 0)
      return fail("tc refused the shaping");
    for (int streams : {1, 10, 50}) {
      result r = run_plan(app, streams, seconds);
      // The server may still be tidying up the last test ("busy"): once more after a pause.
      if (r.status == "Test: Failed") {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        r = run_plan(app, streams, seconds);
      }
      std::printf("shaped %4d, streams %2d: graph mean %8.2f, iperf3 summary %8.2f (%s)\n", rate, streams,
                  r.graph_mean, r.summary, r.status.c_str());
      std::fflush(stdout);
    }
  }
  Upp::eGraph g;
  for (int k = 0; k < 10; ++k)
    for (int i = 0; i < 10; ++i) g.AddSample(k, 50 + 5 * k + i);
  QElapsedTimer t;
  t.start();
  const int paints = 50;
  for (int i = 0; i < paints; ++i) g.image(1125, 460);
  std::printf("graph paint at 1125 x 460 with 10 series: %.2f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6 / paints);
  return 0;
}
