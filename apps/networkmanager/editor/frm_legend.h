#pragma once
// The "Radio Legend" window of one network editor.

#include "dialogs/frm_legend.h"
