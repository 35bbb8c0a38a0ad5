/*
 * Hands the command line to RunZentor and returns its exit status.
 */
#include "ZentorEntry.h"

int main(int argc, char** argv)
{
    return RunZentor(argc, argv);
}
