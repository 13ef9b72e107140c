// The window against the simulated radio (filled in below).
#include <gtest/gtest.h>
