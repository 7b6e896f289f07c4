// glyfo: hands the command line to the driver.
#include "driver/program.h"

int main(int argc, char** argv) {
  return glyfo::Main(argc, argv);
}
