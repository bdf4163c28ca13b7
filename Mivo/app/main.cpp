// The program's entry point.
#include "app/MivoApp.h"

int main(int argc, char** argv) { return MivoApp::run(argc, argv); }
