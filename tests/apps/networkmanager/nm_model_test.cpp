// The radio record with its configuration store, and the undo/redo history.
#include <gtest/gtest.h>

#include "cfgdb/schema_resources.h"
#include "model/history.h"
#include "model/radio.h"
#include "radio/rd_vocab.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The function-local static runs the registration once per process, on the first call, so each
// test can ask for the schema files without caring which test ran before it.
void resources() {
  static const bool done = (register_schema_resources(), true);
  (void)done;
}

// Builds a radio that has details but no configuration yet; the databases appear when a test calls
// config_load_schema. An empty serial or version leaves that field unset rather than set to an
// empty text, and FirmwareAge relies on this for its missing versions. The MACs are upper case on
// purpose of the checks below: the loaded store must hold them in lower case.
std::unique_ptr<radio_t> make_radio(const std::string& model = "K63An", const std::string& serial = "ABC-15234",
                                    const std::string& version = "202401010000") {
  resources();
  auto r = std::make_unique<radio_t>(QImage());
  r->details = std::make_unique<orvane::eradiodetails>();
  r->details->set_model(model);
  if (!serial.empty()) r->details->set(RD_SERIAL, serial);
  if (!version.empty()) r->details->set(RD_VERSION, version);
  r->details->set(RD_ETH0_MAC, "02:5E:A7:00:9D:C8");
  r->details->set(RD_ETH1_MAC, "02:5E:A7:00:9D:C9");
  r->details->set(RD_WLAN0_MAC, "02:5E:A7:00:9D:CA");
  r->details->set(RD_WLAN1_MAC, "02:5E:A7:00:9D:CB");
  return r;
}

std::string active(radio_t& r, const std::string& key) { return r.config.get(CFG_DB_ACTIVE, key); }

// Joins the "device" column of the table's rows with single spaces, in list order. An empty table
// therefore gives an empty string, and a changed row order fails a comparison just as a missing
// row does.
std::string devices(radio_t& r, const char* table) {
  std::string out;
  r.config.getlist(CFG_DB_ACTIVE, table, "device", " ", out);
  return out;
}

TEST(RadioRecord, InitialFieldsAndNestedFrames) {
  radio_t r{QImage()};
  EXPECT_EQ(r.config_text, MAGIC_NULL);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_TRUE(r.repaint);
  EXPECT_EQ(r.paper, QColor(255, 255, 255));
  EXPECT_EQ(r.box, QRectF(0, 0, 90, 130));
  EXPECT_EQ(r.summary_box, QRectF(240, 150, 312, 227));
  // The radio box's frames follow the same rule as the summary box's.
  const auto frames = nested_frames(r.box_frames, r.box.size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i], r.box_inner[i]) << i;
  // Each frame is the box inset by d on all sides, so it is (d, d, w - 2d, h - 2d) with d = 1, 3
  // and 5. For the 312 x 227 summary box, d = 3 gives 312 - 6 = 306 and 227 - 6 = 221.
  EXPECT_EQ(r.summary_inner[0], QRectF(1, 1, 310, 225));
  EXPECT_EQ(r.summary_inner[1], QRectF(3, 3, 306, 221));
  EXPECT_EQ(r.summary_inner[2], QRectF(5, 5, 302, 217));
  EXPECT_FALSE(r.details);
}

TEST(RadioRecord, LoadsEveryBuiltInModeOfTheK63aSchema) {
  for (const char* mode : {"AP_BRIDGE", "AP_MASQ", "AP_ROUTE", "AP_VDLINK", "STA_BRIDGE", "STA_MASQ", "STA_ROUTE",
                           "STA_WIREPONT", "ETHONLY"}) {
    auto r = make_radio();
    // ASSERT rather than EXPECT, because the reads that follow mean nothing if the load failed;
    // the mode and the store's own error text identify the failing case.
    ASSERT_TRUE(r->config_load_schema(mode)) << mode << ": " << cfgdb_last_error();
    for (const char* db : {CFG_DB_INRADIO, CFG_DB_COMMITED, CFG_DB_ACTIVE}) EXPECT_TRUE(r->config.exists(db)) << mode;
    EXPECT_EQ(active(*r, CFG_KEY_AVS_MODE), mode);
    EXPECT_EQ(active(*r, "eth0_HWADDR"), "02:5e:a7:00:9d:c8") << mode;
    EXPECT_EQ(active(*r, "wlan0_AP_CHANNEL"), "2437") << mode;
    EXPECT_EQ(active(*r, "wlan0_RFWIDTH"), "20") << mode;
    // A fresh load starts with equal copies. Later differences between "inradio" and "active" can
    // then be put down to edits.
    EXPECT_FALSE(r->config.differs(CFG_DB_INRADIO, CFG_DB_ACTIVE)) << mode;
  }
}

