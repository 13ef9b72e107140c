// Spectrum analyser: request layouts, sample conversion, RBW choices, the display's conversions,
// painting and mouse handling, the window, and sweeps against the sweep simulator in the radio's
// namespace.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/estring.h"
#include "controls/eoption.h"
#include "frm_main.h"
#include "qt_netns.h"
#include "shell/prompts.h"
#include "sim/netns.h"
#include "support/close_support.h"
#include "sweep_client.h"
#include "window_support.h"

using modbus_test::wait_for;

namespace {

// Two lower-case digits for each byte, so a failed comparison shows the whole request at once.
std::string hex(const uint8_t* b, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += orvane::str_format("%02x", b[i]);
  return s;
}

std::string status(frm_main& w) { return w.status_text().toStdString(); }

// The address given to the radio's end of the veth pair. Windows that should reach the simulator
// are pointed at it.
constexpr const char* kRadio = "10.80.0.2";

// A radio on a network of its own: a peer namespace, a veth pair into it and the sweep simulator
// running inside. start() can be called again with another configuration; the pair is made once
// and kept, and the simulator's log goes on across the starts.
class sweep_lab {
 public:
  ~sweep_lab() {
    sim_.stop();
    // The pair goes now: left to the end of the radio's namespace it would linger a while, and
    // the next lab's connects could take its route to a namespace where nothing listens.
    if (up_) orvane::sim::run_command({"ip", "link", "del", local_});
  }
  // On failure it returns false with the reason in `err`. It returns true only after the simulator
  // has started and the route to it leads through this lab's pair.
  bool start(const std::string& config, std::string* err) {
    if (!up_) {
      if (!peer_.ok()) {
        *err = "no peer namespace";
        return false;
      }
      // The near end needs a unique name because it shares its namespace with other interfaces.
      // The far end can have a fixed one, as it sits in the peer's namespace.
      local_ = orvane::sim::unique_name("swp");
      if (!orvane::sim::add_veth(peer_, local_, "02:00:00:53:57:01", "swp1", "02:00:00:53:57:02", "10.80.0.1/24",
                                 std::string(kRadio) + "/24")) {
        *err = "veth pair not made";
        return false;
      }
      // Set only once the pair exists: the destructor then knows that there is a link to delete,
      // and a second start() does not try to make it again.
      up_ = true;
    }
    if (!sim_.start(&peer_, {orvane::sim::python_interpreter(), orvane::sim::sim_script("sweepsim.py")}, config, err))
      return false;
    // The device listens once it said READY; the window connects only when the way to it is ours.
    if (!route_is_ours()) {
      *err = "the route to the radio does not go through " + local_;
      return false;
    }
    return true;
  }
  // Reads the whole log anew on each call, so polling it shows new lines as they come. The prefix
  // has to stand at the very start of a line.
  std::vector<std::string> lines(const char* prefix) const {
    std::vector<std::string> out;
    std::istringstream in(sim_.read_log());
    for (std::string l; std::getline(in, l);)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

 private:
  // The kernel's route to the radio leaves through this lab's pair (a pair of an earlier lab that
  // is still being torn down could hold the same subnet).
  bool route_is_ours() const {
    // Up to 500 tries with 10 ms between them, so at least five seconds pass before the route is
    // given up.
    for (int i = 0; i < 500; ++i) {
      const std::string out = command_output({"ip", "-o", "route", "get", kRadio});
      // The spaces around the name keep it from matching a longer interface name that begins the
      // same way.
      if (out.find(" dev " + local_ + " ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Runs the words through the shell, joined by spaces and not quoted, so none may hold a space or
  // a shell character. If the command cannot be started the result is empty, which the caller
  // treats as a route that is not there yet.
  static std::string command_output(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    FILE* f = popen((line + "2>/dev/null").c_str(), "r");
    if (!f) return {};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
  }

  // Members are destroyed in reverse order, so the simulator goes before the namespace it runs in.
  orvane::sim::peer_ns peer_;
  orvane::sim::simulator sim_;
  std::string local_;
  bool up_ = false;
};

// A window for a model with short time-outs.
std::unique_ptr<frm_main> window(const std::string& model, const char* ip = kRadio) {
  auto w = std::make_unique<frm_main>();
  w->SetModel(model);
  w->title_set(ip);
  w->resize(940, 757);
  return w;
}

// The timing is shared by all sweeps and stays until it is set again, so sweep tests set their
// own. A negative connect time means no limit, and the gap is the silence after which an
// unfinished block is taken as it is. Since it starts from a fresh sweep_timing_t, it also removes
// an on_connected hook set earlier.
void set_timing(int connect_ms, int gap_ms) {
  sweep_timing_t t;
  t.connect_timeout = std::chrono::milliseconds(connect_ms);
  t.block_gap = std::chrono::milliseconds(gap_ms);
  t.start_limit = std::chrono::milliseconds(10000);
  sweep_set_timing(t);
}

}  // namespace

TEST(SweepRequest, LayoutsOfBothModelGroups) {
  frm_main vexa;
  vexa.SetModel("vexa900");
  uint8_t b[20];
  // The request is one shared record that SetModel() fills, so it has to be read before the K41
  // window below sets its own model.
  sweep_req_build_vexa(b, sweep_request_get());
  EXPECT_EQ(hex(b, 20), "737700000000009ab964440000f041abaaa64102");
  frm_main k41;
  k41.SetModel("k41h");
  sweep_req_build_k41(b, sweep_request_get());
  EXPECT_EQ(hex(b, 17), "7377020000005a43cdcccc3d0000604001");
  sweep_request_t r;
  r.detector = 3;
  r.trace_avg = 64;
  r.ref_index = 2;
  sweep_req_build_k41(b, r);
  // Byte 2 carries the reference index plus one, here 2 + 1, and byte 3 the detector as it is, so
  // both come out as 3. The trace average is the last of the 17 bytes.
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 3);
  EXPECT_EQ(b[16], 64);
}

TEST(SweepConvert, SamplesOfBothModelGroups) {
  uint8_t block[1461] = {};
  sweep_request_t r;
  r.model_type = 1;
  r.sample_offset = -33;
  r.sweep_bytes = 1460;
  // This group sends its samples low byte first: 0x10, 0x27 is 0x2710 = 10000, in hundredths 100.
  // The shown value is (100 - 126 - 33) * 0.02 + 1.8 = 0.62.
  block[0] = 0x10;
  block[1] = 0x27;
  auto v = sweep_convert(block, r);
  // Two bytes make one sample, so 1460 bytes give 730 points.
  ASSERT_EQ(v.size(), 730u);
  EXPECT_NEAR(v[0], 0.62, 1e-9);
  EXPECT_NEAR(v[729], (-126.0 - 33) * 0.02 + 1.8, 1e-9);  // bytes that never came read as zero
  std::memset(block, 0, sizeof(block));
  r.model_type = 4;
  r.sweep_bytes = 1400;
  r.ref = 0.0;
  r.sample_offset = -18;
  block[1] = 0xAB;  // sample 0 takes sample 1's bits whatever it holds
  // Here the high byte comes first and the samples start at byte 1, so sample 1 lies in bytes 3
  // and 4 and is again 10000. With reference 0 and offset -18 it becomes (100 - 126 - 18) * 0.02 +
  // 1.8 = 0.92.
  block[3] = 0x27;
  block[4] = 0x10;
  v = sweep_convert(block, r);
  ASSERT_EQ(v.size(), 700u);
  EXPECT_NEAR(v[0], 0.92, 1e-9);
  EXPECT_NEAR(v[1], 0.92, 1e-9);
  r.ref = -40;
  r.sample_offset = -88;
  v = sweep_convert(block, r);
  // The reference level is subtracted, so -40 adds 40: the value is -74 * 0.02 + 1.8 = 0.32.
  EXPECT_NEAR(v[1], (100 - 126 + 40 - 88) * 0.02 + 1.8, 1e-9);
  // Model type 0 has no known sample layout and gives an empty result, yet its receive size below
  // is 1460 whatever the sweep bytes say.
  r.model_type = 0;
  EXPECT_TRUE(sweep_convert(block, r).empty());
  EXPECT_EQ(sweep_receive_size(1, 1460), 1460);
  // One byte more than the sweep itself, for the byte that stands before the first sample in this
  // group.
  EXPECT_EQ(sweep_receive_size(3, 1400), 1401);
  EXPECT_EQ(sweep_receive_size(0, 1400), 1460);
}

// The block assembler against a scripted stream (blocks of 4 bytes): what the device sends, "|"
// for a silence of the gap. The client reads all there is after each send; a request drops what
// is still buffered. Missing bytes show as '.'.
TEST(SweepAssembler, EveryRequestStartsAFreshBlock) {
  struct row {
    const char* name;
    std::vector<std::string> device;
    std::vector<std::string> blocks;
  };
  // After a short block the next bytes may be its late rest or a new answer, and only what follows
  // can tell. With two bytes missing, "AABBBB" without a silence means that the first two are the
  // rest and BBBB is the block. "BBBB" followed by a silence is a whole new block, and nothing is
  // cut from it.
  const row rows[] = {
      {"whole blocks", {"AAAA", "BBBB"}, {"AAAA", "BBBB"}},
      {"a block in pieces", {"A", "AA", "A", "BBBB"}, {"AAAA", "BBBB"}},
      {"a block too long", {"AAAAxx", "BBBB"}, {"AAAA", "BBBB"}},
      {"a block too long by an odd count", {"AAAAxxx", "BBBB"}, {"AAAA", "BBBB"}},
      {"a short block, then whole ones", {"AA", "|", "BBBB", "|", "CCCC"}, {"AA..", "BBBB", "CCCC"}},
      {"a split block: its rest comes before the next answer", {"AA", "|", "AABBBB", "CCCC"}, {"AA..", "BBBB", "CCCC"}},
      {"a split block: its rest alone, then the answer", {"AA", "|", "AA", "BBBB", "CCCC"}, {"AA..", "BBBB", "CCCC"}},
      {"a device that always answers short", {"AA", "|", "BBB", "|", "C", "|"}, {"AA..", "BBB.", "C..."}},
      {"silence before any byte is no block", {"|", "AAAA"}, {"AAAA"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sweep_assembler_t a;
    std::string wire;  // sent by the device, not yet read
    std::vector<std::string> got;
    // Stands for the client's step from one block to the next: take the finished block, then begin
    // the next one as a request would.
    auto take = [&] {
      const uint8_t* b = a.finish();
      std::string shown;
      for (int i = 0; i < 4; ++i) shown += b[i] ? char(b[i]) : '.';
      got.push_back(shown);
      // The assembler is told how many unread bytes the request throws away, so it can count them
      // against what the last answer still owed. `wire` is emptied only afterwards, because its
      // size is needed here.
      a.start(4, static_cast<int>(wire.size()));
      wire.clear();
    };
    a.start(4, 0);
    for (const std::string& d : r.device) {
      if (d == "|") {
        // A silence ends a block only if some bytes of it have arrived; otherwise the client just
        // goes on waiting.
        if (a.pending()) take();
        continue;
      }
      wire += d;
      while (!wire.empty()) {
        // A read never takes more than the assembler has room for; what is left stays on the wire,
        // as in a socket buffer.
        const int n = std::min(a.room(), static_cast<int>(wire.size()));
        std::memcpy(a.tail(), wire.data(), static_cast<std::size_t>(n));
        wire.erase(0, static_cast<std::size_t>(n));
        // received() reports whether the block is now complete. While it is not, the next send of
        // the device or a silence has to decide.
        if (!a.received(n)) break;
        take();
      }
    }
    EXPECT_EQ(got, r.blocks);
  }
}

TEST(SpectrumRbw, ChoicesAndAuto) {
  const auto vexa = rbw_choices(1);
  ASSERT_EQ(vexa.size(), 89u);
  EXPECT_EQ(vexa[0]->text, "AUTO");
  EXPECT_EQ(vexa[1]->text, "9.47");
  EXPECT_EQ(vexa.back()->text, "1666.67");
  // Starts at 2 because entry 0 is AUTO, which has no place in the rising order.
  for (std::size_t i = 2; i < vexa.size(); ++i) EXPECT_LT(vexa[i - 1]->hz, vexa[i]->hz);
  const auto k41 = rbw_choices(2);
  ASSERT_EQ(k41.size(), 9u);
  EXPECT_EQ(k41[1]->text, "3.50");
  EXPECT_EQ(k41[8]->text, "250.00");
  EXPECT_EQ(rbw_choices(0).size(), 1u);

  frm_main w;
  w.SetModel("VEXA900");
  // AUTO picks the RBW from the model's default span: 20.83 for the 30 MHz of the VEXA900 and,
  // below, the smallest choice of 3.50 for the 0.1 MHz of the K41H.
  EXPECT_EQ(orvane::str_format("%.2f", w.analyzer->GetRbw()), "20.83");
  frm_main h;
  h.SetModel("K41H");
  EXPECT_EQ(orvane::str_format("%.2f", h.analyzer->GetRbw()), "3.50");
  // A chosen RBW holds for every span; AUTO follows the span.
  w.rbw_list_ctrl->setCurrentIndex(1);
  // Changing the list's index alone is not relied on to apply the choice; the action is called as
  // the user's selection would call it.
  w.rbw_action();
  EXPECT_EQ(orvane::str_format("%.2f", w.analyzer->GetRbw()), "9.47");
  // Unknown model: only AUTO, the RBW stays.
  frm_main u;
  u.SetModel("nothing");
  EXPECT_EQ(u.model_type, 0);
  EXPECT_EQ(u.rbw_list_ctrl->count(), 1);
  EXPECT_DOUBLE_EQ(u.analyzer->GetRbw(), 12.5);
}

TEST(SpectrumDisplay, Conversions) {
  spectrum::eAnalyzer a;
  a.resize(940, 548);
  // The 620 pixels cover 30 MHz, from x 160 at 900 MHz to x 780 at 930 MHz, so the centre of 915
  // MHz falls on 160 + 310 = 470.
  EXPECT_EQ(a.plot_right() - a.plot_left(), 620);
  EXPECT_EQ(a.FreqToX(915.0), 470);
  EXPECT_EQ(a.FreqToX(900.0), 160);
  EXPECT_EQ(a.FreqToX(930.0), 780);
  EXPECT_DOUBLE_EQ(a.IndexToFreq(0), 900.0);
  EXPECT_DOUBLE_EQ(a.StopFreq(), 930.0);
  // On a fresh analyser 730 index steps make up half the span, 15 of the 30 MHz.
  EXPECT_DOUBLE_EQ(a.IndexToFreq(730), 915.0);
  EXPECT_EQ(a.LevelToY(0.0), 45);
  EXPECT_EQ(a.LevelToY(-100.0), 503);
  // The levels 0 to -100 cover y 45 to 503, which is 458 pixels; half of that below the top is 45
  // + 229 = 274.
  EXPECT_EQ(a.LevelToY(-50.0), 274);
  EXPECT_DOUBLE_EQ(a.YToLevel(45), 0.0);
  EXPECT_DOUBLE_EQ(a.YToLevel(503), -100.0);
  // The level at the upper edge of the widget, 45 pixels above the reference line: 45 * 100 / 458,
  // about 9.83.
  EXPECT_NEAR(a.TopLevel(), 45 * 100.0 / 458, 1e-9);
  EXPECT_DOUBLE_EQ(a.Distance(0, 0, 3, 4), 5.0);
  a.SetSpan(0);  // no division fault
  // Every int meets this bound. The point is that the conversion returns at all when the span is
  // zero.
  EXPECT_GE(a.FreqToX(915.0), -2147483647 - 1);
}

TEST(SpectrumDisplay, PeakHoldAndSpanChange) {
  spectrum::eAnalyzer a;
  a.resize(940, 548);
  // The peak trace that is reset further down has four points, as many as are set here.
  a.SetSweepBytes(4);
  a.SetPeakHold(true);
  const double s1[4] = {0.1, 0.5, 0.2, 0.3}, s2[4] = {0.4, 0.1, 0.1, 0.9};
  a.SetTrace(s1, 4);
  EXPECT_EQ(a.peak_trace, std::vector<double>(s1, s1 + 4));
  a.SetTrace(s2, 4);
  // Each point keeps its own maximum: 0.4 and 0.9 come from the second sweep, 0.5 and 0.2 from the
  // first.
  EXPECT_EQ(a.peak_trace, (std::vector<double>{0.4, 0.5, 0.2, 0.9}));
  a.SetSpan(10);
  // A new span throws the held peaks away; -300 stands for a point that is not shown, far below
  // the visible range.
  EXPECT_EQ(a.peak_trace, std::vector<double>(4, -300.0));
  a.SetTrace(s2, 4);
  EXPECT_EQ(a.peak_trace, std::vector<double>(4, -300.0));  // hidden for one sweep
  a.SetTrace(s1, 4);
  EXPECT_EQ(a.peak_trace, std::vector<double>(s1, s1 + 4));
  a.SetPeakHold(false);
  a.SetTrace(s2, 4);
  // Switching peak hold off clears the held values too, and later sweeps do not bring them back.
  EXPECT_EQ(a.peak_trace, std::vector<double>(4, -300.0));
}

TEST(SpectrumDisplay, SetCenterMovesMarkers) {
  spectrum::eAnalyzer a;
  a.resize(940, 548);
  a.SetMarkerFreq(a.StartFreq());  // on the left side: follows the centre
  a.SetDeltaFreq(920.0);
  a.SetCenter(918.0);
  // The span of 30 now starts at 918 - 15 = 903, and the marker on the left edge went along. The
  // delta marker at 920 is still inside 903 to 933 and stays where it is.
  EXPECT_DOUBLE_EQ(a.GetMarkerFreq(), 903.0);
  EXPECT_DOUBLE_EQ(a.delta_freq, 920.0);
  a.SetCenter(950.0);  // both fall outside: marker to StartFreq, delta to StopFreq
  EXPECT_DOUBLE_EQ(a.GetMarkerFreq(), a.StartFreq());
  // The new range is 935 to 965. The delta marker goes to the right edge although 920 lies off the
  // left one.
  EXPECT_DOUBLE_EQ(a.delta_freq, a.StopFreq());
}

TEST(SpectrumDisplay, ChannelBoundariesDependOnTheRbw) {
  spectrum::eAnalyzer a;
  a.resize(940, 548);
  a.SetRbw(12.5);
  a.render();
  // A label of 0 marks an entry without a label, so only the others are counted.
  int labelled = 0;
  for (const auto& m : a.last_channels) labelled += m.label != 0;
  EXPECT_EQ(labelled, 13);
  a.SetRbw(3.5);
  a.render();
  labelled = 0;
  // Counts the boundaries, not the channels: a frequency of 0 means that the boundary is absent,
  // and one channel can add up to two.
  int missing = 0;
  for (const auto& m : a.last_channels) {
    labelled += m.label != 0;
    missing += (m.lower_f == 0) + (m.upper_f == 0);
  }
  EXPECT_LT(labelled, 13);
  EXPECT_GT(missing, 0);
  a.SetShowChannels(false);
  a.render();
  for (const auto& m : a.last_channels) EXPECT_EQ(m.lower_f, 0);
}

TEST(SpectrumDisplay, HoverAndDrags) {
  spectrum::eAnalyzer a;
  a.resize(940, 548);
  a.SetDisplayLine(true);
  a.SetDisplayLineLevel(-50);  // y 274
  // The line lies at y 274, so this point is 7 pixels away and still takes hold of it; the next
  // one, 8 pixels away, does not.
  a.MouseMove({400, 281});
  EXPECT_TRUE(a.line_highlighted);
  a.MouseMove({400, 282});
  EXPECT_FALSE(a.line_highlighted);
  // Drag the line above the plot: pinned at the reference level.
  a.MouseMove({400, 274});
  a.LeftDown({400, 274});
  a.MouseMove({400, 276});
  // y 10 lies above the plot, which starts at y 45, and would mean a level above 0; the line stops
  // at the reference level instead.
  a.MouseMove({400, 10});
  EXPECT_DOUBLE_EQ(a.display_line_level, 0.0);
  a.LeftUp({400, 10});
  // Drag the marker past the right side: pinned at StopFreq.
  a.SetShowMarker(true);
  a.SetMarkerFreq(915.0);
  a.SetMarkerLevel(-80.0);
  // The point is computed from the marker's own frequency and level, so the press lands exactly on
  // it.
  const QPoint m(a.FreqToX(915.0), a.LevelToY(-80.0));
  a.LeftDown(m);
  a.MouseMove(m + QPoint(1, 0));
  // x 900 is beyond the right side at x 780, so the marker stops at the frequency of that edge.
  a.MouseMove({900, m.y()});
  EXPECT_DOUBLE_EQ(a.GetMarkerFreq(), a.StopFreq());
  a.LeftUp({900, m.y()});
  // A peak marker cannot be grabbed.
  a.SetPeakMarker(true);
  // The drag above left the marker at the right edge, so it is put back under the point where the
  // next press comes down.
  a.SetMarkerFreq(915.0);
  a.LeftDown(m);
  a.MouseMove(m + QPoint(1, 0));
  a.MouseMove(m + QPoint(100, 0));
  EXPECT_DOUBLE_EQ(a.GetMarkerFreq(), 915.0);
  EXPECT_NE(a.selection, a.id_marker);
  a.LeftUp(m);
}

TEST(SpectrumDisplay, PixelsOfTheTraceAndTheOffsetText) {
  spectrum::eAnalyzer a;
  a.resize(940, 548);
  // Without the channel lines, only the trace and the grid can colour the column that is examined.
  a.SetShowChannels(false);
  // A trace value of -1.0 is drawn on the bottom edge of the plot and 1.0 on the top edge, which
  // makes the expected rows exact.
  std::vector<double> low(730, -1.0), high(730, 1.0);
  a.SetTrace(low.data(), 730);
  QImage img = a.render();
  // The grid line lies over the trace there: green shows through it.
  auto trace_at = [](const QImage& i, int x, int y) {
    // Asks for clearly more green than red or blue, with enough tolerance for a line that is
    // blended with the grid.
    const QColor c = i.pixelColor(x, y);
    return c.green() > 150 && c.red() < 150 && c.blue() < 150;
  };
  EXPECT_TRUE(trace_at(img, 300, a.plot_bottom()));
  EXPECT_FALSE(trace_at(img, 300, a.plot_bottom() - 3));
  a.SetTrace(high.data(), 730);
  img = a.render();
  EXPECT_TRUE(trace_at(img, 300, a.plot_top()));
  EXPECT_FALSE(trace_at(img, 300, a.plot_bottom()));
  // -300 lies far below: nothing drawn.
  std::vector<double> gone(730, -300.0);
  a.SetTrace(gone.data(), 730);
  img = a.render();
  for (int y = a.plot_top(); y <= a.plot_bottom(); ++y) ASSERT_FALSE(trace_at(img, 300, y)) << y;
  // "OFFSET" only with an attenuator.
  auto offset_area = [&](spectrum::eAnalyzer& d) {
    // Only the strip below the left corner of the plot is cut out, so a change elsewhere in the
    // picture does not count.
    const QImage i = d.render();
    return i.copy(d.plot_left() - 50, d.plot_bottom() + 22, 140, 20);
  };
  const QImage none = offset_area(a);
  a.SetExtAtten(10);
  const QImage with = offset_area(a);
  EXPECT_NE(none, with);
  // Strongly red pixels would be the yellow text; without an attenuator the strip must not hold a
  // single one.
  int yellow = 0;
  for (int y = 0; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x) yellow += none.pixelColor(x, y).red() > 200;
  EXPECT_EQ(yellow, 0);
}

TEST(SpectrumWindow, VexaStartUp) {
  frm_main w;
  ASSERT_TRUE(w.start_up({"10.0.0.20", "vexa900"}));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvane Spectrum Analyzer : 10.0.0.20"));
  // The centre went through a float, so the comparison uses 914.9f widened to double; the double
  // 914.9 is a different number and would not be equal.
  EXPECT_EQ(w.analyzer->GetCenter(), static_cast<double>(914.9f));
  EXPECT_EQ(orvane::str_format("CENTER  %3.4f MHz", w.analyzer->GetCenter()), "CENTER  914.9000 MHz");
  EXPECT_DOUBLE_EQ(w.analyzer->GetSpan(), 30.0);
  EXPECT_TRUE(w.ref_list->isHidden());
  EXPECT_EQ(w.opt_channels->Get(), 1);
  EXPECT_EQ(w.analyzer->GetSweepBytes(), 1460);
  EXPECT_EQ(w.trace_avg, 2);
  EXPECT_EQ(w.btn_sweep->text(), QStringLiteral("Enable Sweep"));
  EXPECT_TRUE(w.status_text().startsWith(QStringLiteral("Version: ")));
}

TEST(SpectrumWindow, K41hStartUpAndFieldRanges) {
  frm_main w;
  ASSERT_TRUE(w.start_up({"10.0.0.21", "k41h"}));
  EXPECT_EQ(w.model_type, 4);
  EXPECT_DOUBLE_EQ(w.center_field->GetMin(), 217);
  EXPECT_DOUBLE_EQ(w.center_field->GetMax(), 220);
  EXPECT_DOUBLE_EQ(w.analyzer->GetCenter(), 218.0);
  // Also a float widened to double, compared in the same precision.
  EXPECT_DOUBLE_EQ(w.analyzer->GetSpan(), static_cast<double>(0.1f));
  EXPECT_EQ(w.trace_avg, 1);
  EXPECT_EQ(w.sample_offset, -18);
  EXPECT_FALSE(w.ref_list->isHidden());
  EXPECT_TRUE(w.center_list->isHidden());
  EXPECT_EQ(w.analyzer->GetSweepBytes(), 1400);
  w.resize(940, 757);
  modbus_test::screenshot(w, "/tmp/spectrum_k41h.png");
  w.ref_list->setCurrentIndex(0);
  w.ref_action();
  // The reference level and the sample offset change together: 0 goes with -18, and -40 goes with
  // -88. The conversion uses both, so one without the other would shift the trace.
  EXPECT_EQ(w.sample_offset, -88);
  EXPECT_DOUBLE_EQ(w.analyzer->GetRef(), -40.0);
}

TEST(SpectrumWindow, MarkerFieldsAndSnap) {
  frm_main w;
  w.SetModel("K41C");
  EXPECT_FALSE(w.marker_field->isEnabled());
  EXPECT_FALSE(w.delta_field->isEnabled());
  // Setting the option in code does not stand in for the click, so the action is called right
  // after it.
  w.opt_snap->Set(1);
  w.snap_action();
  EXPECT_TRUE(w.marker_field->isEnabled());
  const double before = w.analyzer->GetMarkerFreq();
  // 1000 MHz lies outside the displayed range; such an entry is refused and the marker keeps its
  // frequency.
  w.marker_field->SetData(1000.0);
  w.marker_field_action();
  EXPECT_DOUBLE_EQ(w.analyzer->GetMarkerFreq(), before);
  w.marker_field->SetData(450.0);
  w.marker_field_action();
  EXPECT_DOUBLE_EQ(w.analyzer->GetMarkerFreq(), 450.0);
  w.opt_snap->Set(0);
  w.snap_action();
  EXPECT_FALSE(w.marker_field->isEnabled());
}

TEST(SpectrumWindow, OnlyAnAddressShowsTheDialogAndExitEnds) {
  frm_main w;
  // start_up() blocks in the model dialog, so the click is queued beforehand and runs inside the
  // dialog's event loop.
  QTimer::singleShot(50, &w, [&w] { w.model_dialog.exit->click(); });
  EXPECT_FALSE(w.start_up({"10.0.0.20"}));
  EXPECT_FALSE(w.isVisible());
  frm_main w2;
  ASSERT_EQ(w2.model_dialog.list->count(), 4);
  QTimer::singleShot(50, &w2, [&w2] {
    // Entry 3 is the last of the four, and choosing it gives model type 4.
    emit w2.model_dialog.list->activated(3);
    w2.model_dialog.select->click();
  });
  EXPECT_TRUE(w2.start_up({}));
  EXPECT_EQ(w2.model_type, 4);
}

namespace {
// Answers file dialogs with `answer`, where an empty one means that the user cancelled. The text
// is read at each call, so a test can change it between two snapshots. The handler points at this
// object, which must stay in place until the destructor removes it.
struct file_answer {
  QString answer;
  std::vector<orvane::shell::file_request> seen;
  file_answer() {
    orvane::shell::set_file_handler([this](const orvane::shell::file_request& r) {
      seen.push_back(r);
      return answer;
    });
  }
  ~file_answer() { orvane::shell::set_file_handler({}); }
};
}  // namespace

TEST(SpectrumWindow, Snapshots) {
  auto w = window("vexa900", "10.0.0.20");
  w->show();
  std::vector<double> t(730);
  // A smooth bump on a flat floor: -0.6 at the sides, rising to -0.6 + 0.9 = 0.3 at point 365.
  for (int i = 0; i < 730; ++i) t[static_cast<std::size_t>(i)] = -0.6 + 0.9 * std::exp(-std::pow((i - 365) / 30.0, 2));
  w->analyzer->SetTrace(t.data(), 730);
  w->opt_marker->Set(1);
  w->analyzer->SetShowMarker(true);
  w->analyzer->SetMarkerFreq(912.0);
  w->analyzer->SetShowDelta(true);
  w->analyzer->SetDisplayLine(true);
  modbus_test::screenshot(*w, "/tmp/spectrum_window.png");
  file_answer files;
  w->snapshot_action();  // cancelled
  ASSERT_EQ(files.seen.size(), 1u);
  EXPECT_EQ(files.seen[0].title, QStringLiteral("Save Config for 10.0.0.20"));
  EXPECT_TRUE(files.seen[0].start.startsWith(QStringLiteral("10.0.0.20_")));
  EXPECT_TRUE(files.seen[0].start.endsWith(QStringLiteral(".png")));
  // The time in the name changes from run to run, so only its length and both ends can be
  // compared.
  EXPECT_EQ(files.seen[0].start.size(), QStringLiteral("10.0.0.20_2026-01-01_00-00-00.png").size());
  EXPECT_TRUE(w->snapshot_path.empty());
  // mkdtemp() writes the final name over the X's, so this has to be a writable array and not a
  // string literal.
  char dir[] = "/tmp/orvane-snap-XXXXXX";
  ASSERT_TRUE(::mkdtemp(dir));
  files.answer = QString::fromLatin1(dir) + "/snap.png";
  w->snapshot_action();
  EXPECT_EQ(w->snapshot_path, files.answer.toStdString());
  QProcess py;
  // The file is read without Qt: Python checks the PNG signature and prints the header. The
  // expected "8 6" means 8 bits per channel and colour with alpha.
  py.start(QStringLiteral("python3"),
           {"-c", "import struct,sys,zlib; d=open(sys.argv[1],'rb').read(); assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'; "
                  "w,h,bits,ct=struct.unpack('>IIBB',d[16:26]); print(w,h,bits,ct)",
            files.answer});
  ASSERT_TRUE(py.waitForFinished(10000));
  EXPECT_EQ(py.readAllStandardOutput().toStdString(),
            orvane::str_format("%d %d 8 6\n", w->analyzer->width(), w->analyzer->height()));
  files.answer.clear();
  w->snapshot_action();
  // Cancelling leaves the path of the last snapshot that was saved.
  EXPECT_EQ(w->snapshot_path, std::string(dir) + "/snap.png");

  // Only the full-disk case needs the mount namespace, so the skip comes here, after the other
  // checks have run.
  if (!modbus_test::g_isolation_error.empty()) GTEST_SKIP() << "no mount namespace for the full-disk case";
  const std::string full = modbus_test::full_tmpfs("old.png", "old");
  ASSERT_FALSE(full.empty());
  files.answer = QString::fromStdString(full + "/old.png");
  w->snapshot_action();
  EXPECT_EQ(status(*w), "Status: ERROR: Snapshot not saved");
  EXPECT_EQ(w->snapshot_path, std::string(dir) + "/snap.png");
  std::ifstream old(full + "/old.png");
  std::string content((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  // A save that fails must leave the older file of the same name whole, not cut short or emptied.
  EXPECT_EQ(content, "old");
}

TEST(SpectrumWindow, RefusesABadAddress) {
  auto w = window("vexa900", "10.0.0.255");
  w->sweep_action();
  EXPECT_EQ(status(*w), "Status: ERROR: Invalid IP");
  EXPECT_EQ(w->btn_sweep->text(), QStringLiteral("Enable Sweep"));
  // Checked without waiting: the address is refused before a sweep gets under way, so there is
  // nothing to wind down.
  EXPECT_TRUE(sweep_idle());
}

// ---- against the sweep simulator

TEST(SpectrumSweep, VexaAndK41SweepsWithSplitAnswers) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  struct row {
    const char* model;
    const char* config;
    double value;
    const char* request;
  };
  const row rows[] = {
      {"vexa900", R"({"mode": "normal", "sample": 10000})", 0.62,
       "REQ vexa det=0 center=914.9000 span=30.0000 rbw=20.8333 avg=2 ok=1"},
      {"vexa900", R"({"mode": "split", "segments": [100, 600], "pause_ms": 80, "sample": 10000})", 0.62, "REQ vexa"},
      {"k41h", R"({"mode": "split", "segments": [1, 3], "pause_ms": 50, "sample": 10000})", 0.92,
       "REQ k41 ref=2 det=0 center=218.0000 span=0.1000 rbw=3.5000 avg=1 ok=1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.config);
    // The gap of 5 s is far longer than the pauses of 80 and 50 ms, so the pieces of a split
    // answer have to be joined into one block.
    set_timing(2000, 5000);
    // This count is also the index of the first request that belongs to this row.
    const std::size_t before = lab.lines("REQ").size();  // the log goes on across starts
    ASSERT_TRUE(lab.start(r.config, &err)) << err;
    auto w = window(r.model);
    int stored = 0;
    bool all_right = true;
    w->sweep_action();
    EXPECT_EQ(w->btn_sweep->text(), QStringLiteral("Disable Sweep"));
    ASSERT_TRUE(wait_for([&] {
      const auto& t = w->analyzer->trace;
      // A trace starts out at -1.0, so any other value in point 0 shows that a sweep has been
      // stored.
      if (!t.empty() && t[0] != -1.0) {
        ++stored;
        for (double v : t) all_right = all_right && std::fabs(v - r.value) < 1e-9;
        return stored > 0;
      }
      return false;
    })) << status(*w);
    EXPECT_TRUE(all_right);
    EXPECT_EQ(status(*w), "Status: Connected");
    const auto req = lab.lines("REQ");
    ASSERT_GT(req.size(), before);
    // Only as much of the line is compared as the row gives, which is why the second row can stop
    // at the model group.
    EXPECT_EQ(req[before].substr(0, std::strlen(r.request)), r.request);
    for (std::size_t i = before; i < req.size(); ++i) EXPECT_NE(req[i].find(" ok=1 "), std::string::npos) << req[i];
    w->sweep_action();
    // Stopping goes on in the background, so both the button and the sweep state are waited for
    // before the next row restarts the simulator.
    ASSERT_TRUE(wait_for([&] { return w->btn_sweep->text() == QStringLiteral("Enable Sweep") && sweep_idle(); }));
  }
}

TEST(SpectrumSweep, ShortAnswerConvertedAfterTheGap) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  set_timing(2000, 300);
  ASSERT_TRUE(lab.start(R"({"mode": "short100", "sample": 10000})", &err)) << err;
  auto w = window("vexa900");
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return w->analyzer->trace[0] != -1.0; })) << status(*w);
  // The 100 bytes that came are 50 samples, so point 49 is the last real one and point 50 already
  // shows the level of zero bytes.
  EXPECT_NEAR(w->analyzer->trace[49], 0.62, 1e-9);
  EXPECT_NEAR(w->analyzer->trace[50], (-126.0 - 33) * 0.02 + 1.8, 1e-9);
  EXPECT_GE(lab.lines("REQ").size(), 1u);
  w->close();
  // There is no wait here: close() must not return before the sweep has ended.
  EXPECT_TRUE(sweep_idle());
}

// One bad answer among good ones costs at most its own sweep: the sweeps before and after it are
// the device's trace, point for point. A short or split block is shown with zeros for the rest
// once the device is silent for the gap, long before the rest of a split block comes.
TEST(SpectrumSweep, OneBadBlockCostsAtMostItsOwnSweep) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  struct row {
    const char* name;
    const char* fault;
    int shown_bytes;  // of the bad answer's own bytes in its sweep (1460: all)
  };
  const row rows[] = {
      {"100 bytes too long", R"({"at": 3, "kind": "extra", "bytes": 100})", 1460},
      {"101 bytes too long", R"({"at": 3, "kind": "extra", "bytes": 101})", 1460},
      {"split by a pause of 1.5 s", R"({"at": 3, "kind": "split", "bytes": 600, "pause_ms": 1500})", 600},
      {"short", R"({"at": 3, "kind": "short", "bytes": 600})", 600},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_timing(2000, 300);
    ASSERT_TRUE(lab.start(std::string(R"({"mode": "normal", "shape": "peak", "fault": )") + r.fault + "}", &err)) << err;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<double>> sweeps;
    // No window takes part; the hooks receive the sweeps directly. They refer to this pass's
    // locals, and sweeps arrive while the test thread waits, so the list is guarded by the mutex.
    sweep_set_hooks({[](const std::string&) {}, [] {},
                     [&](std::vector<double> v) {
                       {
                         std::lock_guard<std::mutex> g(m);
                         // Nothing is added after the sixth sweep, so the list stays as it is
                         // while the rest of the run winds down.
                         if (sweeps.size() < 6) sweeps.push_back(std::move(v));
                       }
                       cv.notify_all();
                     }});
    sweep_request_update({.model_type = 1, .center = 914.9, .span = 30, .rbw = 20.833334});
    tcp_connect_start(kRadio, 12000);
    {
      std::unique_lock<std::mutex> g(m);
      // An EXPECT on purpose: an ASSERT would leave the test here, with the sweep still running
      // and its hooks using locals that are gone. The shutdown below has to be reached first.
      EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return sweeps.size() == 6; })) << sweeps.size();
    }
    sweep_shutdown();
    ASSERT_EQ(sweeps.size(), 6u);
    // The device's trace: its peak in the middle, at point 365.
    const std::vector<double>& trace = sweeps[0];
    ASSERT_EQ(trace.size(), 730u);
    EXPECT_EQ(std::max_element(trace.begin(), trace.end()) - trace.begin(), 365);
    // The fault is in the third answer, index 2. All the others must equal the first sweep
    // exactly, which shows that no bytes were carried over and shifted them.
    for (std::size_t k : {1u, 3u, 4u, 5u}) EXPECT_EQ(sweeps[k], trace) << "sweep " << k + 1;
    const double zero = (-126.0 - 33) * 0.02 + 1.8;
    for (std::size_t i = 0; i < 730; ++i) {
      // With 600 bytes shown, points 0 to 299 are the device's own and the rest have the level of
      // a zero sample, -159 * 0.02 + 1.8 = -1.38.
      const double want = int(i) < r.shown_bytes / 2 ? trace[i] : zero;
      EXPECT_EQ(sweeps[2][i], want) << "point " << i;
      // One wrong point is enough to see the failure; without the break up to 730 messages would
      // follow.
      if (sweeps[2][i] != want) break;
    }
  }
}

