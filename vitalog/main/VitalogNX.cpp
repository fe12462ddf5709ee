/*
 * Hands the command line to RunVitalogNX and returns its result as exit code.
 */
#include "vitalog/main/UntProgram.h"

int main(int argc, char **argv)
{
    return RunVitalogNX(argc, argv);
}