TEST(RadioRecord, WithoutModelSchemaLoadFailsAndLeavesTheStoreAlone) {
  resources();
  radio_t r{QImage()};
  // The details carry a serial but no model, so there is nothing to choose a schema by. The load
  // has to give up before it creates any database, not leave a half-built one behind.
  r.details = std::make_unique<orvane::eradiodetails>();
  r.details->set(RD_SERIAL, "ABC-15234");
  EXPECT_FALSE(r.config_load_schema("AP_BRIDGE"));
  std::vector<std::string> dbs;
  r.config.listdb(dbs);
  EXPECT_TRUE(dbs.empty());
}

// One row of the prepare table. The keys are compared with "active" when ok is true; rows that
// expect a failure leave the map empty.
struct prepare_case {
  const char* serial;
  const char* mode;
  bool ok;
  std::map<std::string, std::string> keys;
};

// The serial's number picks the last address byte: 15234 gives 134 and 7 gives 107, which fits 100
// plus the last two digits. The mode decides which interface gets the 172.16 address and which the
// 172.17 one; AP_ROUTE has them on br1 and br0, the reverse of what br0 gets in AP_BRIDGE. The
// refused serials have no dash, two dashes, or a letter in the number.
TEST(RadioRecord, PrepareDerivesAddressesAndDevicesFromSerialAndMode) {
  const std::vector<prepare_case> cases = {
      {"ABC-15234", "AP_BRIDGE", true,
       {{"br0_IPADDR", "172.16.8.134"}, {"br2_IPADDR", "172.17.8.134"}, {"br1_IPADDR", "0.0.0.0"},
        {"wlan0_MODE", "ap"}, {"wlan1_MODE", "ap"}}},
      {"ABC-7", "AP_BRIDGE", true, {{"br0_IPADDR", "172.16.8.107"}, {"br2_IPADDR", "172.17.8.107"}}},
      {"ABC-15234", "AP_ROUTE", true,
       {{"br0_IPADDR", "172.17.8.134"}, {"br1_IPADDR", "172.16.8.134"}, {"wlan1_MODE", "none"}}},
      {"ABC-15234", "STA_MASQ", true,
       {{"br0_IPADDR", "172.16.8.134"}, {"wlan0_IPADDR", "172.17.8.134"}, {"wlan0_MODE", "sta"}}},
      {"ABC-15234", "ETHONLY", true, {{"br0_IPADDR", "172.16.8.134"}, {"wlan0_MODE", "none"}}},
      {"15234", "AP_BRIDGE", false, {}},
      {"A-B-3", "AP_BRIDGE", false, {}},
      {"ABC-x1", "AP_BRIDGE", false, {}},
  };
  for (const prepare_case& c : cases) {
    auto r = make_radio("K63An", c.serial);
    EXPECT_EQ(r->config_load_schema(c.mode), c.ok) << c.serial << " " << c.mode;
    if (!c.ok) {
      // A failed prepare leaves "inradio" partly filled and creates neither copy.
      EXPECT_FALSE(r->config.exists(CFG_DB_ACTIVE));
      EXPECT_FALSE(r->config.exists(CFG_DB_COMMITED));
      // Without "active" there are no keys to compare, so a refused serial ends here.
      continue;
    }
    for (const auto& [k, v] : c.keys) EXPECT_EQ(active(*r, k), v) << c.serial << " " << c.mode << " " << k;
  }
  // The routed mode splits the ports: the radio interface sits in br0 and both Ethernet ports in
  // br1. The two setup lists name br1 before br0, and the comparison holds them to that order.
  auto r = make_radio();
  ASSERT_TRUE(r->config_load_schema("AP_ROUTE"));
  EXPECT_EQ(devices(*r, "br0_DEVICES"), "wlan0");
  EXPECT_EQ(devices(*r, "br1_DEVICES"), "eth0 eth1");
  EXPECT_EQ(devices(*r, "IPSETUP_DEVICES"), "br1 br0");
  EXPECT_EQ(devices(*r, "BRIDGE_DEVICES"), "br1 br0");
}

