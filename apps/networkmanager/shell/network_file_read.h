#pragma once
// Loading a ".netcfg" file: the loader thread reads, decompresses and parses the file named by the
// main window's last_network_path, then posts its steps to the GUI thread in order: the network row
// from the first radio, one radio a step (so the loading box paints and its Cancel stops the load),
// and the view settings. It touches no window itself and never waits for the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

class frm_main;

void network_file_read(frm_main* owner);

// The gzip member's content, grown up to the cap when the size field says too little. Empty with
// the error text ("ERROR: Loading Network: data(1)" ...) when it cannot be had.
bool network_file_inflate(const std::vector<uint8_t>& file, std::vector<uint8_t>& out, std::string& error);
