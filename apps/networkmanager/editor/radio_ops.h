#pragma once
// Rules of the editor's radio operations that do not need a window: which firmware image suits
// which model, the file types of the image selector, the placeholder address of a planned radio
// and the serial texts that may name an exported file.

#include <QString>

#include <string>

// 0 when the image may go to a radio of that model base, else the refusal's number (1..3).
// Only the file name of the path is tested: folder names say nothing about the image.
int firmware_image_check(const std::string& path, const std::string& model_base);
// The refusal's text for a number of firmware_image_check.
std::string firmware_image_refusal(int code);
// Index of the image type preselected for a model base (0..6).
// The seven image types as one Qt filter text, and the entry of one of them.
QString firmware_image_filters();
QString firmware_image_filter(int index);
// "172.16.1.%i" with number / 100 + 100, spread over a /16 once the last part would pass 255.
std::string radio_placeholder_ip(int number);
// A serial that can name a file of its own inside the chosen folder.
bool export_serial_usable(const std::string& serial);
