// Settings files: where they live, round trips, and defaults for anything that is not right.
#include "shell/settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace orvane::shell;

namespace {

// One field for each type the settings can hold. The defaults are mostly non-empty, so a load that
// clears a field shows up in the member-wise comparison just as one that fills it wrongly.
struct record {
  int width = 640;
  bool remember = true;
  double timeout = 2.5;
  std::int64_t big = 1;
  std::string name = "default";
  std::vector<std::string> recent{"a"};
  std::vector<int> columns{1, 2};
  std::map<std::string, std::string> models{{"k", "v"}};
  bool operator==(const record&) const = default;
};

// The same description serves saving and loading, so names and types cannot drift apart between
// the two. It binds references, so the record must outlive the fields object.
void describe(settings_fields& f, record& r) {
  f.item("width", r.width)
      .item("remember", r.remember)
      .item("timeout", r.timeout)
      .item("big", r.big)
      .item("name", r.name)
      .item("recent", r.recent)
      .item("columns", r.columns)
      .item("models", r.models);
}

// Names the folder, the file and the root element alike; the hand-written XML in the tests below
// repeats it and must change with it.
constexpr const char* kProgram = "orvaneSettingsTest";

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Points the settings at a fresh temporary folder before each test, which also undoes a value
    // an earlier test has set.
    setenv("XDG_CONFIG_HOME", dir_.path().toUtf8().constData(), 1);
  }
  void write(const std::string& text) {
    // The folder is made first, as an ofstream creates no missing folders. Binary mode writes the
    // bytes as they are.
    ASSERT_TRUE(make_config_folder(kProgram));
    std::ofstream(config_file(kProgram), std::ios::binary) << text;
  }
  QTemporaryDir dir_;
};

