// verix: the program on the PC it was made for.
#include <string>
#include <vector>

#include "driver/default_machine.h"

int main(int argc, char** argv) { return verix::runOnDefaultMachine(std::vector<std::string>(argv + 1, argv + argc)); }
