/*
 * Hands the command line to RunRanvue and returns its exit status.
 */
#include "RanvueEntry.h"

int main(int argc, char** argv)
{
    return RunRanvue(argc, argv);
}
