// The serial port page: round trips, the seven checks before any write, the destination box and
// the write order.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>

#include "controls/eoption.h"
#include "pages/e_config_advanced_rs232.h"
#include "pages10_util.h"

using namespace pages10_test;

namespace {

// Returns the page unloaded: lists have no selection and text fields hold no store values until
// the test calls load.
std::unique_ptr<e_config_advanced_rs232> serial_page(radio_t* r) {
  return std::make_unique<e_config_advanced_rs232>(nullptr, r, "advanced_rs232", "sp0");
}

}  // namespace

TEST(SerialPage, EveryModeRoundTripsAndShowsTheSingleDestination) {
  for (const char* mode : basic_modes) {
    SCOPED_TRACE(mode);
    auto radio = radio_of(mode);
    auto page = serial_page(radio.get());
    // Checked before load, while nothing has been selected yet.
    EXPECT_EQ(page->baud->currentIndex(), -1);
    EXPECT_EQ(page->device_key("BAUD"), "sp0_BAUD");
    page->load();
    EXPECT_EQ(page->destips->toPlainText(), "224.0.0.1");
    std::string errors;
    // The single address shown unedited leaves the list empty; typed, it becomes the list.
    const auto before = records(radio.get());
    // Saving a page nobody edited must leave every record as it was, including the empty
    // destination list.
    ASSERT_TRUE(page->save(errors)) << errors;
    EXPECT_TRUE(changed_keys(before, records(radio.get())).empty());
    EXPECT_EQ(list_of(radio.get(), "sp0_DESTIPS", "entry"), "");
    page->load();
    EXPECT_EQ(page->destips->toPlainText(), "224.0.0.1");
    // Setting the text counts as an edit even though the address is the one already shown. The
    // trailing newline must not add a second, empty entry.
    page->destips->setPlainText("224.0.0.1\n");
    ASSERT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(list_of(radio.get(), "sp0_DESTIPS", "entry"), "224.0.0.1");
    // A new baseline is needed because the list now has a row that the earlier snapshot lacks. The
    // save below shows that a filled list also survives an unedited round trip.
    const auto listed = records(radio.get());
    page->load();
    EXPECT_EQ(page->destips->toPlainText(), "224.0.0.1");
    ASSERT_TRUE(page->save(errors)) << errors;
    EXPECT_TRUE(changed_keys(listed, records(radio.get())).empty());
  }
}

// Most failing rows also hold bad values in the fields after the one under test, so the single
// expected message proves which check comes first. With an empty hop count and "x" everywhere
// else, only the hops message may appear. The rows also pin the limits: port 65535 passes and
// 65536 does not, a packet size of 0 passes and -1 does not, and a delimiter needs exactly two hex
// digits of either case, so "0D" passes while "d" and "0g" fail.
TEST(SerialPage, ChecksInOrderWriteNothing) {
  struct row {
    const char* ttl;
    const char* bind;
    const char* port;
    const char* bytes;
    const char* dwell;
    const char* d1;
    const char* d2;
    const char* message;  // nullptr: save succeeds
  } rows[] = {
      {"2", "0.0.0.0", "0", "1024", "10", "0d", "0D", nullptr},
      {"2", "10.0.0.1", "65535", "0", "2147483647", "ff", "00", nullptr},
      {"", "x", "x", "x", "x", "x", "x", "ERROR: Max Bridge Hops is invalid"},
      {"4294967296", "0.0.0.0", "1", "1", "1", "00", "00", "ERROR: Max Bridge Hops is invalid"},
      {"2", "", "x", "x", "x", "x", "x", "ERROR: Bind IP is invalid"},
      {"2", "10.0.0.255", "1", "1", "1", "00", "00", "ERROR: Bind IP is invalid"},
      {"2", "0.0.0.0", "65536", "x", "x", "x", "x", "ERROR: Destination Port is invalid"},
      {"2", "0.0.0.0", "", "1", "1", "00", "00", "ERROR: Destination Port is invalid"},
      {"2", "0.0.0.0", "1", "-1", "x", "x", "x", "ERROR: Maximum Packet Size is invalid"},
      {"2", "0.0.0.0", "1", "1", "", "x", "x", "ERROR: Dwell Time is invalid"},
      {"2", "0.0.0.0", "1", "1", "1", "d", "x", "ERROR: Delimiter 1 is invalid"},
      {"2", "0.0.0.0", "1", "1", "1", "", "00", "ERROR: Delimiter 1 is invalid"},
      {"2", "0.0.0.0", "1", "1", "1", "00", "0g", "ERROR: Delimiter 2 is invalid"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message ? r.message : "ok");
    auto radio = radio_of("AP_BRIDGE");
    auto page = serial_page(radio.get());
    page->load();
    // Read back as "true" in the rows that succeed.
    page->enable->Set(1);
    page->delim1_enable->Set(0);  // checked while off
    page->mcast_ttl->setText(r.ttl);
    page->bindip->setText(r.bind);
    page->ipport->setText(r.port);
    page->bytewm->setText(r.bytes);
    page->timewm->setText(r.dwell);
    page->delim1->setText(r.d1);
    page->delim2->setText(r.d2);
    const auto before = records(radio.get());
    // The starting "x" shows that save appends to the caller's string instead of replacing it; a
    // refused row must end up as "x" plus its message.
    std::string errors = "x";
    if (!r.message) {
      ASSERT_TRUE(page->save(errors)) << errors;
      // Delimiters are stored as typed, so "0d" and "0D" keep their case.
      EXPECT_EQ(get(radio.get(), "sp0_DELIM1"), r.d1);
      EXPECT_EQ(get(radio.get(), "sp0_DELIM2"), r.d2);
      EXPECT_EQ(get(radio.get(), "sp0_ENABLE"), "true");
      continue;
    }
    EXPECT_FALSE(page->save(errors));
    EXPECT_EQ(errors, std::string("x") + r.message);
    EXPECT_TRUE(changed_keys(before, records(radio.get())).empty());
  }
}

