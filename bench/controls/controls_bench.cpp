// Header sort and typed search of the array control on 100,000 rows: stored rows of texts and
// numbers, and virtual rows whose text comes from a row-number converter. Prints milliseconds
// (median of a few runs) against the frame (16 ms) and sort (300 ms) budgets.
#include "controls/earrayctrl.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

using namespace Upp;

namespace {

// median_ms times an action and leaves its preparation off the clock, so refills and cursor resets
// don't count. main fills one list from rows made with a fixed seed, times the sorts and then the
// typed searches on it, then gives a second list only a row count and a converter. The order of
// the steps matters: the reverse sort works on the column the text sort left sorted, and the
// searches need the list unsorted and refilled, with "zlast" at the bottom.
constexpr int kRows = 100000;
constexpr int kRuns = 5;

double median_ms(const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The alphabet leaves out z and Z, so a search for "z" can't stop at a random row. The -1 keeps
// the string's closing NUL out of the draw.
QString word(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyABCDEFGHIJKLMNOPQRSTUVWXY";
  QString s;
  for (int i = 0; i < 10; ++i) s += QLatin1Char(letters[rng() % (sizeof(letters) - 1)]);
  return s;
}

// The row-number column of a virtual list shows "host-<n>".
class HostName : public Convert {
 public:
  QVariant Format(const QVariant& v) const override { return QStringLiteral("host-%1").arg(v.toInt()); }
};

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin while it is constructed. A value
  // already in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // QApplication takes over the user's locale on Unix, so this comes after it to keep a decimal
  // point in the printed figures.
  std::setlocale(LC_NUMERIC, "C");

  QWidget win;
  win.resize(600, 400);
  eArrayCtrl list(&win);
  list.setGeometry(0, 0, 600, 400);
  list.AddColumn("Name", 2).Sorting();
  list.AddColumn("Value", 1).Sorting();
  std::mt19937 rng(11);
  std::vector<eArrayCtrl::Row> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back({word(rng), static_cast<int>(rng() % 1000000)});
  // The last row alone starts with 'z': a search from the top walks every row.
  rows.back()[0] = QStringLiteral("zlast");
  win.show();
  const auto fill = [&] {
    list.Clear();
    for (const auto& r : rows) list.SetRow(list.GetCount(), r);
  };
  fill();

  std::printf("array control, %d stored rows\n", kRows);
  // Every run starts from generated order with no sort column; otherwise the later runs would time
  // a toggle of sorted rows.
  const double text_sort = median_ms([&] { list.ClearSortColumn(); fill(); }, [&] { list.ToggleSortColumn(0); });
  std::printf("  header sort by text column:   %8.2f ms (budget 300 ms)\n", text_sort);
  // Nothing is prepared, so each run toggles the order that the previous one left.
  const double text_desc = median_ms([] {}, [&] { list.ToggleSortColumn(0); });
  std::printf("  reverse of the sorted column: %8.2f ms (budget 300 ms)\n", text_desc);
  const double num_sort = median_ms([&] { list.ClearSortColumn(); fill(); }, [&] { list.ToggleSortColumn(1); });
  std::printf("  header sort by number column: %8.2f ms (budget 300 ms)\n", num_sort);
  list.ClearSortColumn();
  fill();
  const double found = median_ms([&] { list.SetCursor(0); }, [&] { list.Key(0, {}, QStringLiteral("z")); });
  std::printf("  typed search, match in the last row: %8.3f ms (budget 16 ms), cursor %d\n", found, list.GetCursor());
  const double missing = median_ms([&] { list.SetCursor(0); }, [&] { list.Key(0, {}, QStringLiteral("#")); });
  std::printf("  typed search, no match:              %8.3f ms (budget 16 ms)\n", missing);

  eArrayCtrl virt(&win);
  virt.setGeometry(0, 0, 600, 400);
  HostName host;
  virt.AddRowNumColumn("Host").SetConvert(host);
  virt.SetVirtualCount(kRows);
  std::printf("array control, %d virtual rows (row-number column with a converter)\n", kRows);
  const double vfound = median_ms([&] { virt.SetCursor(0); }, [&] { virt.Key(0, {}, QStringLiteral("x")); });
  std::printf("  typed search, no match (every row formatted): %8.3f ms (budget 16 ms)\n", vfound);
  // Grows over all the runs, hence the division by kRuns below. One pass gives 500,000 characters
  // of "host-" plus 488,890 digits, 988,890 in all.
  int sink = 0;
  const double formats = median_ms([] {}, [&] {
    for (int i = 0; i < kRows; ++i) sink += static_cast<int>(host.Format(i).toString().size());
  });
  std::printf("  of which the converter's own Format of every row:  %8.3f ms (%d chars)\n", formats, sink / kRuns);
  std::printf("  header sort: virtual rows are computed from their numbers and keep their order\n");
  return 0;
}
