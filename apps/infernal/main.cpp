/*
 * Passes the command line to the application and returns its result as exit code.
 */
#include "platform/app/Application.hpp"

int main(int argc, char** argv) {
    return ih::RunApplication(argc, argv);
}
