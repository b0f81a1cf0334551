// Parsing the version-2 header ("ABF2", pCLAMP 10 and 11) into the common
// layout.
#include "AbfLayout.h"

#include <cstring>

namespace velmora::abf {

TParse ParseAbf2(TStream& file, std::int64_t /*fileSize*/, TLayout& /*layout*/) {
    char signature[4] = {};
    file.SetPosition(0);
    if (file.Read(signature, 4) != 4 || std::memcmp(signature, "ABF2", 4) != 0)
        return TParse::NotMine;
    return TParse::NotMine; // not read yet
}

} // namespace velmora::abf
