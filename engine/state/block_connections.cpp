/*
 * Storage for the connection table and its reset, which leaves NoConnections alone.
 */
#include "engine/state/block_connections.h"

BlockConnection BlockConnections[MaxConnections];

void clearBlockConnections() {
    for (BlockConnection& c : BlockConnections) c = BlockConnection{};
}
