// The discovery program ends when its window closes while a transfer runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "discovery_netns.h"
#include "support/close_support.h"

using namespace disc_test;

TEST(DiscoveryProgram, EndsWhenItsWindowClosesDuringATransfer) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    lab.sim.transfers = true;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A slow get: small blocks with a pause between them.
    const std::string text = (dir.path() + "/big.txt").toStdString();
    {
      // The inner scope closes the stream, so all 40000 bytes are on disk before the configuration
      // names the file.
      std::ofstream out(text, std::ios::binary);
      for (int i = 0; i < 40000; ++i) out.put(static_cast<char>('a' + i % 26));
    }
    std::ostringstream cfg;
    // 40000 bytes in blocks of 256 make 157 blocks; with 3000 us between them the get lasts about
    // 0.47 s, leaving time to close the window midway.
    cfg << R"({"interfaces": ["vb0"], "radios": [{"serial": 14000, "interface": "vb0", "model": "K52C", )"
        << R"("transfer": {"config_file": ")" << text << R"(", "get_block_size": 256, "block_gap_us": 3000}}]})";
    ASSERT_TRUE(lab.network_up(cfg.str())) << lab.error;
    // Set before the driver starts, which reads it to place got.cfg; unset, its path would fall
    // under /nonexistent.
    qputenv("ORVANE_TEST_OUT", dir.path().toUtf8());
    EXPECT_TRUE(orvane::test::ends_when_its_window_closes(QStringLiteral(ORVANE_BINARY_DIR "/bin/discovery_close_driver"),
                                                          {}));
  });
}
