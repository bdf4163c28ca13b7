// The program's entry point.
#include "core/entry/MivoApp.h"

int main(int argc, char** argv) { return MivoApp::run(argc, argv); }
