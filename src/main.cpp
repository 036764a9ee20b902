#include <iostream>

#include "cli.hpp"

int main(int argc, char** argv) {
  return vyr::run_cli(argc, argv, std::cout, std::cerr);
}
