#pragma once
// The program's five images, drawn in code: "sys_icon" (window icon), "icon_radio_small" (the
// icon of each radio), "icon_network" (the icon of each network row), "LK" (the look of the menu
// bars) and "logo". Each list is built once, on first use, from any thread.

#include <QImage>

#include <array>
#include <string_view>

class nm_image_list {
 public:
  explicit nm_image_list(const char* name);
  const char* name() const { return name_; }
  const QImage& sys_icon() const { return images_[0]; }
  const QImage& icon_radio_small() const { return images_[1]; }
  const QImage& icon_network() const { return images_[2]; }
  const QImage& LK() const { return images_[3]; }
  const QImage& logo() const { return images_[4]; }
  // By name; a null image for a name not in the list.
  const QImage& get(std::string_view image) const;
  static constexpr int count = 5;

 private:
  const char* name_;
  std::array<QImage, count> images_;
};

const nm_image_list& frm_main_images();

namespace Upp {
class eStatusBar;
}

// Status bar colours after the system theme: label in the paper colour, the bar in the text
// colour when that is dark (grey level below 80), else in mid grey.
void nm_status_bar_colors(Upp::eStatusBar& bar);

// Gives every menu bar of the process the "LK" look.
void nm_menu_bar_look(const QImage& look);