TEST(SpectrumSweep, RadioClosesAfterTheFirstRequest) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  set_timing(2000, 1000);
  ASSERT_TRUE(lab.start(R"({"mode": "close_after_first"})", &err)) << err;
  auto w = window("vexa900");
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return status(*w) == "Status: ERROR: Remote sent that it is disconnected (1)"; }))
      << status(*w);
  ASSERT_TRUE(wait_for([&] { return w->btn_sweep->text() == QStringLiteral("Enable Sweep") && sweep_idle(); }));
  // -1 means that there is no open socket, so the end of the connection was followed by a close on
  // this side too.
  EXPECT_EQ(sweep_sock, -1);
}

TEST(SpectrumSweep, UnreachableThenAFreshAttempt) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  set_timing(300, 1000);
  ASSERT_TRUE(lab.start(R"({"mode": "normal"})", &err)) << err;
  // The address is inside the lab's subnet, but the radio does not have it, so the connect gets no
  // answer and runs into the 300 ms limit.
  auto w = window("vexa900", "10.80.0.9");
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return status(*w) == "Status: ERROR: Connect (3)"; })) << status(*w);
  ASSERT_TRUE(wait_for([&] { return w->btn_sweep->text() == QStringLiteral("Enable Sweep") && sweep_idle(); }));
  w->title_set(kRadio);
  // The same window is used again, to show that a failed connect leaves nothing behind that blocks
  // the next one.
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return w->analyzer->trace[0] != -1.0; })) << status(*w);
  w->close();
  EXPECT_TRUE(sweep_idle());
}

