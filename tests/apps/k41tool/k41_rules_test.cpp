// The General panel's rules without a window: interface numbers, the view rule, choice lists,
// the Square-D ranges, the DF1 retries and the wizard check over plain inputs.
#include "config/k41_config.h"
#include "config/k41_rules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The two conversions must undo each other for the six list entries. The orders differ: index 1 is
// sdi 3, and sdi 1 is index 4.
TEST(K41Rules, InterfaceNumbersBothWays) {
  const int sdi_of[6] = {0, 3, 4, 2, 1, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sdi_from_index(i), sdi_of[i]);
    EXPECT_EQ(index_from_sdi(std::to_string(sdi_of[i])), i);
  }
  // Unknown numbers and text fall back to index 0, which is also the right answer for "0", so a
  // caller can't detect a bad value from the result.
  EXPECT_EQ(index_from_sdi("7"), 0);
  EXPECT_EQ(index_from_sdi("-1"), 0);
  EXPECT_EQ(index_from_sdi("x"), 0);
  EXPECT_EQ(index_from_sdi("1"), 4);  // "RS-232 3-Wire (Port 4)"
}

TEST(K41Rules, ViewRule) {
  k41_config_model m;
  m.console_line = [](const std::string&) {};
  m.config_parse(
      "baud = 19200\r\nparity = 1\r\nmodel = 1\r\ns/n = 5\r\nodd_key = 1\r\ndeviation = 5\r\npacklength = 1500\r\n"
      "version = 202203171222\r\ncrash_mode = 2\r\nbaud2 = 1\r\n");
  // Joins the shown keys in table order, so each comparison covers the order as well as the
  // selection.
  auto shown = [&m](uint32_t view) {
    std::string out;
    for (const config_entry_t& e : m.keys)
      if (view_shows(e, view)) out += e.key + " ";
    return out;
  };
  EXPECT_EQ(shown(VIEW_ALL), "baud parity model s/n odd_key deviation packlength version crash_mode baud2 ");
  // Changed: bytes differ from a real default; no identity keys, no unknown keys, no "_NO_DEFAULT_".
  EXPECT_EQ(shown(VIEW_CHANGED), "parity crash_mode ");
  // packlength is listed here and under radio: a key may belong to more than one view.
  EXPECT_EQ(shown(VIEW_SERIAL), "baud parity packlength ");
  EXPECT_EQ(shown(VIEW_RADIO), "deviation packlength ");
  EXPECT_EQ(shown(VIEW_SYSTEM), "model s/n version ");
  // baud2 lands here because names must match in full; sharing a beginning with baud is not
  // enough. crash_mode is a known key, so it is not listed.
  EXPECT_EQ(shown(VIEW_OTHER), "odd_key baud2 ");
  EXPECT_EQ(shown(VIEW_SENSOR), "");
  // A value equal in number but not in bytes counts as changed.
  m.config_parse("baud = 019200\r\n");
  EXPECT_EQ(shown(VIEW_CHANGED), "baud ");
}

TEST(K41Rules, ChoiceEntries) {
  // The same stored value 2 means 1.0 Watts in one list and 2.0 Watts in the other, so the labels
  // must be fetched for the right model before the index is used.
  EXPECT_EQ(choice_labels("rfpower", 1)[choice_index("2", 1, choice_labels("rfpower", 1).size())], "1.0 Watts");
  EXPECT_EQ(choice_labels("rfpower", 3)[choice_index("2", 1, choice_labels("rfpower", 3).size())], "2.0 Watts");
  // A number past the end of the list gives -1, which must be checked before indexing, while text
  // that is no number selects entry 0.
  EXPECT_EQ(choice_index("4", 1, choice_labels("chspace", 1).size()), -1);
  EXPECT_EQ(choice_index("abc", 1, 4), 0);
  EXPECT_EQ(choice_labels("chspace", 4).size(), 3u);
  EXPECT_EQ(choice_labels("chspace", 0).size(), 4u);
  // A key without a choice list gives an empty vector, not an error.
  EXPECT_TRUE(choice_labels("baud", 1).empty());
  EXPECT_EQ(choice_labels("xhflow", 1)[1], "RTS/CTS Handshake");
}

TEST(K41Rules, SquareDRanges) {
  using r5 = std::array<std::pair<std::string, std::string>, 5>;
  const std::pair<std::string, std::string> na{"N/A", "N/A"};
  // For an address n from 1 to 98 the five ranges are 0 to n-1, 100 to 100+n-1, 200 to 255, n to
  // 99 and 100+n to 199. With n = 98 that is 0-97, 100-197, 200-255, 98-99 and 198-199, together
  // covering 0 to 255 without overlap.
  EXPECT_EQ(square_d_ranges(1), (r5{{{"0", "0"}, {"100", "100"}, {"200", "255"}, {"1", "99"}, {"101", "199"}}}));
  EXPECT_EQ(square_d_ranges(98), (r5{{{"0", "97"}, {"100", "197"}, {"200", "255"}, {"98", "99"}, {"198", "199"}}}));
  // Address 0 would leave the first two ranges empty, so the fourth one takes everything from 0 to
  // 255.
  EXPECT_EQ(square_d_ranges(0), (r5{{na, na, na, {"0", "255"}, na}}));
  EXPECT_EQ(square_d_ranges(-1), (r5{{na, na, na, na, na}}));
  EXPECT_EQ(square_d_ranges(std::nullopt), (r5{{na, na, na, na, na}}));
  // 99 is the first address too high; like -1 and a missing value it gives no ranges at all.
  EXPECT_EQ(square_d_ranges(99), (r5{{na, na, na, na, na}}));
}