// The two versions differ by one in the last digit and so pin the exact threshold: 202310161253 is
// still old, 202310161254 is already new. On old firmware the mode loads without error but has no
// bridge at all, with zero addresses, no member devices and no BRIDGE_DEVICES rows.
TEST(RadioRecord, DirectLinkModeIsABridgeOnlyOnNewFirmware) {
  auto old_fw = make_radio("K63An", "ABC-15234", "202310161253");
  ASSERT_TRUE(old_fw->config_load_schema("AP_VDLINK")) << cfgdb_last_error();
  EXPECT_EQ(active(*old_fw, "br0_IPADDR"), "0.0.0.0");
  EXPECT_EQ(active(*old_fw, "br2_IPADDR"), "0.0.0.0");
  EXPECT_EQ(devices(*old_fw, "br0_DEVICES"), "");
  EXPECT_EQ(old_fw->config.rows(CFG_DB_ACTIVE, "BRIDGE_DEVICES"), 0);

  auto new_fw = make_radio("K63An", "ABC-15234", "202310161254");
  ASSERT_TRUE(new_fw->config_load_schema("AP_VDLINK"));
  EXPECT_EQ(active(*new_fw, "br0_IPADDR"), "172.16.8.134");
  EXPECT_EQ(devices(*new_fw, "br0_DEVICES"), "eth0 eth1 wlan0");
  EXPECT_EQ(active(*new_fw, "wlan0_MODE"), "ap");
}

// A readable version is new from 202310161254 on, and a suffix such as "-rc1" after the digits
// does not spoil it. "UNKNOWN" counts as new even without the dummy flag, while a missing or
// unreadable version counts as new for a dummy radio and as old for a real one. The 23-digit
// number does not fit in 64 bits and must come out as old, not as a very large version.
TEST(RadioRecord, FirmwareAge) {
  struct row {
    const char* version;  // nullptr: missing
    bool dummy;
    bool expected;
  };
  for (const row& c : std::vector<row>{{"UNKNOWN", false, true},
                                       {nullptr, true, true},
                                       {"abc", true, true},
                                       {"abc", false, false},
                                       {nullptr, false, false},
                                       {"202310161253", false, false},
                                       {"202310161254", false, true},
                                       {"202401011200-rc1", false, true},
                                       {"99999999999999999999999", false, false}}) {
    // A null version becomes an empty string here, which make_radio turns into an unset field.
    // Passing the null pointer on would construct a std::string from null.
    auto r = make_radio("K63An", "ABC-1", c.version ? c.version : "");
    if (c.dummy) r->flags |= RS_DUMMY;
    EXPECT_EQ(r->is_new_firmware(), c.expected) << (c.version ? c.version : "(none)") << " dummy " << c.dummy;
  }
}

TEST(RadioRecord, InterfaceMacFallsBackToTheDetails) {
  auto r = make_radio();
  EXPECT_EQ(r->iface_mac("wlan0"), 0x025EA7009DCAull);  // no "active" yet
  ASSERT_TRUE(r->config_load_schema("AP_BRIDGE"));
  // An all-zero address in "active" counts as not set, so the lookup goes on to the details
  // instead of returning 0.
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "wlan0_HWADDR", "00:00:00:00:00:00"));
  EXPECT_EQ(r->iface_mac("wlan0"), 0x025EA7009DCAull);
  // A real address in "active" wins over the one in the details, which for eth1 ends in C9.
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "eth1_HWADDR", "02:00:00:00:00:42"));
  EXPECT_EQ(r->iface_mac("eth1"), 0x020000000042ull);

  radio_t bare{QImage()};
  bare.details = std::make_unique<orvane::eradiodetails>();
  // With no address in either place the result is all 64 bits set. A MAC fills just 48 bits, so
  // this value cannot be mistaken for one.
  EXPECT_EQ(bare.iface_mac("wlan0"), ~uint64_t{0});
}

