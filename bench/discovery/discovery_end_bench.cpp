// The discovery program's end after its window closes, with 16 (or argv[1]) veth adapters up and
// capturing in a namespace of this process. Needs root.
#include "../program_end.h"
#include "frm_main.h"
#include "transport.h"

int main(int argc, char** argv) {
  return orvane::bench::program_end<frm_main>(argc, argv, frm_main::kProgram, GuiMainFn_, adapter_manager);
}
