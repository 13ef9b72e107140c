// The network manager's end after its window closes, with 16 (or argv[1]) veth adapters up and
// capturing in a namespace of this process. Needs root.
#include "../program_end.h"
#include "shell/frame_dispatch.h"
#include "shell/frm_main.h"

int main(int argc, char** argv) {
  return orvane::bench::program_end<frm_main>(argc, argv, NM_PROGRAM, GuiMainFn_, adapter_manager_ref);
}
