/*
 * One host path per port name, COM1 to COM4 in order.
 */
#include "serial.h"

std::array<std::string, 4> comdevicepaths;
