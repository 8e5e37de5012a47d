// Builds the bosses' demo data (tools/demo_bosses.h): the boulder's and the helicopter boss's
// models and their sounds. The data folder is the argument.
#include "tools/data_writer_main.h"
#include "tools/demo_bosses.h"

int main(int argc, char** argv) {
    return RunDataWriter(argc, argv, &WriteDemoBossFiles);
}
