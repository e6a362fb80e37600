// Devices behind the serial port names COM1 to COM4 (--com1 ... --com4): host
// paths such as pseudo-terminals, used by the serial port driver.
#pragma once
#include <array>
#include <string>

extern std::array<std::string, 4> comdevicepaths;
