// The host program: hands its arguments to the printer application and returns what it returns.
#include "main/ExecMain.h"

int main(int argc, char** argv)
{
    return execMain(argc, argv);
}