TEST(SerialPage, DestinationBox) {
  struct row {
    const char* text;
    const char* stored;  // nullptr: the write is refused
    const char* shown;   // after the next load
  } rows[] = {
      {"10.0.0.1\r\n10.0.0.2\r\n", "10.0.0.1 10.0.0.2", "10.0.0.1\n10.0.0.2"},
      {"  10.0.0.1\t10.0.0.2\n\n\n 10.0.0.3 ", "10.0.0.1 10.0.0.2 10.0.0.3", "10.0.0.1\n10.0.0.2\n10.0.0.3"},
      {"", "", "224.0.0.1"},
      {" \n\t \r\n", "", "224.0.0.1"},
      {"10.0.0.1\nnoaddress", nullptr, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    auto radio = radio_of("AP_BRIDGE");
    // Two stored rows that appear in none of the cases, so a replaced list and an untouched one
    // cannot be confused.
    set_rows(radio.get(), "sp0_DESTIPS", "entry", {"10.9.9.9", "10.9.9.8"});
    auto page = serial_page(radio.get());
    page->load();
    EXPECT_EQ(page->destips->toPlainText(), "10.9.9.9\n10.9.9.8");
    page->destips->setPlainText(r.text);
    page->mcast_ttl->setText("5");
    page->bindip->setText("10.0.0.7");
    std::string errors;
    if (!r.stored) {
      EXPECT_FALSE(page->save(errors));
      // The message names the table and column without a row number, and quotes only the entry
      // that failed, not the valid one before it.
      EXPECT_EQ(errors, "sp0_DESTIPS_entry --> noaddress: failed validation");
      // The whole list is checked before the stored one is replaced.
      EXPECT_EQ(list_of(radio.get(), "sp0_DESTIPS", "entry"), "10.9.9.9 10.9.9.8");
      EXPECT_EQ(get(radio.get(), "sp0_MCAST_TTL"), "5");
      EXPECT_EQ(get(radio.get(), "sp0_BINDIP"), "0.0.0.0");
      continue;
    }
    ASSERT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(list_of(radio.get(), "sp0_DESTIPS", "entry"), r.stored);
    EXPECT_EQ(get(radio.get(), "sp0_BINDIP"), "10.0.0.7");
    page->load();
    EXPECT_EQ(page->destips->toPlainText(), r.shown);
  }
}

TEST(SerialPage, ListsAndTheirWords) {
  auto radio = radio_of("AP_BRIDGE");
  put(radio.get(), "sp0_BAUD", "115200");
  put(radio.get(), "sp0_PARITY", "odd");
  put(radio.get(), "sp0_FLOWCONTROL", "sw");
  auto page = serial_page(radio.get());
  page->load();
  EXPECT_EQ(page->baud->currentText(), "115200");
  // Stored words map to list positions: "even" is 0 and "odd" is 1 for parity, "hw" is 0 and "sw"
  // is 1 for flow control. The save below checks the opposite direction.
  EXPECT_EQ(page->parity->currentIndex(), 1);
  EXPECT_EQ(page->flowcontrol->currentIndex(), 1);
  page->parity->setCurrentIndex(0);
  page->flowcontrol->setCurrentIndex(0);
  std::string errors;
  ASSERT_TRUE(page->save(errors)) << errors;
  EXPECT_EQ(get(radio.get(), "sp0_PARITY"), "even");
  EXPECT_EQ(get(radio.get(), "sp0_FLOWCONTROL"), "hw");
  // Nothing selected: flow control writes "none", parity the empty text (which the store refuses).
  auto fresh = serial_page(radio.get());
  // This page is never loaded, so its text fields are filled by hand to get past the checks that
  // run before any write. The lists stay at -1, which is what the test is after.
  fresh->mcast_ttl->setText("2");
  fresh->bindip->setText("0.0.0.0");
  fresh->ipport->setText("1");
  fresh->bytewm->setText("1");
  fresh->timewm->setText("1");
  fresh->delim1->setText("00");
  fresh->delim2->setText("00");
  fresh->destips->setPlainText("224.0.0.1");
  // Save appends, so text from an earlier call would break the exact comparison.
  errors.clear();
  EXPECT_FALSE(fresh->save(errors));
  // The baud rate is the first unselected list to reach the store, and its empty text is refused
  // there.
  EXPECT_EQ(errors, "sp0_BAUD --> : failed validation");
  // Flow control is deliberately left unselected. The "none" found below therefore replaces the
  // "hw" stored by the first page.
  fresh->baud->setCurrentIndex(0);
  fresh->databits->setCurrentIndex(0);
  fresh->stopbits->setCurrentIndex(0);
  fresh->parity->setCurrentIndex(2);
  errors.clear();
  ASSERT_TRUE(fresh->save(errors)) << errors;
  EXPECT_EQ(get(radio.get(), "sp0_FLOWCONTROL"), "none");
}

// 4294967295 passes the page's own check, which refuses only from 4294967296 in the test above, so
// here the refusal comes from the store in the middle of writing.
TEST(SerialPage, StoreRefusalsAboveThe32BitRange) {
  const char* const keys[] = {"sp0_MCAST_TTL", "sp0_BYTEWM", "sp0_TIMEWM"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    auto radio = radio_of("AP_BRIDGE");
    auto page = serial_page(radio.get());
    page->load();
    page->enable->Set(1);
    page->ipport->setText("1000");
    // The casts give all branches of the conditional the same pointer type.
    QLineEdit* field = std::string(key) == "sp0_MCAST_TTL" ? static_cast<QLineEdit*>(page->mcast_ttl)
                       : std::string(key) == "sp0_BYTEWM"  ? static_cast<QLineEdit*>(page->bytewm)
                                                           : static_cast<QLineEdit*>(page->timewm);
    field->setText("4294967295");
    std::string errors;
    EXPECT_FALSE(page->save(errors));
    EXPECT_EQ(errors, std::string(key) + " --> 4294967295: failed validation");
    EXPECT_EQ(get(radio.get(), "sp0_ENABLE"), "true");
    // The port is written after the hop count but before the packet size and dwell time. A refused
    // hop count thus leaves the port at 1412, while the other two refusals find 1000 already
    // stored.
    EXPECT_EQ(get(radio.get(), "sp0_IPPORT"), std::string(key) == "sp0_MCAST_TTL" ? "1412" : "1000");
  }
}

TEST(SerialPage, WithoutActive) {
  auto radio = radio_without_active();
  auto page = serial_page(radio.get());
  // Switched on first, so the 0 expected after load must come from load and not from the initial
  // state.
  page->enable->Set(1);
  page->load();
  EXPECT_EQ(page->enable->Get(), 0);
  for (QLineEdit* e : {static_cast<QLineEdit*>(page->mcast_ttl), static_cast<QLineEdit*>(page->bindip),
                       static_cast<QLineEdit*>(page->ipport), static_cast<QLineEdit*>(page->delim2)})
    EXPECT_EQ(e->text(), "__MAGIC_NULL__");
  EXPECT_EQ(page->destips->toPlainText(), "__MAGIC_NULL__");
  std::string errors;
  EXPECT_FALSE(page->save(errors));
  // The marker text is no number, so the first check, the hop count, already stops the save.
  EXPECT_EQ(errors, "ERROR: Max Bridge Hops is invalid");
}