TEST(SpectrumSweep, DisableDuringTheConnectAndSilence) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  set_timing(-1, 1000);  // the connect has no bound of its own
  ASSERT_TRUE(lab.start(R"({"mode": "silence"})", &err)) << err;
  auto w = window("vexa900", "10.80.0.9");
  w->sweep_action();
  // Gives the connect time to get under way, so that the second click falls in the middle of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto t0 = std::chrono::steady_clock::now();
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return w->btn_sweep->text() == QStringLiteral("Enable Sweep") && sweep_idle(); }));
  // With no limit on the connect, this can be met only if the stop cuts it off.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  // A silent radio: connected, nothing comes; Disable ends it.
  w->title_set(kRadio);
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return status(*w) == "Status: Connected"; })) << status(*w);
  ASSERT_TRUE(wait_for([&] { return lab.lines("REQ").size() == 1; }));
  w->sweep_action();
  ASSERT_TRUE(wait_for([&] { return w->btn_sweep->text() == QStringLiteral("Enable Sweep") && sweep_idle(); }));
  // Still the start value, so the silent radio did not lead to an empty or zero-filled sweep being
  // stored.
  EXPECT_EQ(w->analyzer->trace[0], -1.0);
}

// The connect completes and is held there while the stop arrives (or right after it is let go):
// either way the stop ends every thread, the socket is closed and the button is back.
TEST(SpectrumSweep, StopAtTheMomentTheConnectCompletes) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  ASSERT_TRUE(lab.start(R"({"mode": "normal"})", &err)) << err;
  // Replaces the hook below on every way out of the test, a failed ASSERT included, because it
  // refers to locals of the loop.
  struct timing_back {
    ~timing_back() { set_timing(2000, 1000); }
  } back;
  for (const bool stop_while_held : {true, false}) {
    SCOPED_TRACE(stop_while_held ? "stop while held" : "stop once let go");
    std::mutex m;
    std::condition_variable cv;
    bool held = false, go = false;
    sweep_timing_t t;
    t.connect_timeout = std::chrono::milliseconds(2000);
    t.start_limit = std::chrono::milliseconds(10000);
    t.on_connected = [&] {
      std::unique_lock<std::mutex> g(m);
      held = true;
      cv.notify_all();
      // The limit of 60 s lets the held thread go even when the test gives up before releasing it.
      cv.wait_for(g, std::chrono::seconds(60), [&] { return go; });
    };
    sweep_set_timing(t);
    auto w = window("vexa900");
    w->sweep_action();
    {
      std::unique_lock<std::mutex> g(m);
      ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return held; }));
    }
    auto release = [&] {
      std::lock_guard<std::mutex> g(m);
      go = true;
      cv.notify_all();
    };
    if (stop_while_held) {
      // The stop is requested while the connect is still held, so it is certain to be in place
      // when the thread goes on.
      sweep_stop_request();
      w->sweep_action();  // Disable Sweep: the stopper waits for the held connect
      release();
    } else {
      // In this order the connect may already be moving on when the click arrives, which is the
      // other side of the race.
      release();
      w->sweep_action();
    }
    EXPECT_TRUE(wait_for([&] { return w->btn_sweep->text() == QStringLiteral("Enable Sweep") && sweep_idle(); }, 30000))
        << status(*w);
    EXPECT_EQ(sweep_sock, -1);
    w->close();
    EXPECT_TRUE(sweep_idle());
  }
  // One connection for each pass: the radio must have seen both of them end.
  ASSERT_TRUE(wait_for([&] { return lab.lines("CLOSED").size() >= 2; }, 30000));
}

