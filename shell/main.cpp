// The executable `lanyou`: everything happens in ProgramEntry.
// Start reading at shell/Project1.cpp.
#include "shell/Project1.h"

int main(int argc, char** argv) { return lanyou::shell::ProgramEntry(argc, argv); }
