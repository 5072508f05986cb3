#include "morvane.h"

int main() {
    Morvane viewer;
    if (viewer.Configure(720, 480, 2, 2, false, false, false) != vok::Status::Succeeded) return 1;
    // The services print the cause of a start-up failure on standard error.
    if (viewer.Run() != vok::Status::Succeeded) return 1;
    return 0;
}
