// The executable `lanyou`: everything happens in program_entry.
// Start reading at shell/Project1.cpp.
#include "shell/Project1.h"

int main(int argc, char** argv) { return lanyou::shell::program_entry(argc, argv); }
