// Builds the airplane and ship types' demo data (tools/demo_planes.h): the bomber's, the patrol
// boat's and the launch's folders. The data folder is the argument.
#include "tools/data_writer_main.h"
#include "tools/demo_planes.h"

int main(int argc, char** argv) {
    return RunDataWriter(argc, argv, &WriteDemoPlaneFiles);
}
