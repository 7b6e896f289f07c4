// glyfo: hands the command line to the entry.
#include "cli/program.h"

int main(int argc, char** argv) {
  return glyfo::Main(argc, argv);
}
