// libFuzzer target: content loading (an object tree file).
#include "FuzzTargets.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* content = std::getenv("IH_CONTENT");
    ih::fuzz::Setup(content ? content : IH_SOURCE_DIR "/content");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ih::fuzz::LoadContent(data, size);
    return 0;
}
