#pragma once

namespace corvane {

// What a sighting of the DHCP listener rests on.
enum class TSightingSource {
    // A DHCP request whose device answered at the address it asked for.
    DhcpRequest,
    // A new entry of the neighbour table: anyone's ARP traffic makes one, so
    // it is a hint, handed over only once the address answered our own question.
    NeighbourTable,
};

}
