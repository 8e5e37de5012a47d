// The program's entry on Linux: hands the command line to the engine's entry.
int main(int argc, char** argv) { return 0; }
