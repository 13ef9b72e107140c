// Prompts and file dialogs: the replaceable handlers and the standard message box.
#include "shell/prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvane::shell;

namespace {

TEST(Prompts, HandlerSeesConvertedTextAndButtons) {
  std::vector<prompt_request> seen;
  int answer = 0;
  // The handler reads answer by reference, so the loop below steers each prompt by assigning it,
  // without installing a new handler.
  set_prompt_handler([&](const prompt_request& rq) {
    seen.push_back(rq);
    return answer;
  });
  prompt_ok(nullptr, "T", "[* bold] `& more");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, QStringLiteral("T"));
  EXPECT_TRUE(seen[0].html.contains("<b>bold</b>"));
  EXPECT_TRUE(seen[0].html.contains(" &amp; more"));
  EXPECT_EQ(seen[0].buttons, QStringList{"OK"});
  struct row {
    int answer;
    bool ok_cancel, yes_no;
    int yes_no_cancel;
  };
  // An answer is the index of the pressed button, or -1 for none. With Yes, No and Cancel, 0 gives
  // 1, 1 gives 0, and both 2 and -1 give -1. The two-button prompts are true for 0 alone.
  const row rows[] = {{0, true, true, 1}, {1, false, false, 0}, {2, false, false, -1}, {-1, false, false, -1}};
  for (const row& r : rows) {
    answer = r.answer;
    EXPECT_EQ(prompt_ok_cancel(nullptr, "t", "q"), r.ok_cancel) << r.answer;
    EXPECT_EQ(prompt_yes_no(nullptr, "t", "q"), r.yes_no) << r.answer;
    EXPECT_EQ(prompt_yes_no_cancel(nullptr, "t", "q"), r.yes_no_cancel) << r.answer;
  }
  EXPECT_EQ(seen.back().buttons, (QStringList{"Yes", "No", "Cancel"}));
  error_ok(nullptr, "e", "x");
  EXPECT_EQ(seen.back().icon, prompt_icon::error);
  exclamation(nullptr, "w", "x");
  EXPECT_EQ(seen.back().icon, prompt_icon::warning);
  // The handler refers to locals of this test, so it has to be removed before they go out of
  // scope.
  set_prompt_handler({});
}

TEST(Prompts, StandardMessageBoxReturnsTheClickedButton) {
  QString shown_text;
  // The prompt blocks in its own event loop, so the click is scheduled beforehand and happens once
  // that loop runs.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown_text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("Cancel")) b->click();
  });
  EXPECT_FALSE(prompt_ok_cancel(nullptr, "Title", "[* Sure?]"));
  EXPECT_TRUE(shown_text.contains("<b>Sure?</b>"));
}

TEST(FileDialogs, HandlerAnswersInsteadOfTheDialog) {
  std::vector<file_request> seen;
  set_file_handler([&](const file_request& rq) {
    seen.push_back(rq);
    // An empty path stands for a cancelled dialog, which the save call must pass on.
    return rq.mode == file_mode::save ? QString() : QStringLiteral("/tmp/chosen.cfg");
  });
  EXPECT_EQ(select_file_open(nullptr, "Open", "Config (*.cfg)", "/tmp"), QStringLiteral("/tmp/chosen.cfg"));
  EXPECT_TRUE(select_file_save(nullptr, "Save", "Config (*.cfg)").isEmpty());
  // The handler's answer comes back as given, even a file name where a folder was asked for.
  EXPECT_EQ(select_directory(nullptr, "Folder"), QStringLiteral("/tmp/chosen.cfg"));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].mode, file_mode::open);
  EXPECT_EQ(seen[0].filter, QStringLiteral("Config (*.cfg)"));
  EXPECT_EQ(seen[0].start, QStringLiteral("/tmp"));
  EXPECT_EQ(seen[1].mode, file_mode::save);
  EXPECT_EQ(seen[2].mode, file_mode::directory);
  set_file_handler({});
}

}  // namespace
