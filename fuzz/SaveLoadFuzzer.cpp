// libFuzzer target: save loading (every save record, the commit journal).
#include "FuzzTargets.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* content = std::getenv("IH_CONTENT");
    ih::fuzz::Setup(content ? content : IH_SOURCE_DIR "/content");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ih::fuzz::LoadSaves(data, size);
    return 0;
}
