// Builds the helicopter types' demo data (tools/demo_choppers.h): "Choppers\Gunship" with its
// body, engine sound, description and camera. The data folder is the argument.
#include "tools/data_writer_main.h"
#include "tools/demo_choppers.h"

int main(int argc, char** argv) {
    return RunDataWriter(argc, argv, &WriteDemoChopperFiles);
}