// Reset needs an existing "active" and does not create one, although make_radio supplies a valid
// model and serial. Reads answer MAGIC_NULL for a missing database, and commit reports failure
// because it has nothing to copy.
TEST(RadioRecord, WithoutActiveNothingIsReadOrReset) {
  auto r = make_radio();
  EXPECT_EQ(radio_config_get(r.get(), "AVS_MODE"), MAGIC_NULL);
  EXPECT_EQ(radio_config_get(r.get(), "br0_IPADDR"), MAGIC_NULL);
  EXPECT_FALSE(r->config_reset_active("AP_BRIDGE"));
  EXPECT_FALSE(r->config.exists(CFG_DB_ACTIVE));
  EXPECT_FALSE(r->config_commit());
}

TEST(RadioRecord, ResetAndCommitWorkOnActiveOnly) {
  auto r = make_radio();
  ASSERT_TRUE(r->config_load_schema("AP_BRIDGE"));
  // Replaces the content of "active" alone. The committed copy still says AP_BRIDGE, which is what
  // makes the two differ until the commit.
  ASSERT_TRUE(r->config_reset_active("STA_BRIDGE"));
  EXPECT_EQ(radio_config_get(r.get(), CFG_KEY_AVS_MODE), "STA_BRIDGE");
  EXPECT_EQ(r->config.get(CFG_DB_COMMITED, CFG_KEY_AVS_MODE), "AP_BRIDGE");
  EXPECT_TRUE(r->config.differs(CFG_DB_ACTIVE, CFG_DB_COMMITED));
  // Edits a key after the reset, so that the commit is seen to carry over both the new mode and a
  // single changed value.
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.1.2.3"));
  ASSERT_TRUE(r->config_commit());
  EXPECT_EQ(r->config.get(CFG_DB_COMMITED, CFG_KEY_AVS_MODE), "STA_BRIDGE");
  EXPECT_EQ(r->config.get(CFG_DB_COMMITED, "br0_IPADDR"), "10.1.2.3");
  // The commit stops at the committed copy; "inradio" keeps the address derived from the serial
  // when the schema was loaded.
  EXPECT_EQ(r->config.get(CFG_DB_INRADIO, "br0_IPADDR"), "172.16.8.134");
  // A mode without built-in files removes "active".
  EXPECT_FALSE(r->config_reset_active("NO_SUCH_MODE"));
  EXPECT_FALSE(r->config.exists(CFG_DB_ACTIVE));
}

// For an unlocked radio the values "0" and "3" both become 1, while a locked one keeps the number
// as it is; "2" stays 2 either way. Text that is not a number, MAGIC_NULL included, gives -1, the
// same value default_tx_antenna returns for a model without a profile.
TEST(RadioRecord, AntennaRuleAndProfiles) {
  struct row {
    const char* value;
    bool locked;
    int expected;
  };
  for (const row& c : std::vector<row>{{"3", false, 1}, {"3", true, 3}, {"0", false, 1}, {"0", true, 0},
                                       {"2", false, 2}, {"2", true, 2}, {"x", true, -1}, {MAGIC_NULL.c_str(), true, -1}})
    EXPECT_EQ(radio_antenna_rule(c.value, c.locked), c.expected) << c.value << " " << c.locked;

  auto plain = make_radio("K63An");  // locked, chains 1 and 0
  EXPECT_EQ(plain->default_tx_antenna(), 1);
  EXPECT_EQ(plain->default_rx_antenna(), 0);
  EXPECT_FALSE(radio_is_mimo(plain.get()));
  // Transmit and receive both come out as 1 here, in line with the unlocked rows of the table
  // above, and the radio counts as MIMO.
  auto lp = make_radio("K63An-mm");  // both chains, not locked
  EXPECT_EQ(lp->default_tx_antenna(), 1);
  EXPECT_EQ(lp->default_rx_antenna(), 1);
  EXPECT_TRUE(radio_is_mimo(lp.get()));
  auto none = make_radio("K41E");  // no profile
  EXPECT_EQ(none->default_tx_antenna(), -1);
  EXPECT_FALSE(radio_is_mimo(none.get()));
  EXPECT_FALSE(radio_has_chan_width_40(none.get()));
}

