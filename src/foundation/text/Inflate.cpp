#include "foundation/text/Inflate.h"

#include "foundation/system/ScopeExit.h"

#define ZLIB_CONST
#include <zlib.h>

#include <array>

int InflateToString(std::string_view compressed, std::string& output)
{
    z_stream stream{};
    if (const int status = inflateInit(&stream); status != Z_OK)
        return status;
    const ScopeExit end([&] { inflateEnd(&stream); });

    stream.next_in = reinterpret_cast<const Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());

    std::array<char, 16384> block{};
    for (;;)
    {
        stream.next_out = reinterpret_cast<Bytef*>(block.data());
        stream.avail_out = static_cast<uInt>(block.size());

        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_NEED_DICT)
            return Z_DATA_ERROR;
        if (status == Z_DATA_ERROR || status == Z_MEM_ERROR)
            return status;

        output.append(block.data(), block.size() - stream.avail_out);
        if (status == Z_STREAM_END)
            return Z_OK;
        if (stream.avail_out != 0)
            return Z_DATA_ERROR;
    }
}
