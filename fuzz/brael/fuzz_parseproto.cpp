// Fuzz target: the session-description parser on any bytes. A success must consume no more than
// the buffer and keep its keys consistent; a failure must consume nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/braellib/ParseProto.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parser traces every line; sanitizer reports must stay readable.
    setParseProtoTrace(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string buffer(reinterpret_cast<const char*>(data), size);
    kyv::aes67_ds stream;
    ParseResult r;
    ParseProto(stream, r, buffer);
    if (r.ok) {
        check(r.length <= buffer.size());
        check(r.length == 0 || buffer[r.length - 1] == '\n');
        check(stream.devaddr == stream.usecom + "<-F:" + stream.aes67McastIp);
        check(stream.rawText == buffer);
    } else {
        check(r.length == 0);
        check(r.msg == "failed" || r.msg == "data pack short...");
    }
    return 0;
}
