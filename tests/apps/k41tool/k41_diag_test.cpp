// Link diagnostics without a window: RF timing, link-state answers, counting and row texts.
#include "link/k41_diag.h"
#include "link/k41_packet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(K41Diag, BlockCountAndTimeout) {
  int r = -1;
  EXPECT_EQ(k41_rf_blocks(128, &r), 13);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(33 * k41_rf_blocks(128), 429);
  (void)k41_rf_blocks(2147483647);  // 64-bit arithmetic: no overflow
  k41_rf_inputs in;
  in.long_delay = 2, in.short_delay = 10, in.tx_delay = 20, in.chspace = 2, in.model_id = 1;
  EXPECT_EQ(*k41_rf_byterate(in), 1562u);
  std::string line;
  EXPECT_EQ(*k41_rf_timeout(3, 429, true, true, in, &line), 1416u);
  EXPECT_EQ(line, "rf_byterate = 1562 : len = 429 : _timeout 1416 : _ttimeout 275 : reps 4 : ldly 2 : sdly 10 : "
                  "tdly 20 : ack 1\n");
  in.k37 = true;
  EXPECT_EQ(*k41_rf_byterate(in), 1200u);
  in.model_id = 3;
  EXPECT_EQ(*k41_rf_byterate(in), 1562u);
  const uint32_t want[5] = {0, 600, 1562, 3125, 6250};
  in.k37 = false;
  for (int c = 1; c <= 4; ++c) {
    in.chspace = c;
    EXPECT_EQ(*k41_rf_byterate(in), want[c]);
  }
  in.chspace = 5;
  EXPECT_FALSE(k41_rf_timeout(3, 429, true, true, in));
}

TEST(K41Diag, LinkStateAnswers) {
  struct row {
    const char* answer;
    k41_getstate_kind kind;
    int counter, link;
    double local, remote;
  };
  const row rows[] = {
      {"\r\nacked,12,1,0,-61.4,-70", GETSTATE_ACKED, 12, 1, static_cast<double>(-61.4f), -70},
      {"\r\nacked,12,1", GETSTATE_NONE, 0, 0, -999, -999},
      {"\r\nacked,12,1,0,x,-70", GETSTATE_ACKED, 12, 1, -999, -70},
      {"\r\nidle,3,1,-50", GETSTATE_IDLE, 3, 1, -50, -999},
      {"\r\nidle,3,0,-50", GETSTATE_IDLE, 3, 0, -50, -999},
      {"\r\nrxerr,7", GETSTATE_RX_ERROR, 7, 0, -999, -999},
      {"\r\nrxerr,7,8", GETSTATE_RX_ERROR, 0, 0, -999, -999},
      {"\r\nrx", GETSTATE_RX, 0, 0, -999, -999},
      {"\r\ntx", GETSTATE_TX, 0, 0, -999, -999},
      {"\r\nprocessed 1 commands.", GETSTATE_NONE, 0, 0, -999, -999},
  };
  for (const row& r : rows) {
    const k41_getstate s = k41_parse_getstate(r.answer);
    EXPECT_EQ(s.kind, r.kind) << r.answer;
    EXPECT_EQ(s.counter, r.counter) << r.answer;
    EXPECT_EQ(s.link, r.link) << r.answer;
    EXPECT_DOUBLE_EQ(s.rssi_local, r.local) << r.answer;
    EXPECT_DOUBLE_EQ(s.rssi_remote, r.remote) << r.answer;
  }
  EXPECT_EQ(k41_retry_step(10, 12), 2);
  EXPECT_EQ(k41_retry_step(250, 3), 9);
}