TEST(SpectrumSweep, ClosingMidSweepAndUnknownModel) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  set_timing(2000, 1000);
  ASSERT_TRUE(lab.start(R"({"mode": "normal"})", &err)) << err;
  {
    auto w = window("vexa900");
    w->sweep_action();
    // Three requests show that sweeps are following one another, so the close falls into a running
    // sequence.
    ASSERT_TRUE(wait_for([&] { return lab.lines("REQ").size() >= 3; }));
    w->close();
    EXPECT_TRUE(sweep_idle());
  }
  // The radio logs a request a moment after it arrives; all of the first connection's are logged
  // once it logged that connection's end.
  ASSERT_TRUE(wait_for([&] { return lab.lines("CLOSED").size() >= 1; }));
  const std::size_t before = lab.lines("REQ").size();
  auto u = window("unknown");
  u->sweep_action();
  ASSERT_TRUE(wait_for([&] { return status(*u) == "Status: Connected"; })) << status(*u);
  ASSERT_TRUE(wait_for([&] { return lab.lines("CONNECT").size() == 2; }));
  // A request sent by mistake would need a moment to reach the log, so the count is not compared
  // at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(lab.lines("REQ").size(), before);  // no request for an unknown model
  u->close();
  EXPECT_TRUE(sweep_idle());
}