TEST(RadioRecord, PeerInformationByKind) {
  radio_t r{QImage()};
  orvane::peer_list_t list;
  list.records.resize(2);
  // Kinds without a list of their own. They have to be dropped without touching the four stored
  // lists or asking for a repaint, even though the records are not empty.
  for (uint32_t kind : {3u, 5u, 0u}) {
    list.list_type = kind;
    // A new radio starts with repaint set, so it must be cleared before each call or the check
    // below would see the old value.
    r.repaint = false;
    r.peerinfo_set(&list);
    EXPECT_FALSE(r.repaint) << kind;
    EXPECT_TRUE(r.peerinfo_kind1.empty() && r.peerinfo_kind2.empty() && r.peerinfo_kind4.empty() &&
                r.peerinfo_kind6.empty());
  }
  list.list_type = 2;
  r.peerinfo_set(&list);
  EXPECT_EQ(r.peerinfo_kind2.size(), 2u);
  EXPECT_TRUE(r.repaint);
  r.repaint = false;
  // A repaint is requested when a list changes between empty and non-empty. Here two records
  // replace two records, so the flag stays clear; the empty list further down sets it again.
  r.peerinfo_set(&list);  // non-empty to non-empty
  EXPECT_FALSE(r.repaint);
  orvane::peer_list_t empty;
  empty.list_type = 2;
  r.peerinfo_set(&empty);
  EXPECT_TRUE(r.peerinfo_kind2.empty());
  EXPECT_TRUE(r.repaint);
}

// ---------------------------------------------------------------- history

// Entries that write what happens to them into one shared log.
struct log_t {
  // Calls in the order they happened, across all entries that share the log; the tests compare
  // this order and not just the set of calls.
  std::vector<std::string> calls;
  // Number of destructor runs per entry name. Names must be unique within a log, or two entries
  // would share one count.
  std::map<std::string, int> deleted;
};

class test_entry : public historyentry_t {
 public:
  // Keeps a reference to the log, and the destructor writes through it. The log therefore has to
  // be declared before the history or collection that owns the entry, so that it is destroyed
  // after them.
  test_entry(log_t& log, std::string name, bool changed = false) : log_(log), name_(std::move(name)), changed_(changed) {}
  ~test_entry() override { ++log_.deleted[name_]; }
  void _undo() override { log_.calls.push_back("undo " + name_); }
  void _redo() override { log_.calls.push_back("redo " + name_); }
  void _commit() override { log_.calls.push_back("commit " + name_); }
  bool _changed() override {
    // Logged before the answer is given, so a test can see which members a collection asked and
    // where it stopped asking.
    log_.calls.push_back("changed " + name_);
    return changed_;
  }
  const std::string& name() const { return name_; }

 private:
  log_t& log_;
  std::string name_;
  bool changed_;
};

// Names from the bottom of the stack to the top, so "AB" means B was pushed last. The static_cast
// is valid only while the stack holds nothing but test_entry objects; a stack with a collection on
// it must not be passed in.
std::string stack_text(const std::vector<historyentry_t*>& stack) {
  std::string out;
  for (historyentry_t* e : stack) out += static_cast<test_entry*>(e)->name();
  return out;
}

