// A second agent process: it reserves as many bytes as its argument says, and stays until the test ends it.

#include "jobs/cache/ChunkManager.h"
#include "support/Waiting.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    ChunkManager pool;
    if (argc != 2 || !pool.attach() || !pool.addReservation(std::atoll(argv[1])))
        return 1;

    Sleep(2 * Patience);
}
