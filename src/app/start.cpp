// The client's executable. It links nothing of its installation, so that it starts even when an
// interrupted update left old and new libraries side by side: it has the updater finish or undo
// such an update first, then loads the client (tavri_core, app/main.cpp) from its own folder.
#include "client_start.h"

int main(int argc, char *argv[]) {
    return updater::startClient(argc, argv, TAVRI_CORE_LIBRARY, "tavriClientMain");
}
