/*
 * Passes the arguments after the program name on and returns RunCommand's status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return backupwriter::RunCommand(args, std::cout, std::cerr);
}