TEST_F(Settings, FileLivesInTheProgramsPrivateFolder) {
  const std::string base = dir_.path().toStdString();
  EXPECT_EQ(config_folder(kProgram), base + "/" + kProgram);
  EXPECT_EQ(config_file(kProgram), base + "/" + kProgram + "/" + kProgram + ".xml");
  record r;
  ASSERT_TRUE(save_settings(kProgram, r, describe));
  struct stat st{};
  ASSERT_EQ(stat(config_folder(kProgram).c_str(), &st), 0);
  // The folder's mode is checked exactly, while for the file it is enough that group and others
  // have no rights.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(config_file(kProgram).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(Settings, RelativeConfigHomeAndUnsafeNamesAreRefused) {
  // Each of these would name the base folder itself, its parent or a path deeper or elsewhere, so
  // the answer is an empty path.
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_TRUE(config_folder(bad).empty()) << bad;
  const char* home = std::getenv("HOME");
  // Copied because setenv below may invalidate the pointer from getenv. The null check keeps an
  // unset HOME apart from an empty one, so it can be restored as it was.
  const std::string saved = home ? home : "";
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  setenv("HOME", dir_.path().toUtf8().constData(), 1);
  // A relative XDG_CONFIG_HOME is passed over, and the folder falls back to .config under HOME.
  EXPECT_EQ(config_folder(kProgram), dir_.path().toStdString() + "/.config/" + kProgram);
  if (home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

TEST_F(Settings, RoundTripKeepsEveryType) {
  record r;
  r.width = -17;
  r.remember = false;
  // 0.1 has no exact binary form, so it comes back equal only if enough digits are written.
  r.timeout = 0.1;
  // Does not fit in 32 bits, so a value cut to an int on the way would be noticed.
  r.big = 1LL << 40;
  r.name = "Grüße <&> \"q\"";
  // The empty item in the middle must be kept as an item and not be skipped.
  r.recent = {"x", "", "z z"};
  r.columns = {5, -3};
  r.models = {{"a", "1"}, {"b<", "&2"}};
  ASSERT_TRUE(save_settings(kProgram, r, describe));
  record back;
  ASSERT_TRUE(load_settings(kProgram, back, describe));
  EXPECT_EQ(back, r);
}

// Every byte of every text comes back as it was given, in plain values, list items, map keys
// and map values alike.
TEST_F(Settings, AwkwardTextsComeBackByteForByte) {
  struct row {
    const char* what;
    std::string text;
  };
  std::string all_bytes;
  // Includes NUL, control characters and bytes that are not valid UTF-8, none of which XML text
  // can carry as they stand, so such texts need an encoding.
  for (int c = 0; c < 256; ++c) all_bytes.push_back(static_cast<char>(c));
  const row rows[] = {
      {"empty", ""},
      {"control characters", "a\x01\x02\x1b[0m\x7f" "b"},
      {"CR", "line\rnext"},
      {"CRLF", "line\r\nnext\r\n"},
      {"LF", "line\nnext\n"},
      {"tab", "a\tb\t"},
      {"leading and trailing spaces", "  spaced  "},
      {"only spaces", "   "},
      {"only line ends", "\n\n"},
      {"only tab", "\t"},
      {"NUL", std::string("a\0b\0", 4)},
      {"invalid UTF-8", "bad \xff\xfe \xc3( \xed\xa0\x80 \xe2\x82"},
      {"overlong UTF-8", "\xc0\xaf"},
      {"Latin-1 folder path", "/home/user/R\xe9seau/D\xf6rfer"},
      {"UTF-8 folder path", "/home/user/Réseau/Dörfer 🛰"},
      {"XML specials", "<a href=\"x\">&amp; ]]> '</a>"},
      {"non-characters", "\xef\xbf\xbe\xef\xbf\xbf"},
      {"byte order mark", "\xef\xbb\xbfstart"},
      {"every byte", all_bytes},
      {"long text", std::string(100000, 'L') + "\r\n" + std::string(1000, '\x01')},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    record rec;
    rec.name = r.text;
    // The text appears twice around a plain item, which shows that order and duplicates are kept
    // and that an encoded item does not affect its neighbour.
    rec.recent = {r.text, "plain", r.text};
    rec.models = {{r.text, r.text}, {"plain key", r.text}, {"k", "plain"}};
    ASSERT_TRUE(save_settings(kProgram, rec, describe));
    record back;
    // Differs from every row, so a load that left the field alone, say for the empty text, would
    // fail.
    back.name = "untouched";
    ASSERT_TRUE(load_settings(kProgram, back, describe));
    EXPECT_EQ(back.name, r.text);
    EXPECT_EQ(back.recent, rec.recent);
    EXPECT_EQ(back.models, rec.models);
  }
}

TEST_F(Settings, PlainTextsStayReadableInTheFile) {
  record rec;
  rec.name = "Grüße, Welt";
  rec.recent = {"eins"};
  rec.models = {{"k63", "Vexa"}};
  ASSERT_TRUE(save_settings(kProgram, rec, describe));
  std::string xml;
  ASSERT_TRUE(read_settings_text(config_file(kProgram), xml));
  EXPECT_NE(xml.find("<name>Grüße, Welt</name>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<item>eins</item>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<item key=\"k63\" value=\"Vexa\"/>"), std::string::npos) << xml;
  // Only texts that need it are encoded; umlauts in valid UTF-8 are written as they are.
  EXPECT_EQ(xml.find("base64"), std::string::npos) << xml;
}

TEST_F(Settings, ValuesTooLargeForASettingsFileAreRefusedAndTheOldFileStays) {
  record rec;
  rec.name = "kept";
  ASSERT_TRUE(save_settings(kProgram, rec, describe));
  record huge = rec;
  // The value alone fills the permitted size, so with its markup the file would go over it.
  huge.name = std::string(kMaxSettingsSize, 'x');
  EXPECT_FALSE(save_settings(kProgram, huge, describe));
  // The refused save must not have touched the file, so the earlier name is still there to load.
  record back;
  ASSERT_TRUE(load_settings(kProgram, back, describe));
  EXPECT_EQ(back.name, "kept");
}

TEST_F(Settings, BadlyEncodedTextsGiveTheDefaults) {
  // Covers a value that is not base64, an encoding name that is unknown, and a map item whose key
  // and value are both bad.
  for (const char* text : {"<orvaneSettingsTest><name encoding=\"base64\">!!!</name></orvaneSettingsTest>",
                           "<orvaneSettingsTest><name encoding=\"rot13\">nop</name></orvaneSettingsTest>",
                           "<orvaneSettingsTest><models><item key=\"!\" value=\"?\" encoding=\"base64\"/></models>"
                           "</orvaneSettingsTest>"}) {
    write(text);
    record rec;
    EXPECT_FALSE(load_settings(kProgram, rec, describe)) << text;
    // Compares the whole record: a failed load must not leave single fields changed.
    EXPECT_EQ(rec, record{}) << text;
  }
}

TEST_F(Settings, MissingBrokenOrMistypedFilesGiveTheDefaults) {
  struct row {
    const char* what;
    const char* text;  // null: no file
  };
  // Each row has a single fault. 99999999999 is beyond the 2147483647 of a 32-bit int, and "3 "
  // shows that trailing space is not trimmed from a number.
  const row rows[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"not xml", "width=3"},
      {"unclosed", "<orvaneSettingsTest><width>3</width>"},
      {"other root", "<other><width>3</width></other>"},
      {"int is text", "<orvaneSettingsTest><width>wide</width><name>set</name></orvaneSettingsTest>"},
      {"int overflows", "<orvaneSettingsTest><width>99999999999</width></orvaneSettingsTest>"},
      {"int with space", "<orvaneSettingsTest><width>3 </width></orvaneSettingsTest>"},
      {"bool is yes", "<orvaneSettingsTest><remember>yes</remember></orvaneSettingsTest>"},
      {"double is text", "<orvaneSettingsTest><timeout>soon</timeout></orvaneSettingsTest>"},
      {"list has text", "<orvaneSettingsTest><recent>a</recent></orvaneSettingsTest>"},
      {"list has other child", "<orvaneSettingsTest><recent><x>a</x></recent></orvaneSettingsTest>"},
      {"int list has text", "<orvaneSettingsTest><columns><item>a</item></columns></orvaneSettingsTest>"},
      {"map without value", "<orvaneSettingsTest><models><item key=\"a\"/></models></orvaneSettingsTest>"},
      {"text has child", "<orvaneSettingsTest><name><b>x</b></name></orvaneSettingsTest>"},
      {"second root", "<orvaneSettingsTest/><orvaneSettingsTest/>"},
  };
  for (const row& r : rows) {
    // Removes the previous row's file; without this the row with a null text would not test a
    // missing file.
    std::remove(config_file(kProgram).c_str());
    if (r.text) write(r.text);
    record rec;
    EXPECT_FALSE(load_settings(kProgram, rec, describe)) << r.what;
    // In the row "int is text" the name is valid, yet it must stay at its default: a load takes
    // over all fields or none.
    EXPECT_EQ(rec, record{}) << r.what;
  }
}

TEST_F(Settings, UnknownElementsAreIgnoredAndAbsentOnesKeepTheirDefaults) {
  write("<?xml version=\"1.0\"?>\n<orvaneSettingsTest><future><deep>1</deep></future>"
        "<width>800</width><remember>0</remember></orvaneSettingsTest>\n");
  record rec;
  ASSERT_TRUE(load_settings(kProgram, rec, describe));
  // The unknown element and its nested child before it are skipped without stopping the load, and
  // "0" is accepted as false. The name is absent from the file and keeps its default.
  EXPECT_EQ(rec.width, 800);
  EXPECT_FALSE(rec.remember);
  EXPECT_EQ(rec.name, "default");
}

TEST_F(Settings, OversizedFileIsNotRead) {
  // The XML is well formed and its name a valid text, so its size is the only reason to refuse it:
  // the value fills the limit and the tags go past it.
  write("<orvaneSettingsTest><name>" + std::string(kMaxSettingsSize, 'x') + "</name></orvaneSettingsTest>");
  record rec;
  EXPECT_FALSE(load_settings(kProgram, rec, describe));
  EXPECT_EQ(rec.name, "default");
}

}  // namespace
