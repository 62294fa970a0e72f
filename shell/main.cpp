/*
 * Hands the command line to runShell and returns its result as the exit code.
 */
#include "shell_window.h"

int main(int argc, char **argv)
{
    return tovu::runShell(argc, argv);
}
