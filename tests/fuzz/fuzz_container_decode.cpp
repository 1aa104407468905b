// Any byte string handed to the container reader ends in a result or a clean
// error: never a crash, a hang or an unbounded allocation.
#include "safety/Huffman.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = dorudi::he3::decode({data, size});
    if (result.ok && size >= 4 && data[2] == '3') {
        // What decodes must encode again and come back the same.
        const auto again = dorudi::he3::encode(result.data);
        const auto back = dorudi::he3::decode(again.data);
        if (!back.ok || back.data != result.data)
            __builtin_trap();
    }
    return 0;
}
