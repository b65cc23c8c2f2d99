// Built only by the test "layers": the lane's rules may not reach the window, and this include
// must not be found.
#include "app/mainwindow.h"
