/*
 * Hands the command line to Program::Main and returns its exit code.
 */
#include "Program.h"

int main(int argc, char **argv)
{
    return Korvane::Client::Program::Main(argc, argv);
}