// Each step is followed by a check of both stacks. Undoing B and then A leaves the redo stack as
// "BA" with A on top, which is why redo brings A back first. A refused undo or redo returns false
// and leaves both stacks as they were.
TEST(History, ScriptsOfPushUndoAndRedo) {
  struct step {
    char op;        // 'p' push, 'u' undo, 'r' redo
    char name;      // pushed entry
    bool result;    // of undo / redo
    const char* undo_stack;
    const char* redo_stack;
  };
  struct script {
    const char* what;
    std::vector<step> steps;
    // Deletions expected after the last step, while the history is still alive. Only the push
    // after an undo causes one: it drops A from the redo stack at once.
    std::map<std::string, int> deleted_before_end;
  };
  const std::vector<script> scripts = {
      {"empty stacks refuse", {{'u', 0, false, "", ""}, {'r', 0, false, "", ""}}, {}},
      {"undo twice, redo in reverse",
       {{'p', 'A', true, "A", ""},
        {'p', 'B', true, "AB", ""},
        {'u', 0, true, "A", "B"},
        {'u', 0, true, "", "BA"},
        {'u', 0, false, "", "BA"},
        {'r', 0, true, "A", "B"},
        {'r', 0, true, "AB", ""},
        {'r', 0, false, "AB", ""}},
       {}},
      {"a push discards the redo stack",
       {{'p', 'A', true, "A", ""}, {'u', 0, true, "", "A"}, {'p', 'C', true, "C", ""}},
       {{"A", 1}}},
  };
  for (const script& s : scripts) {
    log_t log;
    {
      history_t h;
      for (const step& st : s.steps) {
        if (st.op == 'p') {
          // The history takes ownership of the entry and commits it during the push, so the commit
          // is already the last logged call when push returns.
          h.push(new test_entry(log, std::string(1, st.name)));
          EXPECT_EQ(log.calls.back(), std::string("commit ") + st.name) << s.what;
        } else {
          EXPECT_EQ(st.op == 'u' ? h.undo() : h.redo(), st.result) << s.what;
        }
        EXPECT_EQ(stack_text(h.undo_stack_copy()), st.undo_stack) << s.what;
        EXPECT_EQ(stack_text(h.redo_stack_copy()), st.redo_stack) << s.what;
      }
      EXPECT_EQ(log.deleted, s.deleted_before_end) << s.what;
    }
    // Destroying the history deletes every entry exactly once.
    for (const auto& [name, n] : log.deleted) EXPECT_EQ(n, 1) << s.what << " " << name;
  }
}

TEST(History, CollectionOrders) {
  log_t log;
  auto* c = new historyentry_collection_t;
  c->add(new test_entry(log, "M1"));
  c->add(new test_entry(log, "M2", true));
  c->add(new test_entry(log, "M3"));
  c->_undo();
  c->_redo();
  c->_commit();
  EXPECT_TRUE(c->_changed());
  // Undo and redo both run from the newest member to the oldest, while commit runs from the oldest
  // to the newest. The changed query also starts at the newest and stops at the first yes: M3 says
  // no, M2 says yes, and M1 is not asked.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"undo M3", "undo M2", "undo M1", "redo M3", "redo M2", "redo M1",
                                                 "commit M1", "commit M2", "commit M3", "changed M3", "changed M2"}));
  // Drops the calls made directly on the collection, leaving the ones that push makes.
  log.calls.clear();
  {
    history_t h;
    h.push(c);  // commits the members again, oldest first
    EXPECT_EQ(log.calls, (std::vector<std::string>{"commit M1", "commit M2", "commit M3"}));
    EXPECT_TRUE(h.undo());
    // Undo moves the collection to the redo stack and keeps it alive, so nothing may be deleted
    // yet. Its members go when the history is destroyed at the end of this scope.
    EXPECT_TRUE(log.deleted.empty());
  }
  EXPECT_EQ(log.deleted, (std::map<std::string, int>{{"M1", 1}, {"M2", 1}, {"M3", 1}}));

  historyentry_collection_t none;
  EXPECT_FALSE(none._changed());
  // Declared before the collection that uses it, since the members write to it while they are
  // being destroyed.
  log_t quiet;
  historyentry_collection_t unchanged;
  unchanged.add(new test_entry(quiet, "Q1"));
  unchanged.add(new test_entry(quiet, "Q2"));
  EXPECT_FALSE(unchanged._changed());
  EXPECT_EQ(quiet.calls, (std::vector<std::string>{"changed Q2", "changed Q1"}));
}

TEST(History, ClearDeletesBothStacks) {
  log_t log;
  history_t h;
  h.push(new test_entry(log, "A"));
  h.push(new test_entry(log, "B"));
  // Moves B to the redo stack, so that clear finds one entry on each stack to delete.
  h.undo();
  h.clear();
  EXPECT_EQ(log.deleted, (std::map<std::string, int>{{"A", 1}, {"B", 1}}));
  EXPECT_FALSE(h.undo());
  EXPECT_FALSE(h.redo());
}

}  // namespace