TEST(K41Diag, ConnectionAnswersIgnoreOtherForms) {
  auto text = [](const std::string& s) {
    return k41_isconn_text(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(*text("\r\n1"), "\r\n1");
  EXPECT_FALSE(text("\r\nprocessed 10 commands."));
  EXPECT_FALSE(text("\r\nacked,1,1,0,1,1"));
  EXPECT_FALSE(text("ext_rt_app_w64_ok"));
}

TEST(K41Diag, RowTextsAndCsv) {
  k41_diag_counts c;
  c.connect_path = "12,5";
  c.rssi_local = -999.0;
  c.rssi_remote = -998.0;
  c.retries = 3;
  c.iterations = 24;
  const auto t = k41_diag_row_texts(c);
  EXPECT_EQ(t[0], "Not Connected");
  EXPECT_EQ(t[5], "% 12.50");
  EXPECT_EQ(t[7], "NA");
  EXPECT_EQ(t[8], "-998");
  EXPECT_EQ(k41_diag_csv_line(c), "\"12,5\",0,24,0,3,12.50,0,-999,-998\n");
  c.clear_results();
  EXPECT_EQ(c.connect_path, "12,5");
  const auto z = k41_diag_row_texts(c);
  EXPECT_EQ(z[5], "% 0.00");
  EXPECT_EQ(z[7], "0");
  EXPECT_EQ(k41_diag_csv_line(c), "\"12,5\",0,0,0,0,0.00,0,0,0\n");
}

// The largest packet whose block count the radio's 8-bit counter holds; one byte more wraps it,
// which would shrink the RF time-out.
TEST(K41Diag, BytesPerPacketLimitIsTheLastSizeTheBlockCountHolds) {
  EXPECT_EQ(k41_rf_blocks_wide(k41_diag_bytes_max), 255);
  EXPECT_EQ(k41_rf_blocks_wide(k41_diag_bytes_max + 1), 256);
  EXPECT_EQ(k41_rf_blocks(k41_diag_bytes_max + 1), 0);
  EXPECT_EQ(k41_rf_blocks_wide(0), 2);
}

TEST(K41Diag, TxBytesCountPastTwoGigabytes) {
  k41_diag_counts c;
  c.tx_bytes = 2ull * 2147483647ull;
  c.acks = c.iterations = 2;
  EXPECT_EQ(k41_diag_row_texts(c)[6], "4294967294");
  EXPECT_NE(k41_diag_csv_line(c).find(",4294967294,"), std::string::npos) << k41_diag_csv_line(c);
}


TEST(K41Diag, AnswerKinds) {
  struct row {
    std::string answer;
    k41_answer_kind kind;
  };
  const row rows[] = {
      {"\r\nprocessed 1 commands.", k41_answer_kind::script_done},
      {"\r\n1", k41_answer_kind::isconn},
      {"\r\n2", k41_answer_kind::isconn},
      {"\r\nacked,12,1,0,-61.4,-70", k41_answer_kind::getstate},
      {"\r\ntx", k41_answer_kind::getstate},
      {"\r\nidle,3,1,-60", k41_answer_kind::getstate},
      {"ext_rt_app_w64_ok", k41_answer_kind::none},
      {"\r\nhello", k41_answer_kind::none},
  };
  for (const row& r : rows)
    EXPECT_EQ(k41_classify_answer(reinterpret_cast<const uint8_t*>(r.answer.data()), r.answer.size()), r.kind)
        << r.answer;
  EXPECT_EQ(k41_step_answer_kind(UDP_JOB_DIAGNOSTIC_CONNECT), k41_answer_kind::script_done);
  EXPECT_EQ(k41_step_answer_kind(UDP_JOB_DIAGNOSTIC_ISCONN), k41_answer_kind::isconn);
  EXPECT_EQ(k41_step_answer_kind(UDP_JOB_DIAGNOSTIC_GETSTATE), k41_answer_kind::getstate);
}

// An answer acts once, in the step that asked; answers owed to resent copies are counted off, and
// forgotten after their time.
TEST(K41Diag, LedgerActsOnceInTheAskingStep) {
  using L = k41_diag_ledger;
  const auto S = k41_answer_kind::script_done, G = k41_answer_kind::getstate, I = k41_answer_kind::isconn;
  const int64_t T = 1'000'000;
  L l;
  EXPECT_EQ(l.check(S, 0), L::late);  // nothing asked yet
  l.sent(UDP_JOB_DIAGNOSTIC_CONNECT, 0, false, 0, T);
  EXPECT_EQ(l.check(G, 1), L::other_kind);
  EXPECT_EQ(l.check(S, 1), L::acts);
  l.answered(1);
  EXPECT_EQ(l.check(S, 2), L::late);  // a repeated "connect" answer during the pause
  EXPECT_EQ(l.row(), 0);

  // A poll resent after its time-out: the first answer acts, the other copy's is owed and is
  // counted off even while another step of another kind waits.
  l.sent(UDP_JOB_DIAGNOSTIC_GETSTATE, 0, false, 10, T);
  l.sent(UDP_JOB_DIAGNOSTIC_GETSTATE, 0, true, 10 + T, T);
  EXPECT_EQ(l.check(G, 20 + T), L::acts);
  l.answered(20 + T);
  EXPECT_EQ(l.owed_of(G), 1);
  l.sent(UDP_JOB_DIAGNOSTIC_SETCON, 1, false, 30 + T, T);
  EXPECT_EQ(l.check(G, 40 + T), L::owed);
  EXPECT_EQ(l.owed_of(G), 0);
  EXPECT_EQ(l.check(S, 50 + T), L::acts);
  EXPECT_EQ(l.row(), 1);
  l.answered(50 + T);

  // A debt that never comes expires one time-out after the answer.
  l.sent(UDP_JOB_DIAGNOSTIC_ISCONN, 1, false, 0, T);
  l.sent(UDP_JOB_DIAGNOSTIC_ISCONN, 1, true, T, T);
  EXPECT_EQ(l.check(I, T + 5), L::acts);
  l.answered(T + 5);
  l.sent(UDP_JOB_DIAGNOSTIC_ISCONN, 1, false, T + 10, T);
  EXPECT_EQ(l.check(I, 2 * T + 5), L::acts);

  // A resend for another row is a new request.
  l.clear();
  l.sent(UDP_JOB_DIAGNOSTIC_GETSTATE, 0, false, 0, T);
  l.sent(UDP_JOB_DIAGNOSTIC_GETSTATE, 1, true, 1, T);
  EXPECT_EQ(l.row(), 1);
  EXPECT_EQ(l.check(G, 2), L::owed);  // the first row's answer, still on its way
  EXPECT_EQ(l.check(G, 3), L::acts);
}

}  // namespace