TEST(SpectrumProgram, EndsWhenItsWindowClosesDuringASweep) {
  MODBUS_REQUIRE_ISOLATION();
  sweep_lab lab;
  std::string err;
  ASSERT_TRUE(lab.start(R"({"mode": "normal"})", &err)) << err;
  // This needs a process of its own, since it is the end of the program's main body that is
  // tested. The driver starts a sweep and closes the window once a trace has come in.
  EXPECT_TRUE(orvane::test::ends_when_its_window_closes(QStringLiteral(ORVANE_BINARY_DIR "/bin/spectrum_close_driver"),
                                                        {kRadio, "vexa900"}));
}

TEST(SpectrumProgram, PrintsItsVersionLines) {
  QByteArray out;
  EXPECT_TRUE(modbus_test::program_prints_version(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoSpectrumAnalyzer"),
                                                  {"10.0.0.20", "vexa900"}, &out))
      << out.toStdString();
  EXPECT_TRUE(out.contains("model = vexa900\n"));
}

// The channel plan at the default 30 MHz span: every label sits between its channel's lines,
// clear of them, whatever the width of the face the system gives the small font.
TEST(SpectrumDisplay, ChannelLabelsClearOfTheChannelLines) {
  // Three pixel sizes stand in for the different widths that a system's small font can have.
  for (const int pixels : {11, 13, 16}) {
    SCOPED_TRACE(pixels);
    spectrum::eAnalyzer a;
    a.resize(940, 548);
    a.SetShowChannels(true);
    a.SetShowFreqs(true);
    a.small_font.setPixelSize(pixels);
    const QImage img = a.render();
    if (pixels == 11)
      img.copy(a.plot_left() + 100, 20, 300, 80).scaled(1200, 320).save("/tmp/spectrum_channel_labels_top.png");
    // The eleven vertical grid lines, 620 / 10 = 62 pixels apart, may cross a label, so their
    // columns are left out of the search.
    std::vector<int> grid;
    for (int k = 0; k <= 10; ++k) grid.push_back(a.plot_left() + k * (a.plot_right() - a.plot_left()) / 10);
    // The lines are yellow (2 pixels, at x - 1 and x) and the labels white: no white-ish pixel on a
    // line or on the pixel beside it, in the rows of the three labels.
    int labelled = 0, inked = 0;
    for (const auto& m : a.last_channels) {
      if (m.label == 0) continue;
      ++labelled;
      for (int x = m.lower_x - 2; x <= m.upper_x + 1; ++x) {
        if (std::find(grid.begin(), grid.end(), x) != grid.end()) continue;
        // Covers the line's two pixels and the one beside them, at both ends of the channel.
        const bool near_line = x <= m.lower_x + 1 || x >= m.upper_x - 2;
        for (int y = a.plot_top() + 8; y < a.plot_top() + 2 + 10 + 3 * 14; ++y) {
          // Blue tells the two apart: white text has it and the yellow lines do not. The limit is
          // low, so the faint edges of smoothed letters count as well.
          const bool ink = img.pixelColor(x, y).blue() >= 40;
          inked += ink;
          if (near_line) {
            EXPECT_FALSE(ink) << "label ink at " << x << "," << y;
          }
        }
      }
    }
    EXPECT_EQ(labelled, 13);
    // Without this the test would also pass if no label had been drawn at all.
    EXPECT_GT(inked, 0);
  }
}