TEST(K41Rules, Df1Retries) {
  const int want[6] = {0, 0, 0, 0, 6, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(df1_retries(i), want[i]) << i;
}

// ---- the wizard check ----

struct check_row {
  const char* name;
  // Changes the input or the stored configuration just before the check, so a row states only how
  // it differs from the valid serial case.
  std::function<void(wizard_input&, k41_config_model&)> setup;
  int code;
  const char* status;
};

// The keys a check may write start with marker values, 1 or 9, so a key that was left alone can be
// recognised afterwards; ident must survive every path.
k41_config_model radio(const char* ip = "10.1.1.5", int model = 2) {
  k41_config_model m;
  m.console_line = [](const std::string&) {};
  m.config_parse(std::string("sdi = 3\r\nip_addr = ") + ip +
                 "\r\nfrequency = 1\r\nsetcon = 1\r\nbaud = 1\r\ndatabits = 1\r\nstopbits = 1\r\nparity = 1\r\n"
                 "retry = 1\r\nplcproto = 1\r\nmodbus_mode = 1\r\na_bctrl = 1\r\nrf_encrypt = 1\r\npassp = 1\r\n"
                 "sqdaddr = 1\r\nkeepalive_proxy = 9\r\narp_proxy = 9\r\nident = kept\r\n");
  // The script has no model line, so the model number is set directly.
  m.model_id = model;
  return m;
}

// A complete input that passes on a serial interface. There the address is the last octet alone,
// while Ethernet expects all four. The two passphrases differ so that the saved one shows which
// field was used.
wizard_input serial_input() {
  wizard_input in;
  in.sdi_index = 1;
  in.address = "77";
  in.frequency = 161.0;
  in.destination = 255;
  in.baud = "9600", in.databits = "8", in.stopbits = "1";
  in.parity = 2;
  in.retries = 6;
  in.plcproto = 0;
  in.df1 = 2;
  in.passp4 = "pass4";
  in.passp1 = "pass1";
  in.fence = "7";
  return in;
}

TEST(K41Rules, WizardCheckCodesAndMessages) {
  // Address error (1) is a number outside 1 to 254, (2) is text that is not a usable number. Code
  // -7 serves both repeater 3 and the remote, so the status text has to be compared too.
  const std::vector<check_row> rows = {
      {"serial ok", [](wizard_input&, k41_config_model&) {}, 0, ""},
      {"address 255", [](wizard_input& in, k41_config_model&) { in.address = "255"; }, -2, "ERROR: Invalid Address(1)"},
      {"address 0", [](wizard_input& in, k41_config_model&) { in.address = "0"; }, -2, "ERROR: Invalid Address(1)"},
      {"address 77abc", [](wizard_input& in, k41_config_model&) { in.address = "77abc"; }, -2,
       "ERROR: Invalid Address(2)"},
      {"address blank 77", [](wizard_input& in, k41_config_model&) { in.address = " 77"; }, -2,
       "ERROR: Invalid Address(2)"},
      {"address huge", [](wizard_input& in, k41_config_model&) { in.address = "99999999999"; }, -2,
       "ERROR: Invalid Address(2)"},
      {"stored address bad",
       [](wizard_input&, k41_config_model& m) {
         for (auto& e : m.keys)
           if (e.key == "ip_addr") e.value = "10.1.1";
       },
       -1, "ERROR: Invalid Internal IP"},
      {"ethernet host .0",
       [](wizard_input& in, k41_config_model&) {
         in.sdi_index = 5;
         in.address = "10.1.1.0";
       },
       -2, "ERROR: Invalid IP(2)"},
      {"model 0", [](wizard_input&, k41_config_model& m) { m.model_id = 0; }, -3, "ERROR: Invalid Model(1)"},
      {"174.00000 passes", [](wizard_input& in, k41_config_model&) { in.frequency = 174.0; }, 0, ""},
      {"174.00001 fails", [](wizard_input& in, k41_config_model&) { in.frequency = 174.00001; }, -4,
       "ERROR: Invalid frequency(2) 174.00001"},
      {"model 7 any frequency", [](wizard_input& in, k41_config_model& m) { m.model_id = 7, in.frequency = 1.0; }, 0,
       ""},
      {"repeater 2 empty",
       [](wizard_input& in, k41_config_model&) {
         // Repeater 2 is switched on but never given a value, which is an error; a switched-off
         // repeater counts as 0 whatever its field holds, as the next row shows with -5.
         in.repeater_on[0] = in.repeater_on[1] = true;
         in.repeater[0] = 3;
       },
       -6, "ERROR: Repeater 2 invalid"},
      {"repeater 2 cleared counts 0",
       [](wizard_input& in, k41_config_model&) { in.repeater[1] = -5; }, 0, ""},
      {"repeater 3 negative",
       [](wizard_input& in, k41_config_model&) {
         in.repeater_on[2] = true;
         in.repeater[2] = -1;
       },
       -7, "ERROR: Repeater 3 invalid"},
      {"destination refused", [](wizard_input& in, k41_config_model&) { in.destination.reset(); }, -7,
       "ERROR: Remote invalid"},
      {"retries 100", [](wizard_input& in, k41_config_model&) { in.retries = 100; }, -8,
       "ERROR: Wireless Retries invalid (0 to 99)"},
      {"retries empty", [](wizard_input& in, k41_config_model&) { in.retries.reset(); }, -8,
       "ERROR: Wireless Retries invalid (0 to 99)"},
      {"passphrase 65", [](wizard_input& in, k41_config_model&) { in.passp4 = std::string(65, 'p'); }, -9,
       "ERROR: Encrypt Passphrase longer than 64 characters"},
      {"passphrase 64", [](wizard_input& in, k41_config_model&) { in.passp4 = std::string(64, 'p'); }, 0, ""},
      {"fence empty",
       [](wizard_input& in, k41_config_model&) {
         // The fence text is looked at when plcproto is 5. Failures here come back with a code but
         // an empty status.
         in.plcproto = 5;
         in.fence = "";
       },
       -10, ""},
      {"fence not digits",
       [](wizard_input& in, k41_config_model&) {
         in.plcproto = 5;
         in.fence = "1x";
       },
       -11, ""},
      {"fence 99",
       [](wizard_input& in, k41_config_model&) {
         // 99 is one above 98, the highest address square_d_ranges accepts.
         in.plcproto = 5;
         in.fence = "99";
       },
       -12, ""},
  };
  for (const check_row& r : rows) {
    // Model and input are built anew for each row, since setup and the check both change them.
    k41_config_model m = radio();
    wizard_input in = serial_input();
    r.setup(in, m);
    const std::string before = m.config_script_save(true);
    const wizard_result res = wizard_check(in, m);
    EXPECT_EQ(res.code, r.code) << r.name;
    EXPECT_EQ(res.status, r.status) << r.name;
    // Failures before the write step write nothing.
    if (r.code != 0 && r.code > -10) {
      EXPECT_EQ(m.config_script_save(true), before) << r.name;
    }
  }
}

TEST(K41Rules, WizardCheckWritesTheKeysOfItsPath) {
  k41_config_model m = radio();
  wizard_input in = serial_input();
  ASSERT_EQ(wizard_check(in, m).code, 0);
  // setcon is the three repeaters followed by the destination: 0,0,0,255. With plcproto 0 the
  // fence "7" is ignored and sqdaddr becomes empty, and both proxy keys keep their 9.
  EXPECT_EQ(m.config_script_save(true),
            "sdi 3\nip_addr 10.1.1.77\nfrequency 161.00000\nsetcon 0,0,0,255\nbaud 9600\ndatabits 8\nstopbits 1\n"
            "parity 2\nretry 6\nplcproto 0\nmodbus_mode 0\na_bctrl 3\nrf_encrypt off\npassp pass4\nsqdaddr \n"
            "keepalive_proxy 9\narp_proxy 9\nident kept\n");
  // A fresh model brings the markers back. The Ethernet path leaves setcon, the serial settings
  // and plcproto at 1, takes the passphrase from passp1, and writes both proxy keys.
  k41_config_model e = radio();
  in.sdi_index = 5;
  in.address = "10.2.2.9";
  in.encrypt1 = true;
  in.keepalive = true;
  in.plcproto = 5;
  // -1 is accepted as a fence value and written as it is, unlike "1x" or 99.
  in.fence = "-1";
  ASSERT_EQ(wizard_check(in, e).code, 0);
  EXPECT_EQ(e.config_script_save(true),
            "sdi 5\nip_addr 10.2.2.9\nfrequency 161.00000\nsetcon 1\nbaud 1\ndatabits 1\nstopbits 1\nparity 1\n"
            "retry 1\nplcproto 1\nmodbus_mode 1\na_bctrl 1\nrf_encrypt on\npassp pass1\nsqdaddr -1\n"
            "keepalive_proxy 1\narp_proxy 0\nident kept\n");
}

TEST(K41Rules, NumbersKeepThePointUnderAnotherLocale) {
  // setlocale returns null if the German locale is not installed; the checks then run under the
  // current one and still hold.
  const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
  k41_config_model m = radio();
  wizard_input in = serial_input();
  in.frequency = 161.25;
  ASSERT_EQ(wizard_check(in, m).code, 0);
  // German number formatting would write 161,25000, which must not get into the configuration.
  EXPECT_EQ(m.config_find("frequency").value, "161.25000");
  in.frequency = 175.5;
  // The number inside the error text must keep its point as well.
  EXPECT_EQ(wizard_check(in, m).status, "ERROR: Invalid frequency(2) 175.50000");
  if (old) std::setlocale(LC_ALL, "C");
}

}  // namespace
